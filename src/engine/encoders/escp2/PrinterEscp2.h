#pragma once
// ESC/P2 ink-jets (kind 5): pages drawn at 360 dpi, every pixel doubled to
// 720 x 720 dpi, converted to yellow, cyan, magenta and black (or black
// alone), error-diffused and sent as 2-bit raster lines in eight
// interleaved passes. Each band is placed absolutely (ESC "(V"), so white
// bands are not sent at all. Landscape pages go out turned a quarter turn
// in strips.
#include "engine/raster/InkRaster.h"
#include "engine/raster/RasterBandPrinter.h"

#include <vector>

namespace tw {

class PrinterEscp2 : public RasterBandPrinter {
public:
    using RasterBandPrinter::RasterBandPrinter;

    // Leaves packet mode and sets graphics mode, 1/720-inch units, the dot
    // size and the raster spacing, each as one write.
    int printerBeginJob() override;
    int printerEndJob() override;
    // -4 without memory, -1 on cancel, -3 on a short write, else 0.
    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override;

    // The page's start: columns (sent in ESC "$" unchanged) and rows (in
    // 360-dpi numbers).
    static int startColumn(const Printer &printer, CGRect content);
    static int startRow(const Printer &printer, CGRect content);

private:
    // Lays out a band's eight passes at column x for `rows` rows drawn, and
    // has the halftoning write the lines into them; kept while neither changes.
    void layOutPasses(int x, int rows);
    // The band's passes at page row y (360 dpi), one write each.
    int sendBand(int y);

    InkRaster m_ink;
    QByteArray m_stream;                // a band's passes: commands and lines
    std::vector<qsizetype> m_passes;    // where each pass starts, and the end
    int m_passLines = 0;
    int m_passColumn = 0;
};

} // namespace tw
