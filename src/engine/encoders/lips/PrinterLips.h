#pragma once
// LIPS raster: the page goes out as uncompressed raster images, one per band
// of 128 (64) rows, each followed by a move down one band; white bands cost
// only the move. PrinterLips sends 8-bit grey (as ink), PrinterLipsColor
// 24-bit RGB with the sepia effect inside the page's image rectangles.
#include "engine/raster/RasterBandPrinter.h"

namespace tw {

class PrinterLips : public RasterBandPrinter {
public:
    using RasterBandPrinter::RasterBandPrinter;

    int printerBeginJob() override;
    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override;
    int printerEndJob() override;

protected:
    virtual bool isColorEncoder() const { return false; }
};

class PrinterLipsColor : public PrinterLips {
public:
    using PrinterLips::PrinterLips;

protected:
    bool isColorEncoder() const override { return true; }
};

} // namespace tw
