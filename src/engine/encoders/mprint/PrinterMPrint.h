#pragma once
// The encoder of MPrint mobile printers (KindMPrint): monochrome raster lines
// sent one at a time. Each page is drawn in 8-bit grey, mirrored left to
// right, halftoned with the printers' 12 x 12 ordered pattern of 145 levels
// and sent as "G" lines of ceil(W / 12) x 12 dots, a blank line as the
// single byte "Z". A landscape page goes out turned a quarter turn, in
// strips: each line is a page column, mirrored, ceil(H / 12) x 12 dots.
#include "engine/encoders/pcl/PclRaster.h"
#include "engine/raster/RasterBandPrinter.h"

namespace tw {

class PrinterMPrint : public RasterBandPrinter {
public:
    using RasterBandPrinter::RasterBandPrinter;

    // Raster mode and initialise.
    int printerBeginJob() override;
    // Nothing: a page starts inside printerSendImage.
    int printerBeginPage() override { return 0; }
    // Sends nothing: the job ends with the last page's form feed.
    int printerEndJob() override { return 0; }
    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override;

    // The printers' threshold matrix.
    static const pcl::HalftoneMatrix &halftoneMatrix();
    // Bytes of a line of a page `width` pixels wide: whole cells of 12 dots, packed.
    static int lineBytes(int width);
};

} // namespace tw
