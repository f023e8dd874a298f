// The job, page and band bytes of the ESC/Page, ESC/Page-Color and CPDL/Page
// encoders, and how they fail: short writes, cancel, no memory.
#include "engine/encoders/cpdl/PrinterCPDLPage.h"
#include "engine/encoders/escpage/PrinterEscpage.h"
#include "engine/encoders/escpage/PrinterEscpageColor.h"
#include "engine/job/PrintResult.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <memory>

using namespace tw;

namespace {

// Keeps every byte; with a limit, takes only that many in all; runs a hook
// before each write.
class CaptureSender : public Sender {
public:
    // The hook runs before the write is recorded, so a cancel set there comes while the caller is
    // still inside this send. The return value is the count taken, which is how a short write
    // shows: with limit 60 and 55 bytes held, a write of 10 keeps 5 and returns 5.
    long send(const uint8_t *bytes, size_t length) override
    {
        const QByteArray write(reinterpret_cast<const char *>(bytes), qsizetype(length));
        if (beforeWrite)
            beforeWrite(write);
        // Records the whole write even when the limit cuts it; only data reflects what was taken.
        writes << write;
        size_t take = length;
        // A negative limit means none. Once the limit is reached the max keeps the difference from
        // going below 0, and further writes take nothing.
        if (limit >= 0)
            take = std::min(length, size_t(std::max<long>(0, limit - long(data.size()))));
        data.append(write.left(qsizetype(take)));
        return long(take);
    }
    QByteArray data;
    QByteArrayList writes;
    long limit = -1;
    std::function<void(const QByteArray &)> beforeWrite;
};

// A white page with black pixels at the given (column, row) places, rows
// counted from the top.
class DotsPage : public oKarunDraw {
public:
    DotsPage(CGRect content, std::vector<QPoint> dots = {}) : m_dots(std::move(dots)) { setContentRect(content); }
    // The callback holds a pointer to this page, so the page must outlive it. Each run paints the
    // whole page again and counts itself in draws, which the cancel and memory tests use to see
    // how many bands were drawn.
    DrawCallback callback()
    {
        return [this](CGContext &c) {
            ++draws;
            const CGSize size = contentRect().size;
            // Without antialiasing a 1 x 1 rectangle fills exactly one pixel, which the byte-exact
            // checks rely on.
            c.setShouldAntialias(false);
            c.setFillColor(1, 1);
            c.fillRect(CGRectMake(0, 0, size.width, size.height));
            c.setFillColor(0, 1);
            // The context counts y up from the bottom, so a row from the top is turned over: on a
            // page 200 high, row 150 is drawn at y 200 - 150 - 1 = 49.
            for (const QPoint &p : m_dots)
                c.fillRect(CGRectMake(float(p.x()), std::floor(size.height) - float(p.y()) - 1, 1, 1));
        };
    }
    int draws = 0;

private:
    std::vector<QPoint> m_dots;
};

const QByteArray kEjlLeadIn("\x1b\x01@EJL \r\n");

// The 0x1d byte stands in a literal of its own because a hex escape takes in every hex digit after
// it: written in one piece, the command 60;60loE would run into the escape. The command ends at
// its first zero byte, so commands with binary data are built with an explicit length instead.
QByteArray gs(const char *command) { return QByteArray("\x1d") + command; }

// Replaces the machine's address and the current time, the two inputs that would make the job
// control data differ from run to run. Both lambdas hold copies, so they stay valid after this
// returns.
std::unique_ptr<PrinterCPDLPage> cpdlAt(Sender *sender, const QString &address, QDateTime clock)
{
    auto p = std::make_unique<PrinterCPDLPage>(sender);
    p->setAddressSource([address] { return address; });
    p->setClock([clock] { return clock; });
    return p;
}

// 2026-12-13 01:02:03.456: T = (385 x 86400 + 3723) - 2678400 = 30589323
// = 36 x 94^3 + 77 x 94^2 + 84 x 94 + 31, digits 'E' 'n' 'u' '@'; 456 ms = 01C8.
const QDateTime kClock(QDate(2026, 12, 13), QTime(1, 2, 3, 456));

} // namespace

