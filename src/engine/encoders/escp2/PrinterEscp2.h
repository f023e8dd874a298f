#pragma once
// ESC/P2 ink-jets (KindEscP2): pages drawn at 360 dpi, every pixel doubled to
// 720 x 720 dpi, converted to yellow, cyan, magenta and black (or black
// alone), error-diffused and sent as 2-bit raster lines in eight
// interleaved passes. Each band is placed absolutely (ESC "(V"), so white
// bands are not sent at all. Landscape pages go out turned a quarter turn
// in strips.
#include "engine/raster/InkRaster.h"
#include "engine/raster/RasterBandPrinter.h"

#include <condition_variable>
#include <mutex>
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
    // A band's eight passes: commands and lines, where each pass starts (and
    // the end), and the lines' places for the halftoning.
    struct PassLayout {
        QByteArray stream;
        std::vector<qsizetype> passes;
        std::vector<uint8_t *> placed;
        int lines = 0;
        int column = 0;
    };
    // Lays out a band's eight passes at column x for `rows` rows drawn; kept
    // while neither changes.
    void layOutPasses(PassLayout &layout, int x, int rows);
    // The band's passes at page row y (360 dpi), one write each.
    int sendBand(PassLayout &layout, int y);

    InkRaster m_ink;
    std::vector<PassLayout> m_lanes; // a band lane's each
    // The band whose turn it is to be queued for the halftoning.
    std::mutex m_turnMutex;
    std::condition_variable m_turn;
    int m_nextBand = 0;
};

} // namespace tw
