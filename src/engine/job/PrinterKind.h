#pragma once
// The printer kinds and the one table that says, per kind, which language
// the printer speaks, at which resolution, which encoder prints it, how its
// job travels, whether the dialog prints it and where its papers are listed.
// The factory, the engine, the printer information and the dialog read it;
// nothing else spells a kind's number.
#include <QString>

#include <span>

namespace tw {

// A printer's kind as stored with the printer and given in a job.
enum PrinterKind : int {
    KindUnknown = 0, // no kind given: printed as PostScript
    KindEscPageColor = 1,
    KindEscPage = 2,
    KindEscPR = 3,
    KindPostScript = 4,
    KindEscP2 = 5,
    KindEscP = 6,
    KindLips = 7,
    KindPcl = 8,
    KindPcl3Gui = 9,
    KindMPrint = 10,
    KindEscPageS = 11,
    KindCpdlPage = 12,
    KindPdf = 100,
};

// How a kind's job reaches the printer.
enum class TransportRule {
    ByPort, // raw for ports 9000-9999, USB sharing for 10000, else LPR
    EncoderOwnsConnection, // the encoder's library opens its own connection
    Ipp, // HTTP with IPP bodies to port 631
};

struct PrinterKindRow {
    PrinterKind kind;
    const char *languageName; // "Pdl" in the information's printer-language table
    // The job's resolution when the job gives none; also the language
    // table's "Resolution".
    int jobResolution;
    // "oKarun Information Resolution", which the information stores with the kind.
    int informationResolution;
    const char *greyEncoder; // encoder class names
    const char *colourEncoder;
    TransportRule transport;
    bool lprZeroLength; // the LPR data file is announced with length 0
    bool connectionCheck; // the encoder checks the printer's state before sending
    std::span<const int> media; // media codes; empty: the kind has no media choice
    std::span<const int> papers; // paper codes
    bool papersFromPrinter; // the paper list is read from the printer instead
    const char *paperList; // the bundle's list of the papers' names ("PaperSizeList...")
    bool printed; // the dialog prints to it; a printer of another kind is refused
    bool offeredToAll; // in the language table of a printer that names no language we know
    // The encoder draws a page in raster bands, from the top down unless the
    // page is turned; else it draws the page whole in one call (PDF).
    bool drawsInBands;
    // The resolution the encoder places its pages at, whatever the job's: a
    // page drawn at another prints larger or smaller by their ratio. 0: the
    // job resolution above; TakesAnyResolution: the encoder names the job's
    // resolution to the printer, so its pages print at their size at any.
    int pageResolution = 0;
};

inline constexpr int TakesAnyResolution = -1;

// Every kind, in kind order.
std::span<const PrinterKindRow> printerKinds();
// The row of a kind; null for a kind outside the table.
const PrinterKindRow *printerKindRow(int kind);

} // namespace tw