TEST(EscpageStream, MonochromeJobHeaderAndTrailer)
{
    CaptureSender sender;
    PrinterEscpage p(&sender);
    ASSERT_EQ(p.printerBeginJob(), 0);
    ASSERT_EQ(p.printerEndJob(), 0);
    // The whole job is compared, so the order of the commands counts too. The ccr command carries
    // zero bytes and needs its length given: 1 lead byte, 8 characters and 8 data bytes make 17.
    const QByteArray expected = kEjlLeadIn +
        "@EJL SJ ID=\"1\"\r\n@EJL SE LA=ESC/PAGE\r\n"
        "@EJL SET OR=PO PS=A4 PK=NM PU=AU RS=QK RI=ON SN=OFF SZ=OFF SL=YES CO=1 QT=1 DX=OFF\r\n"
        "@EJL EN LA=ESC/PAGE\r\n" +
        gs("rhE") + gs("1mmE") + gs("0;0.24muE") + gs("0alfP") + gs("0affP") + gs("0;300;300drE") + gs("2;300;300drE") +
        gs("9;300;300drE") + gs("1csE") + gs("60;60loE") + gs("1;45;71htmE") +
        QByteArray("\x1d"
                   "8;1ccr{E\x00\x00\x28\x28\x3c\x3c\x64\x64",
                   17) +
        gs("1cmE") + gs("rhE") + kEjlLeadIn + "@EJL EJ\r\n\x1b\x01";
    EXPECT_EQ(sender.data, expected);
    EXPECT_EQ(sender.writes.size(), 20); // each line and command a write of its own
}

TEST(EscpageStream, ColourJobHeader)
{
    CaptureSender sender;
    PrinterEscpageColor p(&sender);
    // The settings must be made before printerBeginJob, which writes them into the SET line:
    // orientation 1 gives OR=LA and paper code 6 gives PS=HLT.
    p.setOrientation(1);
    p.setPaperCode(6);
    ASSERT_EQ(p.printerBeginJob(), 0);
    // The language is ESC/PAGE in the SE line but ESC/PAGE-COLOR in the EN line. The cam command
    // has zero bytes in its data, hence the length: 1 lead byte, 12 characters and 7 data bytes
    // make 20.
    const QByteArray expected = kEjlLeadIn +
        "@EJL SJ ID=\"1\"\r\n@EJL SE LA=ESC/PAGE\r\n"
        "@EJL SET OR=LA PS=HLT PK=NM PU=AU RS=QK RI=ON SN=OFF SZ=OFF SL=YES CO=1 QT=1 DX=OFF\r\n"
        "@EJL EN LA=ESC/PAGE-COLOR\r\n" +
        gs("rhE") + gs("10;0pmE") + gs("0mmE") + gs("0;0.24muE") + gs("0alfP") + gs("0affP") + gs("0;300;300drE") +
        gs("2;300;300drE") + gs("9;300;300drE") + gs("60;60loE") + gs("0pddO") + gs("0;0cmmE") + gs("1;2;3ccmE") +
        gs("2;2;3ccmE") + gs("3;2;4ccmE") +
        QByteArray("\x1d"
                   "7;0;2;0cam{E\x0a\x00\x00\x00\x00\x00\x00",
                   20) +
        gs("1;1raE") + gs("2;1raE") + gs("3;2raE") + gs("1cmmE") + gs("1cmE") + gs("5;204wfE");
    EXPECT_EQ(sender.data, expected);
}

TEST(EscpageStream, SetLineByPaperOrientationAndDuplex)
{
    struct Case {
        unsigned paperCode;
        unsigned orientation;
        bool duplex;
        const char *set;
    };
    // Codes 8 and 13 have no paper name of their own here and give A4. Orientation 2 gives
    // landscape as 1 does.
    const Case cases[] = {
        {0, 0, false, " OR=PO PS=A4 "},  {1, 0, false, " OR=PO PS=LT "},  {2, 0, false, " OR=PO PS=A3 "},
        {3, 0, false, " OR=PO PS=A5 "},  {4, 0, false, " OR=PO PS=B4 "},  {5, 0, false, " OR=PO PS=B5 "},
        {6, 0, false, " OR=PO PS=HLT "}, {7, 0, false, " OR=PO PS=LGL "}, {8, 0, false, " OR=PO PS=A4 "},
        {13, 2, false, " OR=LA PS=A4 "},
    };
    for (const Case &c : cases) {
        for (bool colour : {false, true}) {
            CaptureSender sender;
            std::unique_ptr<Printer> p =
                colour ? std::make_unique<PrinterEscpageColor>(&sender) : std::make_unique<PrinterEscpage>(&sender);
            p->setPaperCode(c.paperCode);
            p->setOrientation(c.orientation);
            p->setDuplex(c.duplex);
            ASSERT_EQ(p->printerBeginJob(), 0);
            // The spaces around the expected text and the words on both sides of it make this
            // match whole values, so PS=A4 cannot pass for a longer name.
            EXPECT_TRUE(sender.data.contains(QByteArray("@EJL SET") + c.set + "PK=NM")) << c.paperCode;
            EXPECT_TRUE(sender.data.contains(" QT=1 DX=OFF\r\n"));
        }
    }
    // Duplex is off in each row of the table, so it is checked here: turning it on also adds the
    // binding BD=LE to the line.
    CaptureSender sender;
    PrinterEscpage p(&sender);
    p.setDuplex(true);
    ASSERT_EQ(p.printerBeginJob(), 0);
    EXPECT_TRUE(sender.data.contains(" QT=1 DX=ON BD=LE\r\n"));
}

