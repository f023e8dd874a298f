#include "engine/job/PrinterKind.h"

#include <algorithm>

namespace tw {

namespace {

constexpr int kEscprMedia[] = {0, 3, 5, 6, 11, 12, 13, 24, 27, 28, 38, 41, 42, 43, 44};
constexpr int kPcl3guiMedia[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
constexpr int kEscprPapers[] = {0, 1, 2, 8, 9, 10, 11, 12};
constexpr int kPcl3guiPapers[] = {0, 1, 8, 9, 10, 11, 12};
constexpr int kMPrintPapers[] = {13};
constexpr int kOtherPapers[] = {0, 1, 2, 3, 4, 5, 6, 7};

using enum TransportRule;

// clang-format off
constexpr PrinterKindRow kKinds[] = {
    // kind             language          job  info grey encoder            colour encoder         transport              zero   check  media          papers          printer paper list               printed all    bands page
    {KindUnknown,      "PS",             300, 300, "PrinterPostscript",  "PrinterPostscript",   ByPort,                false, false, {},            kOtherPapers,   false, "PaperSizeList",         false, true,  true},
    {KindEscPageColor, "ESC/Page-Color", 300, 300, "PrinterEscpage",     "PrinterEscpageColor", ByPort,                false, false, {},            kOtherPapers,   false, "PaperSizeList",         true,  true,  true},
    {KindEscPage,      "ESC/Page",       300, 300, "PrinterEscpage",     "PrinterEscpage",      ByPort,                false, false, {},            kOtherPapers,   false, "PaperSizeList",         true,  true,  true},
    {KindEscPR,        "ESC/P-R",        360, 360, "PrinterEscpr",       "PrinterEscpr",        EncoderOwnsConnection, false, false, kEscprMedia,   kEscprPapers,   false, "PaperSizeListEscpr",    true,  true,  true},
    {KindPostScript,   "PS",             300, 300, "PrinterPostscript",  "PrinterPostscript",   ByPort,                false, false, {},            kOtherPapers,   false, "PaperSizeList",         true,  false, true},
    {KindEscP2,        "ESC/P2",         360, 300, "PrinterEscp2",       "PrinterEscp2",        ByPort,                false, false, {},            kOtherPapers,   false, "PaperSizeList",         false, true,  true},
    {KindEscP,         "ESC/P",          180, 300, "PrinterEscp",        "PrinterEscp",         ByPort,                false, false, {},            kOtherPapers,   false, "PaperSizeList",         false, true,  true},
    {KindLips,         "LIPS",           300, 300, "PrinterLips",        "PrinterLipsColor",    ByPort,                false, false, {},            kOtherPapers,   false, "PaperSizeList",         true,  true,  true,  TakesAnyResolution},
    {KindPcl,          "PCL",            300, 300, "PrinterPCLGray",     "PrinterPCL",          ByPort,                false, false, {},            kOtherPapers,   false, "PaperSizeList",         true,  true,  true,  TakesAnyResolution},
    {KindPcl3Gui,      "PCL3GUI",        300, 300, "PrinterPCL3GUI",     "PrinterPCL3GUI",      ByPort,                false, false, kPcl3guiMedia, kPcl3guiPapers, false, "PaperSizeListPCL3GUI",  true,  true,  true,  TakesAnyResolution},
    {KindMPrint,       "MPrint",         300, 300, "PrinterMPrint",      "PrinterMPrint",       ByPort,                false, false, {},            kMPrintPapers,  false, "PaperSizeListMPrint",   true,  true,  true},
    {KindEscPageS,     "ESC/Page-S",     300, 300, "PrinterEscpageS",    "PrinterEscpageS",     ByPort,                false, false, {},            kOtherPapers,   false, "PaperSizeList",         true,  true,  true},
    {KindCpdlPage,     "CPDL/Page",      300, 300, "PrinterCPDLPage",    "PrinterCPDLPage",     ByPort,                true,  false, {},            kOtherPapers,   false, "PaperSizeListCPDLPage", true,  true,  true},
    {KindPdf,          "Shared Printer", 300, 300, "PrinterPDF",         "PrinterPDF",          Ipp,                   false, true,  {},            {},             true,  "PaperSizeList",         true,  false, false, 72},
};
// clang-format on

} // namespace

std::span<const PrinterKindRow> printerKinds() { return kKinds; }

const PrinterKindRow *printerKindRow(int kind)
{
    const auto it =
        std::find_if(std::begin(kKinds), std::end(kKinds), [kind](const PrinterKindRow &row) { return row.kind == kind; });
    return it == std::end(kKinds) ? nullptr : it;
}

} // namespace tw
