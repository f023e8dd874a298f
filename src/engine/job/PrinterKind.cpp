/*
 * Holds the constant table of printer kinds and answers lookups in it. A row gathers what differs
 * between kinds: resolutions, encoder names, transport rule, paper and media codes, and the texts
 * by which a printer's language is recognised. Readers go through printerKinds(), which follows
 * one atomic pointer: null stands for the built-in rows, anything else for a table that a
 * ScopedPrinterKindTable has put in place. As printerKindRow() uses the same path, such a table
 * also changes the encoder and transport names chosen from a row.
 */
#include "engine/job/PrinterKind.h"

#include <atomic>

namespace tw {

namespace {

// Codes, not positions: the numbering has gaps, so the entry at index 1 is code 3. They go with
// the name list "oKarunMediaName" in the KindEscPR row.
constexpr int kEscprMedia[] = {0, 3, 5, 6, 11, 12, 13, 24, 27, 28, 38, 41, 42, 43, 44};
// These codes run without gaps, so here code and index agree. They belong to another name list
// than the ESC/P-R codes, so code 3, present in both arrays, has to be looked up through the
// mediaNames of its own row.
constexpr int kPcl3guiMedia[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
// Shares 0, 1 and 2 with kOtherPapers, leaves out 3 to 7 and adds 8 to 12.
constexpr int kEscprPapers[] = {0, 1, 2, 8, 9, 10, 11, 12};
// The ESC/P-R codes without 2; the two rows also name different paper lists.
constexpr int kPcl3guiPapers[] = {0, 1, 8, 9, 10, 11, 12};
// Code 13 stands in no other paper array here, so KindMPrint shares no paper with the other rows
// that list codes.
constexpr int kMPrintPapers[] = {13};
// Shared by many rows, from KindUnknown to KindCpdlPage, so a code added here is added to all of
// them at once. KindCpdlPage pairs these codes with a paper list of its own, which then has to
// know the new code too. KindPdf names no array and sets papersFromPrinter instead.
constexpr int kOtherPapers[] = {0, 1, 2, 3, 4, 5, 6, 7};
// The models of the KindEscPageS row, each written with the maker's name in front. That row's TXT
// rule for "ESCPAGES-03" names KindPostScript for other models, so an edit here can move a printer
// from one encoder to another.
constexpr const char *kEscPageSModels[] = {
    "EPSON LP-V500",  "EPSON LP-A500",  "EPSON LP-S5000", "EPSON LP-S6000", "EPSON LP-S7000", "EPSON AL-CX11",  "EPSON AL-C1100",
    "EPSON LP-S7100", "EPSON LP-7000C", "EPSON LP-S5500", "EPSON LP-M5500", "EPSON LP-M5600", "EPSON AL-C3000", "EPSON LP-S5300",
};

using enum TransportRule;
using enum NameMatch;
using enum TxtKey;

// The naming rules' steps keep the order in which the printer information
// (SNMP), the discovery (DNS-SD TXT) and the printer form (language list)
// try them; a new kind's rules take steps between or after them.
constexpr PrinterKindRow kKinds[] = {
    {
        .kind = KindUnknown,
        .languageName = "PS",
        .jobResolution = 300,
        .informationResolution = 300,
        .greyEncoder = "PrinterPostscript",
        .colourEncoder = "PrinterPostscript",
        .turnsPages = true,
        .papers = kOtherPapers,
        .paperList = "PaperSizeList",
        .offeredToAll = true,
    },
    {
        .kind = KindEscPageColor,
        .languageName = "ESC/Page-Color",
        .jobResolution = 300,
        .informationResolution = 300,
        .greyEncoder = "PrinterEscpage",
        .colourEncoder = "PrinterEscpageColor",
        .papers = kOtherPapers,
        .paperList = "PaperSizeList",
        .printed = true,
        .offeredToAll = true,
        .snmpNames = {{.step = 100, .match = Equal, .texts = {"ESC/Page-Color"}, .adds = {KindEscPageColor}}},
        .txtNames = {{.step = 100, .texts = {"ESCPAGECOLOR"}}},
        .listNames = {{.step = 10, .texts = {"ESC/Page-Color"}}},
    },
    {
        .kind = KindEscPage,
        .languageName = "ESC/Page",
        .jobResolution = 300,
        .informationResolution = 300,
        .greyEncoder = "PrinterEscpage",
        .colourEncoder = "PrinterEscpage",
        .papers = kOtherPapers,
        .paperList = "PaperSizeList",
        .printed = true,
        .offeredToAll = true,
        .snmpNames = {{.step = 90, .match = Equal, .texts = {"ESC/Page"}, .adds = {KindEscPage}}},
        .txtNames = {{.step = 90, .texts = {"ESCPAGE"}}},
        .listNames = {{.step = 20, .texts = {"ESC/Page"}}},
    },
    {
        .kind = KindEscPR,
        .languageName = "ESC/P-R",
        .jobResolution = 360,
        .informationResolution = 360,
        .greyEncoder = "PrinterEscpr",
        .colourEncoder = "PrinterEscpr",
        .transport = EncoderOwnsConnection,
        .turnsPages = true,
        .media = kEscprMedia,
        .mediaNames = "oKarunMediaName",
        .papers = kEscprPapers,
        .paperList = "PaperSizeListEscpr",
        .printed = true,
        .offeredToAll = true,
        .dialog = {.inkjet = true},
        // The ink-jet languages ESC/P-R, ESC/P2 and ESC/P are told apart after this (oKarunInformation.cpp).
        .snmpNames = {{.step = 10, .match = Equal, .texts = {"ESC/P2"}}},
        .txtNames = {{.step = 40, .texts = {"ESCPR"}}},
        .listNames = {{.step = 40, .texts = {"ESC/P2"}, .unlessEntry = KindEscPage}},
    },
    {
        .kind = KindPostScript,
        .languageName = "PS",
        .jobResolution = 300,
        .informationResolution = 300,
        .greyEncoder = "PrinterPostscript",
        .colourEncoder = "PrinterPostscript",
        .turnsPages = true,
        .papers = kOtherPapers,
        .paperList = "PaperSizeList",
        .printed = true,
        .snmpNames = {{.step = 20,
                       .match = Contains,
                       .texts = {"PostScript", "postscript", "Postscript", "POSTSCRIPT", "PS", "Script 3", "KPDL"},
                       .adds = {KindPostScript}}},
        .txtNames = {{.step = 20, .texts = {"PostScript", "postscript", "POSTSCRIPT", "PS", "Script"}}},
        .listNames = {{.step = 30, .texts = {"PostScript", "POSTSCRIPT", "Script3"}},
                      {.step = 30, .match = Token, .texts = {"PS"}},
                      {.step = 30, .texts = {"postscript"}, .entry = false}},
    },
    {
        .kind = KindEscP2,
        .languageName = "ESC/P2",
        .jobResolution = 360,
        .informationResolution = 300,
        .greyEncoder = "PrinterEscp2",
        .colourEncoder = "PrinterEscp2",
        .papers = kOtherPapers,
        .paperList = "PaperSizeList",
        .offeredToAll = true,
        .txtNames = {{.step = 10, .texts = {"ESCPL2"}}},
    },
    {
        .kind = KindEscP,
        .languageName = "ESC/P",
        .jobResolution = 180,
        .informationResolution = 300,
        .greyEncoder = "PrinterEscp",
        .colourEncoder = "PrinterEscp",
        .papers = kOtherPapers,
        .paperList = "PaperSizeList",
        .offeredToAll = true,
        .snmpNames = {{.step = 30, .match = Equal, .texts = {"ESC/P"}, .adds = {KindEscP}}},
        .txtNames = {{.step = 30, .texts = {"ESCP"}}},
    },
    {
        .kind = KindLips,
        .languageName = "LIPS",
        .jobResolution = 300,
        .informationResolution = 300,
        .greyEncoder = "PrinterLips",
        .colourEncoder = "PrinterLipsColor",
        .papers = kOtherPapers,
        .paperList = "PaperSizeList",
        .printed = true,
        .offeredToAll = true,
        .snmpNames = {{.step = 50, .match = Equal, .texts = {"LIPS"}, .adds = {KindLips}}},
        .txtNames = {{.step = 50, .texts = {"LIPS"}}},
        .pageResolution = TakesAnyResolution,
    },
    {
        .kind = KindPcl,
        .languageName = "PCL",
        .jobResolution = 300,
        .informationResolution = 300,
        .greyEncoder = "PrinterPCLGray",
        .colourEncoder = "PrinterPCL",
        .papers = kOtherPapers,
        .paperList = "PaperSizeList",
        .printed = true,
        .offeredToAll = true,
        .snmpNames = {{.step = 40, .match = Contains, .texts = {"SHARP PDL"}, .adds = {KindPcl}},
                      {.step = 60, .match = Contains, .texts = {"PCL"}, .adds = {KindPcl, KindPcl3Gui}}},
        .snmpModels = {{.step = 20, .text = "LaserJet"}},
        .txtNames = {{.step = 60, .texts = {"PCL"}}},
        .pageResolution = TakesAnyResolution,
    },
    {
        .kind = KindPcl3Gui,
        .languageName = "PCL3GUI",
        .jobResolution = 300,
        .informationResolution = 300,
        .greyEncoder = "PrinterPCL3GUI",
        .colourEncoder = "PrinterPCL3GUI",
        .turnsPages = true,
        .media = kPcl3guiMedia,
        .mediaNames = "oKarunPCL3GUIMediaName",
        .papers = kPcl3guiPapers,
        .paperList = "PaperSizeListPCL3GUI",
        .printed = true,
        .offeredToAll = true,
        .dialog = {.inkjet = true, .traySwitch = true},
        // Its own entry follows from its language families (oKarunInformation.cpp).
        .snmpNames = {{.step = 70, .match = Equal, .texts = {"pcl"}, .adds = {KindPcl}}},
        .snmpModels = {{.step = 10, .text = "Photosmart", .orNoModel = true}},
        .txtNames = {{.step = 70, .texts = {"DESKJET", "OFFICEJET", "PHOTOSMART"}},
                     {.step = 80,
                      .key = Product,
                      .texts = {"Deskjet", "Officejet", "Photosmart", "Business Inkjet", "Color Inkjet"},
                      .alsoInPdl = "PCL"}},
        .pageResolution = TakesAnyResolution,
    },
    {
        .kind = KindMPrint,
        .languageName = "MPrint",
        .jobResolution = 300,
        .informationResolution = 300,
        .greyEncoder = "PrinterMPrint",
        .colourEncoder = "PrinterMPrint",
        .papers = kMPrintPapers,
        .paperList = "PaperSizeListMPrint",
        .printed = true,
        .offeredToAll = true,
    },
    {
        .kind = KindEscPageS,
        .languageName = "ESC/Page-S",
        .jobResolution = 300,
        .informationResolution = 300,
        .greyEncoder = "PrinterEscpageS",
        .colourEncoder = "PrinterEscpageS",
        .papers = kOtherPapers,
        .paperList = "PaperSizeList",
        .models = kEscPageSModels,
        .printed = true,
        .offeredToAll = true,
        .dialog = {.duplexSwitch = false},
        .snmpNames = {{.step = 80, .match = Equal, .texts = {"ESC/PageS"}, .adds = {KindEscPageS}}},
        .txtNames = {{.step = 110, .texts = {"ESCPAGES-03"}, .otherModels = KindPostScript}},
    },
    {
        .kind = KindCpdlPage,
        .languageName = "CPDL/Page",
        .jobResolution = 300,
        .informationResolution = 300,
        .greyEncoder = "PrinterCPDLPage",
        .colourEncoder = "PrinterCPDLPage",
        .lprZeroLength = true,
        .papers = kOtherPapers,
        .paperList = "PaperSizeListCPDLPage",
        .printed = true,
        .offeredToAll = true,
        .snmpNames = {{.step = 110, .match = Equal, .texts = {"ESC/Page + Casio expansion command"}, .adds = {KindCpdlPage}}},
        .txtNames = {{.step = 120, .key = UsbManufacturer, .texts = {"CASIO"}}},
    },
    {
        // Printers shared by a computer over IPP, found by their DNS-SD service type.
        .kind = KindPdf,
        .languageName = "Shared Printer",
        .jobResolution = 300,
        .informationResolution = 300,
        .greyEncoder = "PrinterPDF",
        .colourEncoder = "PrinterPDF",
        .transport = Ipp,
        .connectionCheck = true,
        .drawsInBands = false,
        .papersFromPrinter = true,
        .paperList = "PaperSizeList",
        .printed = true,
        .dialog = {.colorSwitch = false, .duplexSwitch = false},
        .pageResolution = 72,
    },
};

// The table read, the built-in one unless a test put its own in place.
std::atomic<const std::span<const PrinterKindRow> *> g_table{nullptr};

} // namespace

// The span is a view and owns no rows. The built-in rows last as long as the program, but those of
// a substitute table belong to whoever made it, so a span or row pointer taken from it must not be
// kept beyond that table's life.
std::span<const PrinterKindRow> printerKinds()
{
    // The acquire load pairs with the release store in the ScopedPrinterKindTable constructor: a
    // thread that sees the new pointer also sees the span it points to fully written.
    const std::span<const PrinterKindRow> *table = g_table.load(std::memory_order_acquire);
    // The span is copied out, so the caller's view does not depend on the guard's member, though
    // it still depends on the rows behind it.
    return table ? *table : std::span<const PrinterKindRow>(kKinds);
}

// Searches from the front, so the first row wins if a table holds a kind twice. A substitute table
// replaces the built-in one entirely: a kind it lacks gives null even when the built-in table has
// it.
const PrinterKindRow *printerKindRow(int kind)
{
    // Fetched once, so that begin and end belong to the same table even if another thread swaps
    // the table during the search.
    const std::span<const PrinterKindRow> rows = printerKinds();
    const auto it = std::find_if(rows.begin(), rows.end(), [kind](const PrinterKindRow &row) { return row.kind == kind; });
    // The end test comes first because end must not be dereferenced. The pointer leads to the row
    // inside the table, not to a copy, so it stays valid after the local span is gone.
    return it == rows.end() ? nullptr : &*it;
}

// Publishes the address of its own member, not a copy of the rows. The guard must therefore stay
// in place while readers may use it, and the caller's row array must outlive it. An empty span is
// still a table: the pointer is not null, so every kind is then without a row.
ScopedPrinterKindTable::ScopedPrinterKindTable(std::span<const PrinterKindRow> rows) : m_rows(rows)
{
    // Release order makes m_rows, set in the initialiser list, visible before the pointer to it.
    g_table.store(&m_rows, std::memory_order_release);
}

// Puts back null, meaning the built-in table, and not whatever was set before. Keep one guard
// alive at a time: with two nested, the end of the inner one already brings back the built-in
// rows. It does not wait for readers, so threads using the substitute rows have to be finished
// first.
ScopedPrinterKindTable::~ScopedPrinterKindTable() { g_table.store(nullptr, std::memory_order_release); }

} // namespace tw