TEST(EscpageStream, BandCommandsAtThePagePosition)
{
    // Content at (100.7, 80.2), 20 x 150 pixels: bands of 128 rows at rows 0
    // and 128; a dot in each so that both are sent.
    struct Case {
        int tidewrenMode;
        unsigned mode;
        QByteArray first, second;
    };
    // Positions are the content origin cut to whole dots plus the band's first row: 80 + 128 = 208
    // for the second band. With tidewren mode 0 this becomes 208 - 60 = 148, and the column 100 -
    // 60 = 40.
    const Case cases[] = {
        {1, 0, gs("100X") + gs("80Y"), gs("100X") + gs("208Y")},
        {0, 0, gs("40X") + gs("20Y"), gs("40X") + gs("148Y")}, // 60 dots left and up
        {1, 1, gs("100X") + gs("80Y"), gs("100X") + gs("208Y")}, // print mode 1: 64 rows, the middle one white
    };
    for (const Case &c : cases) {
        // With 64-row bands the dots at rows 5 and 149 fall into the first and third band, so the
        // second band sent starts at row 128 in both print modes.
        DotsPage page(CGRectMake(100.7f, 80.2f, 20, 150), {{3, 5}, {4, 149}});
        for (bool colour : {false, true}) {
            CaptureSender sender;
            std::unique_ptr<PrinterEscpage> p =
                colour ? std::make_unique<PrinterEscpageColor>(&sender) : std::make_unique<PrinterEscpage>(&sender);
            p->setTidewrenMode(c.tidewrenMode);
            p->setMode(c.mode);
            ASSERT_EQ(p->printerSendImage(&page, page.callback()), 0);
            const int h = c.mode == 1 ? 64 : 128;
            // The area gives the full band height even for the last band, which holds only 150 -
            // 128 = 22 rows of the page.
            const QByteArray area = colour ? "\x1d"
                                             "2;102;0;30;20;" +
                    QByteArray::number(h) + ";20;" + QByteArray::number(h) + ";0scrI"
                                           : "\x1d"
                                             "1;1;1;0;10;20;" +
                    QByteArray::number(h) + ";20;" + QByteArray::number(h) + ";0scrI";
            EXPECT_TRUE(sender.data.startsWith(c.first + area)) << colour << " " << c.tidewrenMode;
            // The second position must follow the first band's end command directly, which shows
            // that a white band between them leaves no bytes at all.
            EXPECT_TRUE(sender.data.contains(gs("ecrI") + c.second + area)) << colour << " " << c.tidewrenMode;
            EXPECT_TRUE(sender.data.endsWith(gs("ecrI")));
            if (!colour) { // every grey band is sent whole, the last one too
                // Grey data is announced at its raw size, 20 x 128 = 2560 or 20 x 64 = 1280 bytes,
                // so it can be matched exactly. The colour length depends on the coding and is not
                // checked here.
                EXPECT_EQ(sender.data.count("\x1d" + QByteArray::number(20 * h) + ";" + QByteArray::number(h) + "cu{I"), 2);
            }
        }
    }
}

