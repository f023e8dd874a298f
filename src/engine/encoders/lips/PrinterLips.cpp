#include "engine/encoders/lips/PrinterLips.h"

#include "engine/encoders/lips/LipsRaster.h"
#include "engine/job/PrintResult.h"
#include "platform/core/CFormat.h"

namespace tw {

int PrinterLips::printerBeginJob()
{
    RasterJobSettings s = jobSettings();
    s.color = isColorEncoder();
    return sendText(lips::jobHeader(s));
}

int PrinterLips::printerEndJob()
{
    return sendText(lips::jobTrailer());
}

int PrinterLips::printerSendImage(oKarunDraw *source, const DrawCallback &callback)
{
    const bool colour = isColorEncoder();
    const Page page = pageOf(*source);
    const int rowBytes = page.width * (colour ? 3 : 1);
    const PixelFormat format = colour ? PixelFormat::RGB32 : PixelFormat::Gray8;
    auto bitmap = allocate(size_t(page.width * bytesPerPixel(format)) * size_t(page.bandRows), true);
    auto output = allocate(size_t(rowBytes) * size_t(page.bandRows), false);
    if (!bitmap || !output)
        return PrintResult::OutOfMemory;
    setProgress(0.0f);
    if (printCancel())
        return PrintResult::Cancelled;
    if (int r = sendText(QByteArray("\x1b[1;1f\x1b[60k")))
        return r;

    if (colour)
        takeImageRects(*source);
    const bool sepia = colour && efect() == 1;
    const QByteArray move = cformat("\x1b[%de", page.bandRows);

    auto encode = [&](const PixelAccess &band, int rows, int firstRow) -> int {
        const ImageRectSpans *spans = nullptr;
        if (sepia) {
            refreshImageRects(*source);
            spans = &imageSpans(*source, page.width, firstRow, rows);
        }
        bool white = true;
        for (int i = 0; i < rows; ++i) {
            uint8_t *out = output.get() + size_t(i) * size_t(rowBytes);
            bool rowWhite;
            if (!colour)
                rowWhite = invertGreyRow(band, i, out);
            else if (spans)
                rowWhite = convertRgbRow(band, i, out, spans->begin(i), spans->end(i));
            else
                rowWhite = convertRgbRow(band, i, out, nullptr, nullptr);
            white = white && rowWhite;
        }
        if (printCancel())
            return PrintResult::Cancelled;
        if (!white) {
            if (int r = sendText(lips::imageCommand(page.width, rows, resolution(), colour)))
                return r;
            if (printCancel())
                return PrintResult::Cancelled;
            if (int r = sendBytes(output.get(), size_t(rows) * size_t(rowBytes)))
                return r;
        }
        return sendText(move);
    };
    return runBands(source, callback, page, bitmap.get(), format, encode);
}

} // namespace tw
