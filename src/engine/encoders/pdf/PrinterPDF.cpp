/*
 * Turns each page into a one-page PDF in a temporary file and sends that file as the document of
 * one request. Ordinary pages are drawn straight into the PDF, while PDF sources are first
 * rendered into bitmap bands that are placed on the page as images. Both ways end in sendPageFile,
 * which needs the PDF context closed and destroyed first so that it reads a finished file. The
 * temporary file's owner stays in the drawing method, so the file lasts until sending is over.
 */
#include "engine/encoders/pdf/PrinterPDF.h"
#include "engine/job/EngineLogging.h"

#include "engine/job/PrintResult.h"
#include "platform/core/AppHome.h"

#include <QFile>
#include <QImage>
#include <QTemporaryFile>

#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace tw {

namespace {

// A page file private to the application, removed when the object goes:
// after the page is sent, on failure and on cancel alike.
std::unique_ptr<QTemporaryFile> makePageFile()
{
    // Opening creates the file under its unique name. It is then closed but not removed, so the
    // PDF context and later sendPageFile can open it by path.
    auto file = std::make_unique<QTemporaryFile>(AppHome::tmp() + QStringLiteral("/page-XXXXXX.pdf"));
    if (!file->open()) {
        qCWarning(lcEngine, "Cannot make a page file in %s: %s", qPrintable(AppHome::tmp()), qPrintable(file->errorString()));
        return nullptr;
    }
    file->close();
    return file;
}

// The PDF page of a content rectangle: its size and the margin around it,
// the drawing moved inside the margin.
std::unique_ptr<CGContext> beginPdfPage(const QString &path, CGRect content)
{
    const float margin = PrinterPDF::PageMargin;
    // Content of 500 by 700 points gives a page of 528.8 by 728.8, as the 14.4 point margin counts
    // twice each way.
    auto pdf = CGContext::createPDF(path, CGRectMake(0, 0, content.size.width + 2 * margin, content.size.height + 2 * margin));
    if (!pdf)
        return nullptr;
    pdf->beginPage();
    pdf->translateCTM(margin, margin);
    return pdf;
}

} // namespace

PrinterPDF::PrinterPDF(Sender *sender) : Printer(sender) {}

PrinterPDF::~PrinterPDF() = default;

int PrinterPDF::printerBeginJob()
{
    m_requestID = 1;
    if (m_connectionCheck) {
        if (const int refused = checkStatus())
            return refused;
    }
    m_page = 1;
    return 0;
}

int PrinterPDF::printerEndPage()
{
    ++m_page;
    return 0;
}

int PrinterPDF::printerSendImage(oKarunDraw *source, const DrawCallback &callback)
{
    // A PDF document or PDF attachment is drawn at 200 dpi, which its page source expects.
    if (modeSendsPdfDocument(mode()) && isPDF())
        return printerSendImagePDF(source, callback);
    return printerSendImageNormal(source, callback);
}

int PrinterPDF::printerSendImageNormal(oKarunDraw *source, const DrawCallback &callback)
{
    setProgress(0.0f);
    const auto file = makePageFile();
    if (!file)
        return PrintResult::OutOfMemory;
    const CGRect content = source->contentRect();
    {
        auto pdf = beginPdfPage(file->fileName(), content);
        if (!pdf)
            return PrintResult::OutOfMemory;
        // Saved and restored so that whatever the callback does to the transform or clip does not
        // reach the drawing after it.
        pdf->saveGState();
        if (callback)
            callback(*pdf);
        pdf->restoreGState();
        oKarunLibDraw(*pdf, content);
        pdf->endPage();
        pdf->close();
    }
    const int result = sendPageFile(file->fileName(), 1.0f);
    if (result == 0)
        setProgress(1.0f);
    return result;
}