TEST(EscpageStream, WhitePagesSendNoBandCommands)
{
    DotsPage page(CGRectMake(0, 0, 40, 300));
    // No job or page start is sent, so the stream holds only what the image and the page end
    // write. Progress must still reach 1 though no band goes out.
    auto job = [&](Printer &p) {
        EXPECT_EQ(p.printerSendImage(&page, page.callback()), 0);
        EXPECT_EQ(p.printerEndPage(), 0);
        EXPECT_EQ(p.progress(), 1.0f);
    };
    {
        CaptureSender sender;
        PrinterEscpage p(&sender);
        job(p);
        EXPECT_EQ(sender.data, QByteArray("\f"));
    }
    {
        CaptureSender sender;
        PrinterEscpageColor p(&sender);
        job(p);
        EXPECT_EQ(sender.data, QByteArray("\f"));
    }
    for (bool colour : {false, true}) {
        CaptureSender sender;
        PrinterCPDLPage p(&sender);
        p.setColor(colour);
        job(p);
        // The length is given because the page end contains a zero byte, at which a plain literal
        // would stop.
        EXPECT_EQ(sender.data, QByteArray("\x1b\x7a\x00\x01\f", 5));
    }
}

TEST(CpdlStream, JobControlDataFromTheAddressAndTheClock)
{
    struct Case {
        QString address;
        const char *expected;
    };
    // The address becomes two hex digits a part: 192, 168, 1 and 20 give C0, A8, 01 and 14. Two
    // zeros, the four time digits and the milliseconds in hex follow. An empty or unreadable
    // address gives zeros in the same width, so the fields after it keep their places.
    const Case cases[] = {
        {QStringLiteral("192.168.1.20"), "C0A8011400Enu@01C8"},
        {QString(), "0000000000Enu@01C8"}, // no interface up
        {QStringLiteral("not an address"), "0000000000Enu@01C8"},
    };
    for (const Case &c : cases) {
        CaptureSender sender;
        auto p = cpdlAt(&sender, c.address, kClock);
        // setupInfo takes the address and the clock and builds the data, so it must run before
        // jobControlData is read.
        p->setupInfo();
        EXPECT_EQ(p->jobControlData(), QByteArray(c.expected));
        EXPECT_EQ(p->pageID(), 1);
    }
    // The first of January at midnight is the smallest time: one day of seconds.
    CaptureSender sender;
    auto p = cpdlAt(&sender, QStringLiteral("10.0.0.1"), QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0, 999)));
    p->setupInfo();
    const int t = 86400;
    QByteArray digits;
    // Four base 94 digits, the highest first, each printed as a character from 33 up. 86400 gives
    // 0, 9, 73 and 14, which is "!*j/"; the zero digit in front is kept so that the field stays
    // four characters wide.
    for (int digit : {t / 830584, t % 830584 / 8836, t % 8836 / 94, t % 94})
        digits += char(33 + digit);
    EXPECT_EQ(p->jobControlData(), "0A00000100" + digits + "03E7");
}

