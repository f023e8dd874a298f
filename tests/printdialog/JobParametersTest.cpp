// The job's parameter dictionary as the dialog fills it from the printer and
// the options.
#include "engine/job/oKarunKey.h"
#include "printdialog/PrintJobParameters.h"

#include <gtest/gtest.h>

using namespace tw;
namespace K = tw::oKarunKey;

namespace {

// The printer the tests start from: no Bonjour mode set, an IP address, colour and duplex on, and
// a size list with the codes 0 and 1. Its mediaList is not filled, so a test about media must
// supply one.
PrinterSettings lprPrinter()
{
    PrinterSettings p;
    p.hostName = "office";
    p.kind = 4;
    p.ipAddress = "192.0.2.7";
    p.resolution = 300;
    p.isColor = p.isDuplex = true;
    p.queueName = "lp";
    p.lprUserID = "ann";
    p.sizeList = {QVariantMap{{"Code", 0}}, QVariantMap{{"Code", 1}}};
    return p;
}

// Paired with lprPrinter(), this paper resolves to the size entry whose Code is 1. Each test
// changes only the options it is about.
PrintJobOptions photoJobOptions()
{
    PrintJobOptions o;
    o.printerName = "office";
    o.mode = 2;
    o.color = true;
    o.paper = {"Letter", 1, 1};
    return o;
}

} // namespace

// Keys that do not apply must be absent, not present with an empty or false value, which is why
// BonjourInformation, Media and IsPDF are checked with contains().
TEST(JobParameters, AddressPaperAndFixedKeys)
{
    const QVariantMap p = printJobParameters(lprPrinter(), photoJobOptions());
    EXPECT_EQ(p.value(K::PrinterAddress), "192.0.2.7");
    EXPECT_FALSE(p.contains(K::BonjourInformation));
    EXPECT_EQ(p.value(K::PaperCode).toMap(), (QVariantMap{{"Code", 1}}));
    EXPECT_EQ(p.value(K::Tidewren), 1);
    EXPECT_EQ(p.value(K::QueueName), "lp");
    EXPECT_EQ(p.value(K::LPRUserID), "ann");
    EXPECT_EQ(p.value(K::InformationCopies), 1);
    EXPECT_EQ(p.value(K::ConnectionCheck), true);
    EXPECT_FALSE(p.contains(K::Media));
    EXPECT_FALSE(p.contains(K::IsPDF));
}

// With the IP address emptied, PrinterAddress can only be filled from a name, and the service
// dictionary must arrive unchanged under BonjourInformation.
TEST(JobParameters, BonjourPrinterSendsItsNameAndService)
{
    PrinterSettings printer = lprPrinter();
    printer.bonjourMode = true;
    printer.ipAddress = "";
    printer.bonjourDict = {{"Name", "office"}, {"Type", "_printer._tcp."}, {"Domain", "local."}};
    const QVariantMap p = printJobParameters(printer, photoJobOptions());
    EXPECT_EQ(p.value(K::PrinterAddress), "office");
    EXPECT_EQ(p.value(K::BonjourInformation).toMap(), printer.bonjourDict);
}

TEST(JobParameters, PaperCodeWithoutSizeListOrEntry)
{
    PrinterSettings printer = lprPrinter();
    printer.sizeList.clear();
    // Without any size list the code sent is the string "0", not a number.
    EXPECT_EQ(printJobParameters(printer, photoJobOptions()).value(K::PaperCode).toMap(), (QVariantMap{{"Code", "0"}}));

    printer.sizeList = {QVariantMap{{"Code", 0}}}; // Letter is not among the printer's sizes
    // The list holds only code 0, yet 1 comes out: a paper missing from the list does not fall
    // back to the list's first entry.
    EXPECT_EQ(printJobParameters(printer, photoJobOptions()).value(K::PaperCode).toMap(), (QVariantMap{{"Code", 1}}));
}