int PrinterPDF::printerSendImagePDF(oKarunDraw *source, const DrawCallback &callback)
{
    setProgress(0.0f);
    const CGRect content = source->contentRect();
    // 200 / 72, about 2.78 pixels a point: content of 500 by 700 points becomes 1388 by 1944
    // pixels after rounding down.
    const float scale = float(PdfSourceResolution) / float(PageResolution);
    const CGRect scaled = CGRectMake(std::floor(content.origin.x * scale), std::floor(content.origin.y * scale),
                                     std::floor(content.size.width * scale), std::floor(content.size.height * scale));
    const int width = std::max(1, int(scaled.size.width));
    const int height = int(scaled.size.height);
    const int rows = PdfSourceBandRows;
    const float bandPoints = float(rows) * float(PageResolution) / float(PdfSourceResolution);
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(size_t(width) * size_t(rows) * 4);
    } catch (const std::bad_alloc &) {
        return PrintResult::OutOfMemory;
    }
    const auto file = makePageFile();
    if (!file)
        return PrintResult::OutOfMemory;
    auto pdf = beginPdfPage(file->fileName(), content);
    if (!pdf)
        return PrintResult::OutOfMemory;
    // Rounded up so that a part band is still drawn: 1944 rows need 4 bands of 512. A height of 0
    // gives no bands, so the division by height in the loop is never reached.
    const int bands = (height + rows - 1) / rows;
    for (int band = 0; band < bands; ++band) {
        setProgress(progress() + 0.5f * float(rows) / float(height));
        // Rows below the page stay white.
        std::fill(buffer.begin(), buffer.end(), uint8_t(255));
        {
            auto bitmap = CGContext::createBitmap(buffer.data(), width, rows, width * 4, PixelFormat::RGB32);
            if (!bitmap)
                return PrintResult::OutOfMemory;
            // The source draws in pixels only while the band is rendered; its content rectangle in
            // points is put back straight after.
            const CGRect previous = source->contentRect();
            source->setContentRect(scaled);
            drawBand(*bitmap, source, callback, band, rows, height);
            source->setContentRect(previous);
        }
        // The image only wraps the buffer, which the next band overwrites.
        const QImage image(buffer.data(), width, rows, width * 4, QImage::Format_RGB32);
        // PDF y runs upwards, so the first band sits at the top. A band is 184.32 points high: on
        // 700 points band 0 starts at 515.68 and band 3 at -37.28, its white spare rows hanging
        // below the content.
        const float bandBottom = content.size.height - float(band + 1) * bandPoints;
        pdf->drawImage(CGRectMake(0, bandBottom, content.size.width, bandPoints), image);
        if (printCancel())
            return PrintResult::Cancelled;
    }
    oKarunLibDraw(*pdf, content);
    pdf->endPage();
    pdf->close();
    // Destroys the context before the file is opened for reading.
    pdf.reset();
    const int result = sendPageFile(file->fileName(), 0.5f);
    if (result == 0)
        setProgress(1.0f);
    return result;
}

int PrinterPDF::sendPageFile(const QString &path, float progressShare)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcEngine, "Cannot read the page file %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return PrintResult::OutOfMemory;
    }
    const qint64 size = file.size();
    std::vector<char> chunk;
    try {
        chunk.resize(size_t(ChunkSize));
    } catch (const std::bad_alloc &) {
        return PrintResult::OutOfMemory;
    }
    const float startProgress = progress();
    // request may run this a second time over a new connection, so each run starts again from the
    // first byte and from the progress held before sending. File trouble answers OutOfMemory, a
    // failed write CommunicationError.
    const auto sendFile = [&]() -> int {
        setProgress(startProgress);
        if (!file.seek(0))
            return PrintResult::OutOfMemory;
        if (!postStart(quint64(size)))
            return PrintResult::CommunicationError;
        for (;;) {
            const qint64 n = file.read(chunk.data(), ChunkSize);
            if (n < 0)
                return PrintResult::OutOfMemory;
            // An empty file ends here too, before its size is used as a divisor.
            if (n == 0)
                return 0;
            if (sendBytes(chunk.data(), size_t(n)) != 0)
                return PrintResult::CommunicationError;
            if (printCancel())
                return PrintResult::Cancelled;
            setProgress(progress() + progressShare * float(ChunkSize) / float(size));
        }
    };
    HttpReadResult reply;
    const int sent = request(sendFile, MessageCapacity, reply);
    // Without a reply transport there is no answer to judge, so the result of sending stands.
    if (sent != 0 || !replyTransport())
        return sent;
    return printJobResult(reply);
}

} // namespace tw
