#pragma once
// The encoder of ESC/P-R ink-jet printers (KindEscPR). It does not write through
// its transport: it drives the ink-jet library, which probes the printer at
// the transport's address, opens its own connection (LPR, raw or USB-sharing
// by the transport's port) and writes the command stream. The adapter turns
// the job's settings into the library's job attributes and renders each page
// band by band in RGB, grey when colour is off and sepia inside the page's
// image rectangles when the effect asks for it; landscape pages go out in
// vertical strips turned a quarter turn.
#include "engine/raster/RasterBandPrinter.h"
#include "engine/encoders/escpr/Escpr.h"

#include <vector>

namespace tw {

class PrinterEscpr : public RasterBandPrinter {
public:
    // Initialises the library and clears its cancel flag.
    explicit PrinterEscpr(Sender *sender);
    // Releases the library (ending any job it still holds) when this adapter
    // initialised it.
    ~PrinterEscpr() override;

    // Fails at once, with a warning, when the library could not be initialised.
    int printerBeginJob() override;
    int printerBeginPage() override;
    int printerEndPage() override;
    int printerEndJob() override;
    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override;
    // Any thread: stops the library's writes.
    void setCancel() override;

    // Bands converted and coded at once (bandLanes() unless set); the bytes
    // and the writes are the same whatever the lanes.
    void setLanes(int lanes) { m_lanes = lanes; }

    // The library's paper size of a paper code (0, A4, for codes it has no size for).
    static uint32_t comvertPaperCode(unsigned paperCode);
    // The library's job attributes for this encoder's settings.
    EscprJobAttributes jobAttributes() const;

protected:
    int setupEscpr();
    // Probes the transport's address and selects the printer found.
    int setupPrinter();

private:
    // The image rectangles' spans a band is toned by (safe on the band's lane).
    const ImageRectSpans *sepiaSpans(const oKarunDraw &source, const Band &band, int pageWidth, int pageHeight);

    int m_setupResult; // of setupEscpr, 0 when the library is ours
    int m_lanes = bandLanes();
    std::vector<EscprCodedBand> m_codedBands; // one a lane, kept from page to page
};

} // namespace tw