TEST(CpdlStream, LocalAddressIsAnUpNonLoopbackIPv4OrNone)
{
    const QString address = PrinterCPDLPage::localWiFiIPAddress();
    // The result depends on the machine the test runs on, so a null string is accepted and only
    // the form of a found address is checked.
    if (!address.isNull()) {
        QRegularExpression dotted(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"));
        EXPECT_TRUE(dotted.match(address).hasMatch()) << address.toStdString();
        EXPECT_FALSE(address.startsWith(QLatin1String("127."))) << address.toStdString();
    }
}

TEST(CpdlStream, WholeJobBytes)
{
    CaptureSender sender;
    auto p = cpdlAt(&sender, QStringLiteral("192.168.1.20"), kClock);
    DotsPage page(CGRectMake(0, 0, 8, 3), {{2, 1}});
    ASSERT_EQ(p->printerBeginJob(), 0);
    // Two pages show that the page number counts up while the job control data stays the same.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(p->printerBeginPage(), 0);
        ASSERT_EQ(p->printerSendImage(&page, page.callback()), 0);
        ASSERT_EQ(p->printerEndPage(), 0);
    }
    ASSERT_EQ(p->printerEndJob(), 0);

    const QByteArray leadIn("\x1b\x7a\xd0\x01", 4), switchB("\x1b\x7a\x00\x01", 4);
    // Grey bands carry ink, the reverse of brightness. The dot at column 2, row 1 is byte 8 x 1 +
    // 2 = 10, and the rows below the 3-row page stay 0 up to the full 128.
    QByteArray band(8 * 128, '\0');
    band[8 + 2] = char(255); // the one black pixel as ink, all else 0
    // The sizes in the band command are in 7200ths of an inch, 24 to a dot at 300 dpi: 8 columns
    // give 192 and 128 rows give 3072. The data is 8 x 128 = 1024 bytes.
    auto pageBytes = [&](const char *number) {
        return leadIn + "Ie32,21*e-C0A8011400Enu@01C8-00001" + number + "Cq1024,0,0,0,192,3072,8,128*" + band + switchB + "\f";
    };
    const QByteArray expected = QByteArray("\x1b\x7a\x00\x80", 4) + leadIn + "Ii*Ie*Ip16*oKarun(iOS)     Il0,0*" + switchB +
        "\x1b\x01@EJL \n@EJL SE LA=ESC/PAGE\n"
        "@EJL SET  EC=ON ZO=OFF CP=OFF PU=AU PS=A4 OR=PO ##RZ=ON ##DC=OFF ##CM=OFF ##SN=ON ##LE=ON ##CN=ON2 "
        "##EP=ON ##EPT=0 ##FP=VF ##FL=HF\n@EJL EN LA=ESC/PAGE\n" +
        gs("rhE") + leadIn + "Ga,2*" + switchB + gs("0;0.24muE") + gs("0;300;300drE") + gs("2;300;300drE") + gs("1tsE") +
        gs("1cmE") + gs("0alfP") + gs("0affP") + gs("0;0;1clfP") + gs("1coO") + gs("0poE") + gs("14psE") + leadIn +
        "Ch,0,0*Co,0,0*Cn,0,0,0*" + pageBytes("000001") + pageBytes("000002") + leadIn + "Im*Ip0*Ij*" + switchB + gs("rhE") +
        "\x1b\x01@EJL \n\x1b\x01@EJL \n" + QByteArray("\x1b\x7a\xb0\x00", 4);
    EXPECT_EQ(sender.data, expected);
}

TEST(CpdlStream, SetLineAndPaperNumberBySettings)
{
    struct Case {
        unsigned paperCode;
        unsigned orientation;
        bool duplex;
        bool colour;
        const char *set; // from the paper value to the colour value
        QByteArray commands; // orientation and paper number
    };
    // Half letter and legal fall back to A4 here, unlike in the ESC/Page SET line. Duplex gives
    // DUPON in portrait and DUPUP in landscape. The shorter texts check only paper and
    // orientation.
    const Case cases[] = {
        {1, 0, false, false, "PS=LT OR=PO ##RZ=ON ##DC=OFF ##CM=OFF ", gs("0poE") + gs("30psE")},
        {2, 1, true, true, "PS=A3 OR=LA ##RZ=ON ##DC=DUPUP ##CM=NML ", gs("1poE") + gs("13psE")},
        {3, 0, true, false, "PS=A5 OR=PO ##RZ=ON ##DC=DUPON ##CM=OFF ", gs("0poE") + gs("15psE")},
        {4, 0, false, false, "PS=B4 OR=PO ", gs("0poE") + gs("24psE")},
        {5, 0, false, false, "PS=B5 OR=PO ", gs("0poE") + gs("25psE")},
        {6, 0, false, false, "PS=A4 OR=PO ", gs("0poE") + gs("14psE")}, // half letter
        {7, 0, false, false, "PS=A4 OR=PO ", gs("0poE") + gs("14psE")}, // legal
        {11, 0, false, false, "PS=PC OR=PO ", gs("0poE") + gs("38psE")},
        {12, 0, false, false, "PS=A4 OR=PO ", gs("0poE") + gs("14psE")},
    };
    for (const Case &c : cases) {
        CaptureSender sender;
        auto p = cpdlAt(&sender, QString(), kClock);
        p->setPaperCode(c.paperCode);
        p->setOrientation(c.orientation);
        p->setDuplex(c.duplex);
        p->setColor(c.colour);
        ASSERT_EQ(p->printerBeginJob(), 0);
        // The paper and orientation appear twice in the header, as names in the SET line and as
        // numbers in the commands, and both must agree with the settings.
        EXPECT_TRUE(sender.data.contains(QByteArray("PU=AU ") + c.set)) << c.paperCode;
        EXPECT_TRUE(sender.data.contains(gs("1coO") + c.commands)) << c.paperCode;
    }
}

