#pragma once
// ESC/Page-Color: colour page printers behind the same job-language header
// as ESC/Page. Each band of 128 (64) rows goes out as 24-bit RGB, toned
// sepia inside the page's image rectangles when asked, compressed by the
// predictive band coder on the band loop's lanes; white bands are not sent.
#include "engine/encoders/escpage/PrinterEscpage.h"

namespace tw {

class PrinterEscpageColor : public PrinterEscpage {
public:
    using PrinterEscpage::PrinterEscpage;

    int printerBeginJob() override;
    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override;
};

} // namespace tw
