#pragma once
// PCL colour raster: every band of 128 (64) rows goes out as a raster block
// of 24-bit RGB rows at an absolute cursor position, the first row as it is
// and each later row delta-row compressed against the one before.
#include "engine/raster/RasterBandPrinter.h"

namespace tw {

class PrinterPCL : public RasterBandPrinter {
public:
    using RasterBandPrinter::RasterBandPrinter;

    int printerBeginJob() override;
    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override;
    int printerEndJob() override;

    // Delta-row compression (method 3) of length bytes of row against
    // seedRow into buffer: the compressed size when below length, else
    // length with the row copied as it is; -1 when a buffer is missing.
    static int compressDataUsingDeltaRow_(const uint8_t *row, const uint8_t *seedRow, uint8_t *buffer, int length);

protected:
    // The raster origin: the content origin, or 60 dots up and left of it
    // (never past the PCL origin) unless the job comes from this
    // application's renderer.
    CGPoint rasterOrigin(const oKarunDraw &source) const;
};

} // namespace tw