TEST(CpdlStream, BandsAsInkOrRgbAtTheirRowIn7200ths)
{
    // 5 x 130 pixels, a dot at rows 2 and 129: two bands of 128 rows.
    DotsPage page(CGRectMake(3.9f, 70.6f, 5, 130), {{1, 2}, {4, 129}});
    for (int tidewrenMode : {1, 0}) {
        for (bool colour : {false, true}) {
            CaptureSender sender;
            PrinterCPDLPage p(&sender);
            p.setColor(colour);
            p.setTidewrenMode(tidewrenMode);
            ASSERT_EQ(p.printerSendImage(&page, page.callback()), 0);
            // Tidewren mode 0 moves the bands up 60 dots, from row 70 to row 10. In 7200ths the
            // first band then starts at 10 x 24 = 240 and the second at (10 + 128) x 24 = 3312.
            const int top = tidewrenMode == 1 ? 70 : 10;
            const int bytes = 5 * 128 * (colour ? 3 : 1);
            const QByteArray name = colour ? "Ck" : "Cq";
            const QByteArray first =
                name + QByteArray::number(bytes) + ",0,0," + QByteArray::number(top * 24) + ",120,3072,5,128*";
            const QByteArray second =
                name + QByteArray::number(bytes) + ",0,0," + QByteArray::number((top + 128) * 24) + ",120,3072,5,128*";
            ASSERT_TRUE(sender.data.startsWith(first)) << sender.data.left(40).toStdString();
            // Each band is cut out at its announced size and the next command must begin right
            // there. What is left after the second command must be exactly one band, so nothing
            // follows the last data.
            const QByteArray band1 = sender.data.mid(first.size(), bytes);
            ASSERT_EQ(sender.data.mid(first.size() + bytes, second.size()), second);
            const QByteArray band2 = sender.data.mid(first.size() + bytes + second.size());
            ASSERT_EQ(band2.size(), bytes);
            if (!colour) {
                EXPECT_EQ(band1.count('\0'), bytes - 1);
                // Row 2, column 1 of a band 5 wide is byte 2 x 5 + 1 = 11.
                EXPECT_EQ(uint8_t(band1[2 * 5 + 1]), 255);
                EXPECT_EQ(uint8_t(band2[1 * 5 + 4]), 255); // row 129; rows below the page 0
                EXPECT_EQ(band2.count('\0'), bytes - 1);
            } else {
                // Colour bands carry brightness, not ink: white is 255, and the dot is three zero
                // bytes, here from byte 3 x 11 = 33 on.
                EXPECT_EQ(band1.count(char(255)), bytes - 3);
                EXPECT_EQ(band1.mid(3 * (2 * 5 + 1), 3), QByteArray(3, '\0'));
                EXPECT_EQ(band2.mid(3 * (1 * 5 + 4), 3), QByteArray(3, '\0'));
                EXPECT_EQ(band2.count(char(255)), bytes - 3); // rows below the page white
            }
        }
    }
}

TEST(PagePrinterFaults, ShortWritesFailWithMinusThree)
{
    using Make = std::function<std::unique_ptr<Printer>(Sender *)>;
    // Factories rather than printers, because each limit needs a new encoder for the full run and
    // another for the limited one.
    const Make makers[] = {
        [](Sender *s) { return std::make_unique<PrinterEscpage>(s); },
        [](Sender *s) { return std::make_unique<PrinterEscpageColor>(s); },
        [](Sender *s) { return std::make_unique<PrinterCPDLPage>(s); },
        [](Sender *s) {
            auto p = std::make_unique<PrinterCPDLPage>(s);
            p->setColor(true);
            return p;
        },
    };
    for (const Make &make : makers) {
        DotsPage page(CGRectMake(0, 0, 30, 200), {{1, 1}, {2, 150}});
        // Any write cut short: the header's first, a header command, a band
        // command, a band's data, the trailer.
        for (long limit : {0L, 3L, 60L, 700L, 1500L, 2500L}) {
            CaptureSender counting;
            auto full = make(&counting);
            full->printerBeginJob();
            full->printerBeginPage();
            full->printerSendImage(&page, page.callback());
            full->printerEndPage();
            full->printerEndJob();
            // The unlimited run measures the job's length. A limit at or above it would cut
            // nothing and the job would succeed, so it is skipped for that encoder.
            if (limit >= counting.data.size())
                continue;
            CaptureSender sender;
            sender.limit = limit;
            auto p = make(&sender);
            // Each step runs only if the one before returned 0, so result keeps the first error,
            // whichever step the limit falls in.
            int result = p->printerBeginJob();
            if (!result)
                result = p->printerBeginPage();
            if (!result)
                result = p->printerSendImage(&page, page.callback());
            if (!result)
                result = p->printerEndPage();
            if (!result)
                result = p->printerEndJob();
            EXPECT_EQ(result, PrintResult::CommunicationError) << limit;
            // The sender never holds more than the limit, so equality shows that every byte before
            // the cut arrived.
            EXPECT_EQ(sender.data.size(), limit);
        }
    }
}

