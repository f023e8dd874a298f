#pragma once
// ESC/Page: monochrome page printers behind a job-language header. The page
// goes out as uncompressed 8-bit grey bands of 128 (64) rows, 255 white,
// each placed at its page position; the printer halftones. White bands are
// not sent.
#include "engine/raster/RasterBandPrinter.h"

namespace tw {

class PrinterEscpage : public RasterBandPrinter {
public:
    using RasterBandPrinter::RasterBandPrinter;

    int printerBeginJob() override;
    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override;
    int printerEndJob() override;

protected:
    // The job-language lines up to "@EJL EN LA=<language>", one write each.
    int sendJobLanguageHeader(const char *language);
    // Bands of 128 rows (64 in print mode 1), white bands skipped.
    BandGeometry pageBands(const oKarunDraw &source, PixelFormat format) const;
};

} // namespace tw