TEST(JobParameters, ColourEffectDuplexLayoutTrayByOptions)
{
    // The fields up to tray are inputs, the want fields what the job must hold. The rows below are
    // filled by position, so a new field has to be added to each row at the same place.
    struct Case {
        unsigned mode, format;
        bool color, sepia, duplexSwitch, printerDuplex;
        int tray;
        bool wantColor;
        int wantEffect;
        bool wantDuplex;
        int wantLayout, wantTray;
    };
    // Duplex needs both the switch and a printer that can do it: format 300 has both and gets
    // true, format 400 has the switch alone and gets false. Tray choices 0, 1, 2 and 3 become 1,
    // 6, 4 and 4. Sepia gives effect 1 in modes 1, 2, 4 and 5, even with colour off as in format
    // 507, and is ignored in modes 3, 6, 7 and 8. Layout varies with the format within one mode:
    // 300 gives 1 and 301 gives 2.
    const Case cases[] = {
        {2, 0, true, true, false, true, 0, true, 1, false, 0, 1},    {1, 300, true, true, true, true, 1, true, 1, true, 1, 6},
        {4, 400, true, true, true, false, 2, true, 1, false, 0, 4},  {5, 507, false, true, false, true, 3, false, 1, false, 1, 4},
        {3, 200, true, true, false, true, 0, false, 0, false, 0, 1}, // memo prints grey
        {6, 610, true, true, false, true, 0, true, 0, false, 1, 1},  {6, 611, true, false, false, true, 0, true, 0, false, 2, 1},
        {7, 703, true, true, false, true, 0, true, 0, false, 0, 1},  {8, 705, true, true, false, true, 0, true, 0, false, 0, 1},
        {0, 100, true, false, false, true, 0, true, 0, false, 0, 1}, {1, 301, true, false, false, true, 0, true, 0, false, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " format " << c.format);
        // Printer and options are built anew for each row, so no setting carries over from the row
        // before.
        PrinterSettings printer = lprPrinter();
        printer.isDuplex = c.printerDuplex;
        PrintJobOptions o = photoJobOptions();
        o.mode = c.mode;
        o.format = c.format;
        o.color = c.color;
        o.sepia = c.sepia;
        o.duplex = c.duplexSwitch;
        o.tray = c.tray;
        const QVariantMap p = printJobParameters(printer, o);
        EXPECT_EQ(p.value(K::Color).toBool(), c.wantColor);
        EXPECT_EQ(p.value(K::Effect).toInt(), c.wantEffect);
        EXPECT_EQ(p.value(K::Duplex).toBool(), c.wantDuplex);
        EXPECT_EQ(p.value(K::Layout).toInt(), c.wantLayout);
        EXPECT_EQ(p.value(K::Tray).toInt(), c.wantTray);
        EXPECT_EQ(p.value(K::PrintMode).toInt(), int(c.mode));
        EXPECT_EQ(p.value(K::Format).toInt(), int(c.format));
    }
}

TEST(JobParameters, MediaRowTakenWithinItsList)
{
    PrinterSettings printer = lprPrinter();
    printer.kind = 3;
    printer.mediaList = {0, 3, 5};
    PrintJobOptions o = photoJobOptions();
    // selectMedia is an index into mediaList, not a media code: row 2 of {0, 3, 5} sends 5.
    o.selectMedia = 2;
    EXPECT_EQ(printJobParameters(printer, o).value(K::Media), 5);
    // Row 7 lies past the three entries, so 0 is sent instead of reading beyond the list.
    o.selectMedia = 7;
    EXPECT_EQ(printJobParameters(printer, o).value(K::Media), 0);
}

TEST(JobParameters, PdfOnlyForDocumentsAndAttachments)
{
    // The renderer draws a PDF document or attachment at 200 dpi for a
    // PDF-over-IPP printer: the job must say so, or the encoder lays the page
    // out at its own resolution.
    struct Case {
        unsigned mode;
        bool pdf;
        // Whether the job carries IsPDF at all, which takes both a PDF and one of the two modes
        // that allow it.
        bool sent;
    } const cases[] = {
        {ModeWeb, true, true},
        {ModeWeb, false, false}, // the next page of mode 6 is a web page
        {ModeMailAttachment, true, true},
        {ModeMailAttachment, false, false},
        {ModeMail, true, false},
        {ModePhotos, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " pdf " << c.pdf);
        PrintJobOptions o = photoJobOptions();
        o.mode = c.mode;
        o.isPDF = c.pdf;
        const QVariantMap p = printJobParameters(lprPrinter(), o);
        // value() gives an invalid QVariant for a missing key, so the unsent cases demand that the
        // key is absent; a stored false would not match.
        EXPECT_EQ(p.value(K::IsPDF), c.sent ? QVariant(true) : QVariant());
    }
}