TEST(PagePrinterFaults, CancelBetweenBandsAndBeforeABandsData)
{
    using Make = std::function<std::unique_ptr<Printer>(Sender *)>;
    struct Encoder {
        Make make;
        QByteArray bandCommand; // the text that announces a band's data
        bool checksBeforeData; // the colour bands check only before their commands
    };
    const Encoder encoders[] = {
        {[](Sender *s) { return std::make_unique<PrinterEscpage>(s); }, "cu{I", true},
        {[](Sender *s) { return std::make_unique<PrinterEscpageColor>(s); }, "cr{I", false},
        {[](Sender *s) { return std::make_unique<PrinterCPDLPage>(s); }, "Cq", true},
        {[](Sender *s) {
             auto p = std::make_unique<PrinterCPDLPage>(s);
             p->setColor(true);
             return p;
         },
         "Ck", true},
    };
    for (const Encoder &e : encoders) {
        // A dot in each of the three bands, rows 0 to 127, 128 to 255 and 256 to 299; a white band
        // would not be sent and would give no command to cancel on.
        DotsPage page(CGRectMake(0, 0, 30, 300), {{1, 1}, {2, 150}, {3, 290}});
        // Before a band's data: the band's command goes out, its data does not.
        if (e.checksBeforeData) {
            CaptureSender sender;
            auto p = e.make(&sender);
            // The cancel is set while the command itself is being sent, so the command is still
            // recorded. It being the last write shows that the encoder checks again before sending
            // the data.
            sender.beforeWrite = [&](const QByteArray &write) {
                if (write.contains(e.bandCommand))
                    p->setPrintCancel(true);
            };
            EXPECT_EQ(p->printerSendImage(&page, page.callback()), PrintResult::Cancelled);
            EXPECT_TRUE(sender.writes.last().contains(e.bandCommand)) << e.bandCommand.toStdString();
            EXPECT_EQ(p->progress(), 1.0f);
            // The bands in hand are drawn (one a lane), none after the cancel.
            EXPECT_GE(page.draws, 1);
            EXPECT_LE(page.draws, 3);
        }
        // Between bands: nothing after the first band is sent (with several
        // lanes the first is still in hand when the cancel comes, and is not
        // sent either).
        {
            // The page is shared with the block above, so its count starts again at 0.
            page.draws = 0;
            CaptureSender sender;
            auto p = e.make(&sender);
            const DrawCallback draw = page.callback();
            // The band is drawn before the count is tested, so the cancel comes with the second
            // band painted but not yet sent.
            const DrawCallback cancelOnSecond = [&](CGContext &c) {
                draw(c);
                if (page.draws == 2)
                    p->setPrintCancel(true);
            };
            EXPECT_EQ(p->printerSendImage(&page, cancelOnSecond), PrintResult::Cancelled);
            EXPECT_LE(sender.data.count(e.bandCommand), 1);
            EXPECT_EQ(p->progress(), 1.0f);
            EXPECT_EQ(page.draws, 2);
        }
    }
}

TEST(PagePrinterFaults, NoMemoryForTheBandsFailsWithMinusFour)
{
    // A page two thousand million pixels wide: no band buffer can be had.
    DotsPage page(CGRectMake(0, 0, 2e9f, 200));
    std::vector<std::unique_ptr<Printer>> encoders;
    CaptureSender sender;
    encoders.push_back(std::make_unique<PrinterEscpage>(&sender));
    encoders.push_back(std::make_unique<PrinterEscpageColor>(&sender));
    encoders.push_back(std::make_unique<PrinterCPDLPage>(&sender));
    encoders.push_back(std::make_unique<PrinterCPDLPage>(&sender));
    encoders.back()->setColor(true);
    for (auto &p : encoders)
        EXPECT_EQ(p->printerSendImage(&page, page.callback()), PrintResult::OutOfMemory);
    // Neither drawing nor writing may begin before the buffers are there, so a page that cannot be
    // held leaves the printer without a half-sent band.
    EXPECT_EQ(page.draws, 0);
    EXPECT_TRUE(sender.data.isEmpty());
}

