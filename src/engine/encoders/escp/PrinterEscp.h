#pragma once
// ESC/P printers (KindEscP: 24-pin bit-image printers and ink-jets in that
// mode): pages drawn at 180 dpi, converted and error-diffused like ESC/P2
// without doubling, and sent as 24-dot bit-image strips, one per plane, the
// paper advanced 24/180 inch after each strip. Bands are 192 rows (48 in
// print mode 1, two whole strips); a last short band still sends whole
// strips, empty below the page. Landscape pages go out turned a quarter
// turn in strips.
#include "engine/raster/InkRaster.h"
#include "engine/raster/RasterBandPrinter.h"

#include <memory>
#include <vector>

namespace tw {

class PrinterEscp : public RasterBandPrinter {
public:
    using RasterBandPrinter::RasterBandPrinter;

    int printerBeginJob() override;
    // A form feed, then ESC "@".
    int printerEndPage() override;
    // -4 without memory, -1 on cancel, -3 on a short write, else 0.
    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override;

private:
    // Advances the paper n/180 inch, in steps of at most 255.
    int advance(int n);
    // A band's strips at column x (180 dpi), halftoned in `ink`.
    int sendStrips(const InkRaster &ink, int x, int bandRows);

    std::vector<std::unique_ptr<InkRaster>> m_inks; // a lane's each, kept from page to page
    std::vector<uint8_t> m_white; // a lane's band was white
    QByteArray m_stream; // one strip's commands and columns
};

} // namespace tw
