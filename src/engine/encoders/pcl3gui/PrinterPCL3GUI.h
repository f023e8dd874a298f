#pragma once
// The encoder of PCL3GUI colour ink-jets (KindPcl3Gui). The job is wrapped in PJL
// and set up with fixed configuration blocks (media, paper, borderless,
// grey, quality, orientation, raster configuration); each page sends 24-bit
// rows (Pcl3guiRaster.h) inside one open ESC "*b" sequence, white bands as
// vertical skips. Colour and media handling is the printer's; the encoder
// only tones sepia inside the page's image rectangles. Landscape or turned
// pages go out in quarter-turned strips.
#include "engine/raster/RasterBandPrinter.h"

namespace tw {

class PrinterPCL3GUI : public RasterBandPrinter {
public:
    using RasterBandPrinter::RasterBandPrinter;

    // Sets _pclPrintMode from the media and sends the job's set-up.
    int printerBeginJob() override;
    // Starts raster graphics and leaves the row sequence open.
    int printerBeginPage() override;
    // Closes the row sequence, ends raster graphics and feeds the page.
    int printerEndPage() override;
    int printerEndJob() override;
    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override;

    // 1 for plain and most media (rows led by an empty plane), 0 for photo media.
    int pclPrintMode() const { return m_pclPrintMode; }

private:
    QByteArray jobHeader() const;
    // Printed row r of the band packed into out, toned sepia inside the
    // spans. Answers whether it was white with nothing toned.
    static bool packRow(const Band &band, int r, const ImageRectSpans::Span *spans, const ImageRectSpans::Span *spansEnd,
                        uint8_t *out);

    int m_pclPrintMode = 1;
};

} // namespace tw