TEST(EscpageStream, WhiteInsideAnImageRectangleIsTonedAndSent)
{
    // A white page 6 x 200 with an image rectangle over page rows 130..139,
    // columns 2..3 (y up: 200 - 140 = 60): only the second band is sent.
    DotsPage page(CGRectMake(0, 0, 6, 200));
    const CGRect rect = CGRectMake(2, 60, 2, 10);
    page.setDrawImageRectArray(&rect);
    page.setDrawImageCount(1);
    // The expected tone comes from the same function the encoder is checked against, so this test
    // is about where the tone falls, not about its values.
    uint8_t toned[3];
    sepiaTone(255, 255, 255, toned);
    for (int kind : {1, 12}) {
        CaptureSender sender;
        std::unique_ptr<Printer> p;
        if (kind == 1)
            p = std::make_unique<PrinterEscpageColor>(&sender);
        else
            p = std::make_unique<PrinterCPDLPage>(&sender);
        p->setColor(true);
        p->setEfect(1);
        ASSERT_EQ(p->printerSendImage(&page, page.callback()), 0);
        // The colour data of kind 1 is coded, so only the position and the number of bands are
        // checked; kind 12 sends raw samples and is compared pixel by pixel below.
        if (kind == 1) {
            EXPECT_TRUE(sender.data.startsWith(gs("0X") + gs("128Y"))) << sender.data.left(20).toStdString();
            EXPECT_EQ(sender.data.count("cr{I"), 1);
            continue;
        }
        // 6 x 128 x 3 = 2304 bytes. The first 3072 is the band's top, row 128 x 24, and the second
        // its height, 128 rows x 24.
        const QByteArray command = "Ck2304,0,0,3072,144,3072,6,128*";
        ASSERT_TRUE(sender.data.startsWith(command));
        const QByteArray band = sender.data.mid(command.size());
        ASSERT_EQ(band.size(), 2304);
        for (int row = 0; row < 128; ++row)
            for (int x = 0; x < 6; ++x) {
                // Page rows 130 to 139 are rows 2 to 11 of the band that starts at row 128.
                const bool inside = row >= 2 && row < 12 && x >= 2 && x < 4;
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(uint8_t(band[3 * (row * 6 + x) + c]), inside ? toned[c] : 255) << row << " " << x;
            }
    }
}

TEST(EscpageStream, NoisyColourBandsAreSentWholeBeyondTheirRawSize)
{
    // Noise codes longer than the raw band: the block is announced and sent
    // at its coded length, never cut to one byte.
    const int w = 40, h = 100;
    struct NoisePage : oKarunDraw {
    } page;
    page.setContentRect(CGRectMake(0, 0, w, h));
    const DrawCallback noise = [&](CGContext &c) {
        c.setShouldAntialias(false);
        // The seed starts again on each call, so every run of the callback paints the same picture
        // however often the encoder asks for it.
        uint32_t seed = 7;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                seed = seed * 1103515245u + 12345u;
                c.setFillColor(float((seed >> 8) & 255) / 255, float((seed >> 16) & 255) / 255, float((seed >> 24) & 255) / 255,
                               1);
                c.fillRect(CGRectMake(float(x), float(y), 1, 1));
            }
    };
    CaptureSender sender;
    PrinterEscpageColor p(&sender);
    ASSERT_EQ(p.printerSendImage(&page, noise), 0);
    const QRegularExpression block(QStringLiteral("\\x1d(\\d+);128cr\\{I"));
    // Latin-1 turns each byte into one character, so positions in the match are also byte offsets
    // into the data.
    const auto match = block.match(QString::fromLatin1(sender.data));
    ASSERT_TRUE(match.hasMatch());
    const int length = match.captured(1).toInt();
    // 3 x 40 x 128 = 15360 less 574 / 8 = 71, so the block must be longer than 15289 bytes.
    EXPECT_GT(length, 3 * w * 128 - (14 * w + 14) / 8);
    const qsizetype data = match.capturedEnd(0);
    // The page has 100 rows and so a single band: skipping the announced length must land exactly
    // on its end command, which shows that the announced and the sent lengths agree.
    EXPECT_EQ(sender.data.mid(data + length), gs("ecrI"));
}
