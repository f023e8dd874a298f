// The ink-jet encoder end to end: job settings into the library's
// attributes, pages rendered band by band into RGB, grey and sepia, strips
// for landscape pages, cancel and failures, read back from a loopback capture
// by the independent decoder.
#include "EscprTestSupport.h"

#include "decoders/escpr/EscprDecoder.h"
#include "engine/encoders/escpr/PrinterEscpr.h"
#include "engine/job/PrintResult.h"
#include "engine/job/oKarun.h"
#include "platform/core/NotificationCenter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <random>

using namespace tw;
using namespace tw::test;

namespace {

using Pixel = std::array<uint8_t, 3>;

// A page that paints a white background and then what the test asks for,
// without anti-aliasing, in page coordinates (y up).
class TestPage : public oKarunDraw {
public:
    TestPage(int width, int height) { setContentRect(CGRectMake(0, 0, float(width), float(height))); }
    unsigned pageNumber() override { return 1; } // one page: the base's isEndPage ends the job after it
    bool isRotate() override { return rotate; }
    // What it draws: a page it turns is drawn with its sides exchanged.
    CGRect drawnRect() const
    {
        const CGRect c = contentRect();
        return rotate ? CGRectMake(c.origin.x, c.origin.y, c.size.height, c.size.width) : c;
    }

    void draw(CGContext &c)
    {
        ++draws;
        if (onDraw)
            onDraw();
        c.setShouldAntialias(false);
        c.setFillColor(1, 1, 1, 1);
        c.fillRect(drawnRect());
        for (const auto &[rect, colour] : fills) {
            c.setFillColor(colour);
            c.fillRect(rect);
        }
    }
    DrawCallback callback()
    {
        return [this](CGContext &c) { draw(c); };
    }

    std::vector<std::pair<CGRect, QColor>> fills;
    std::vector<CGRect> imageRects;
    void setImages(std::vector<CGRect> rects)
    {
        imageRects = std::move(rects);
        setDrawImageRectArray(imageRects.data());
        setDrawImageCount(unsigned(imageRects.size()));
    }
    bool rotate = false;
    int draws = 0;
    std::function<void()> onDraw;
};

class EscprAdapter : public ::testing::Test {
protected:
    FakePrinter printer{FakePrinter::Mode::Raw, 9100};
    Sender sender;
    std::unique_ptr<PrinterEscpr> encoder;
    int connections = 0;

    void SetUp() override
    {
        sender.setAddress(QString::fromLatin1(printer.address()));
        sender.setPort(printer.port());
        encoder = std::make_unique<PrinterEscpr>(&sender);
        escpr::portTimeouts().probePort = printer.port();
        encoder->setColor(true);
        encoder->setPaperCode(14); // 681 x 1135 printable: small rasters to decode
        encoder->setLayout(2);
        encoder->setQuality(1);
    }
    void TearDown() override { encoder.reset(); }

    // One job of the given pages; the decoded job.
    std::optional<tw::decoders::EscprJob> print(std::vector<TestPage *> pages, int expectedResult = 0)
    {
        int result = encoder->printerBeginJob();
        for (TestPage *page : pages) {
            if (result == 0)
                result = encoder->printerBeginPage();
            if (result == 0)
                result = encoder->printerSendImage(page, page->callback());
            if (result == 0)
                result = encoder->printerEndPage();
        }
        if (result == 0)
            result = encoder->printerEndJob();
        EXPECT_EQ(result, expectedResult);
        connections += 2;
        QString error;
        auto job = tw::decoders::decodeEscpr(printer.lastCapture(connections), &error);
        EXPECT_TRUE(job || expectedResult != 0) << error.toStdString();
        return job;
    }
};

Pixel sepia(int grey) { return {uint8_t(grey * 240 / 255), uint8_t(grey * 200 / 255), uint8_t(grey * 145 / 255)}; }

} // namespace

TEST(EscprAdapterTables, PaperCodesMapToLibrarySizes)
{
    const uint32_t expected[] = {0, 1, 62, 0, 0, 0, 0, 0, 15, 28, 10, 16, 12, 0, 35, 0};
    for (unsigned code = 0; code < std::size(expected); ++code)
        EXPECT_EQ(PrinterEscpr::comvertPaperCode(code), expected[code]) << code;
    EXPECT_EQ(PrinterEscpr::comvertPaperCode(1000), 0u);
}

TEST_F(EscprAdapter, SettingsReachTheJobHeader)
{
    const struct {
        unsigned paperCode;
        int quality, layout, media;
        int paperWidth, paperHeight, qualityCode, top, left, printableWidth, printableHeight;
    } cases[] = {
        {0, 0, 2, 0, 2976, 4209, 0, 42, 42, 2892, 4125},   {1, 1, 2, 12, 3060, 3960, 1, 42, 42, 2976, 3876},
        {2, 2, 2, 0, 4209, 5953, 2, 42, 42, 4125, 5868},   {5, 1, 2, 0, 2976, 4209, 1, 42, 42, 2892, 4125},
        {8, 1, 1, 0, 1260, 1800, 1, -42, -36, 1332, 1912}, {10, 1, 0, 0, 1440, 2160, 1, 42, 42, 1326, 2046},
        {14, 1, 2, 0, 765, 1219, 1, 42, 42, 681, 1135},    {0, 1, 0, 0, 2976, 4209, 1, 42, 42, 2862, 4095},
    };
    for (const auto &c : cases) {
        encoder->setPaperCode(c.paperCode);
        encoder->setQuality(c.quality);
        encoder->setLayout(c.layout);
        encoder->setMedia(c.media);
        const auto job = print({});
        ASSERT_TRUE(job) << c.paperCode;
        EXPECT_EQ(job->paperWidth, c.paperWidth) << c.paperCode;
        EXPECT_EQ(job->paperHeight, c.paperHeight) << c.paperCode;
        EXPECT_EQ(job->quality, c.qualityCode) << c.paperCode;
        EXPECT_EQ(job->mediaType, c.media) << c.paperCode;
        EXPECT_EQ(job->topOffset, c.top) << c.paperCode;
        EXPECT_EQ(job->leftOffset, c.left) << c.paperCode;
        EXPECT_EQ(job->printableWidth, c.printableWidth) << c.paperCode;
        EXPECT_EQ(job->printableHeight, c.printableHeight) << c.paperCode;
        EXPECT_EQ(job->colourPlane, 0);
        EXPECT_FALSE(job->paperSource);
    }
}

TEST_F(EscprAdapter, GreyWhenColourIsOff)
{
    TestPage page(300, 200);
    page.fills = {{CGRectMake(0, 0, 150, 100), QColor(255, 0, 0)}, {CGRectMake(150, 0, 150, 100), QColor(0, 0, 255)}};
    encoder->setColor(false);
    const auto job = print({&page});
    ASSERT_TRUE(job);
    const auto &p = job->pages.at(0);
    EXPECT_EQ(p.pixel(10, 150), (Pixel{76, 76, 76}));
    EXPECT_EQ(p.pixel(200, 150), (Pixel{29, 29, 29}));
    EXPECT_EQ(p.pixel(10, 50), (Pixel{255, 255, 255}));
    EXPECT_EQ(p.rows.size(), 100u) << "white rows are not sent";
    EXPECT_EQ(p.rows.front().y, 100);
}

// Every pixel's grey is the exact integer grey of its colour, whether it is
// converted among eight at once or in the row's last few.
TEST_F(EscprAdapter, GreyOfManyColoursIsTheExactGrey)
{
    TestPage page(301, 20);
    std::mt19937 random(3);
    std::vector<QColor> colours;
    for (int x = 0; x < 301; ++x) {
        colours.emplace_back(int(random() % 256), int(random() % 256), int(random() % 256));
        page.fills.push_back({CGRectMake(float(x), 0, 1, 20), colours.back()});
    }
    colours.back() = QColor(255, 255, 254); // the brightest grey below white
    page.fills.back().second = colours.back();
    encoder->setColor(false);
    const auto job = print({&page});
    ASSERT_TRUE(job);
    for (int x = 0; x < 301; ++x) {
        const QColor &c = colours[size_t(x)];
        const uint8_t g = uint8_t(exactGrey(c.red(), c.green(), c.blue()));
        ASSERT_EQ(job->pages.at(0).pixel(x, 5), (Pixel{g, g, g})) << x;
    }
}

TEST_F(EscprAdapter, SepiaOnlyInsideTheImageRectangles)
{
    TestPage page(300, 200);
    page.fills = {{page.contentRect(), QColor(200, 100, 50)}};
    page.setImages({CGRectMake(50, 20, 100, 60)}); // rows 120 to 179 from the top
    encoder->setEfect(1);
    auto job = print({&page});
    ASSERT_TRUE(job);
    const Pixel plain{200, 100, 50};
    const Pixel toned = sepia(124);
    const struct {
        int x, y;
        Pixel expected;
    } points[] = {
        {60, 130, toned}, {50, 120, toned}, {149, 179, toned}, {150, 179, plain},
        {60, 180, plain}, {60, 119, plain}, {49, 130, plain},  {10, 10, plain},
    };
    for (const auto &pt : points)
        EXPECT_EQ(job->pages.at(0).pixel(pt.x, pt.y), pt.expected) << pt.x << "," << pt.y;

    // Turned a quarter turn, the rectangle's page rows 120 to 179 become
    // pixels 20 to 79 of printed rows 50 to 149.
    encoder->setOrientation(1);
    job = print({&page});
    ASSERT_TRUE(job);
    EXPECT_EQ(job->pages.at(0).pixel(20, 50), toned);
    EXPECT_EQ(job->pages.at(0).pixel(79, 149), toned);
    EXPECT_EQ(job->pages.at(0).pixel(80, 60), plain);
    EXPECT_EQ(job->pages.at(0).pixel(19, 60), plain);
    EXPECT_EQ(job->pages.at(0).pixel(30, 150), plain);
    encoder->setOrientation(0);

    // The same page without image rectangles, or without the effect, goes unchanged.
    page.setImages({});
    job = print({&page});
    ASSERT_TRUE(job);
    EXPECT_EQ(job->pages.at(0).pixel(60, 130), plain);
    page.setImages({CGRectMake(50, 20, 100, 60)});
    encoder->setEfect(0);
    job = print({&page});
    ASSERT_TRUE(job);
    EXPECT_EQ(job->pages.at(0).pixel(60, 130), plain);
}

TEST_F(EscprAdapter, LandscapePagesTurnAQuarterTurn)
{
    // A landscape page of 300 x 200, or a portrait one of 200 x 300 that the
    // source turns and draws as 300 x 200: a red mark at the drawing's
    // top-left corner, a blue one at its bottom-left. Both print 200 wide.
    for (int variant = 0; variant < 2; ++variant) {
        encoder->setOrientation(variant == 0 ? 1 : 0);
        TestPage page(variant == 0 ? 300 : 200, variant == 0 ? 200 : 300);
        page.rotate = variant == 1;
        page.fills = {{CGRectMake(0, 190, 10, 10), QColor(255, 0, 0)}, {CGRectMake(0, 0, 10, 10), QColor(0, 0, 255)}};
        const auto job = print({&page});
        ASSERT_TRUE(job);
        const auto &p = job->pages.at(0);
        // Page column x is printed row x; the page's bottom row is each row's first pixel.
        EXPECT_EQ(p.pixel(195, 5), (Pixel{255, 0, 0})) << variant;
        EXPECT_EQ(p.pixel(5, 5), (Pixel{0, 0, 255})) << variant;
        EXPECT_EQ(p.pixel(195, 15), (Pixel{255, 255, 255})) << variant;
        ASSERT_FALSE(p.rows.empty());
        EXPECT_EQ(p.rows.back().y, 9) << variant;
        EXPECT_EQ(p.rows.front().pixels, 200) << variant;
    }
}

TEST_F(EscprAdapter, BandHeightsFollowPageHeightAndMode)
{
    const struct {
        int width, height;
        unsigned mode, orientation;
        int bands;
    } cases[] = {
        {8, 2699, 0, 0, 11}, // 256 rows a band
        {8, 2700, 0, 0, 22}, // 128
        {8, 2700, 1, 0, 43}, // 64
        {300, 2700, 0, 1, 3}, // strips of 128 columns
        {300, 200, 0, 1, 2}, // strips of 256 columns
    };
    encoder->setPaperCode(0); // A4, tall enough for 2700 rows
    for (const auto &c : cases) {
        TestPage page(c.width, c.height);
        // The page's last row is dark: it arrives, and nothing past it does.
        page.fills = {{CGRectMake(0, 0, float(c.width), 1), QColor(0, 0, 0)}};
        encoder->setMode(c.mode);
        encoder->setOrientation(c.orientation);
        const auto job = print({&page});
        ASSERT_TRUE(job);
        EXPECT_EQ(page.draws, c.bands) << c.height << " mode " << c.mode;
        const auto &rows = job->pages.at(0).rows;
        ASSERT_FALSE(rows.empty());
        if (c.orientation == 0) {
            EXPECT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows.back().y, c.height - 1);
        } else {
            EXPECT_EQ(int(rows.size()), c.width);
            EXPECT_EQ(job->pages.at(0).pixel(0, c.width - 1), (Pixel{0, 0, 0}));
        }
        EXPECT_FLOAT_EQ(encoder->progress(), 1.0f);
    }
}

TEST_F(EscprAdapter, CancelStopsTheBandsWithMinusOne)
{
    TestPage page(300, 600);
    page.fills = {{page.contentRect(), QColor(0, 0, 0)}};
    ASSERT_EQ(encoder->printerBeginJob(), 0);
    ASSERT_EQ(encoder->printerBeginPage(), 0);
    encoder->setPrintCancel(true);
    EXPECT_EQ(encoder->printerSendImage(&page, page.callback()), PrintResult::Cancelled);
    EXPECT_EQ(page.draws, 0);

    encoder->setPrintCancel(false);
    page.onDraw = [&] {
        if (page.draws == 2) {
            encoder->setPrintCancel(true);
            encoder->setCancel();
        }
    };
    EXPECT_EQ(encoder->printerSendImage(&page, page.callback()), PrintResult::Cancelled);
    EXPECT_EQ(page.draws, 2);
    encoder.reset(); // releases the library, which ends the job
    const QByteArray capture = printer.lastCapture(2);
    // Nothing after the first band went out (with several lanes the first is
    // still in hand when the cancel comes, and is not sent either).
    const qsizetype rows = capture.count("dsnd");
    EXPECT_TRUE(rows == 0 || rows == 256) << rows;
    EXPECT_TRUE(escprCancelRequested());
}

// Whatever the lanes, the adapter sends the bytes of one lane in the same
// writes, page after page through the same lanes: colour, grey, sepia upright
// and turned, and over the USB-sharing framing (whose frames follow the
// library's writes).
TEST(EscprAdapterLanes, EveryLaneCountSendsTheBytesAndWritesOfOneLane)
{
    struct Case {
        const char *what;
        bool color;
        unsigned effect, orientation;
        FakePrinter::Mode mode;
        int port;
    };
    const Case cases[] = {
        {"colour", true, 0, 0, FakePrinter::Mode::Raw, 9100},
        {"grey", false, 0, 0, FakePrinter::Mode::Raw, 9100},
        {"sepia", true, 1, 0, FakePrinter::Mode::Raw, 9100},
        {"sepia, turned", true, 1, 1, FakePrinter::Mode::Raw, 9100},
        {"colour over USB sharing", true, 0, 0, FakePrinter::Mode::Usb, 10000},
    };
    // Five bands (the last short) of coloured blocks, white stretches and a
    // photograph's rectangle; the second page is the first moved.
    TestPage pages[] = {{600, 1100}, {600, 1100}};
    std::mt19937 random(5);
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < 300; ++i)
            pages[p].fills.push_back(
                {CGRectMake(float(random() % 600), float(random() % 1100), float(1 + random() % 40), float(1 + random() % 90)),
                 QColor(int(random() % 256), int(random() % 256), int(random() % 256))});
        pages[p].setImages({CGRectMake(40.5f + 100 * p, 300, 333, 500)});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakePrinter printer(c.mode, c.port);
        escpr::portTimeouts().probePort = printer.port();
        Sender sender;
        sender.setAddress(QString::fromLatin1(printer.address()));
        sender.setPort(printer.port());
        PrinterEscpr encoder(&sender);
        encoder.setColor(c.color);
        encoder.setEfect(c.effect);
        encoder.setOrientation(c.orientation);
        encoder.setPaperCode(14);
        encoder.setLayout(2);
        escpr::state().system.localTime = fixedLocalTime; // every job's header alike
        recordWriteSizes();
        int connections = 0;
        QByteArray oneLane;
        std::vector<int> oneLaneWrites;
        for (int lanes : {1, 2, 4, 7}) {
            SCOPED_TRACE(lanes);
            encoder.setLanes(lanes);
            writeSizes().clear();
            int result = encoder.printerBeginJob();
            for (TestPage &page : pages) {
                for (const auto &step : {std::function<int()>([&] { return encoder.printerBeginPage(); }),
                                         std::function<int()>([&] { return encoder.printerSendImage(&page, page.callback()); }),
                                         std::function<int()>([&] { return encoder.printerEndPage(); })})
                    result = result ? result : step();
            }
            result = result ? result : encoder.printerEndJob();
            ASSERT_EQ(result, 0);
            connections += 2;
            const QByteArray capture = printer.lastCapture(connections);
            if (lanes == 1) {
                oneLane = capture;
                oneLaneWrites = writeSizes();
                EXPECT_GT(oneLane.count("dsnd"), 1000);
                continue;
            }
            EXPECT_TRUE(capture == oneLane);
            EXPECT_EQ(writeSizes(), oneLaneWrites);
        }
    }
}

namespace {
QStringList g_warnings;
void collectWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
}
} // namespace

TEST_F(EscprAdapter, ALibraryThatCouldNotStartFailsTheJobAtOnce)
{
    // The library is already held by the fixture's adapter, so a second one
    // cannot initialise it: its job fails at the start, says why, and leaves
    // the first adapter's library alone.
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    {
        PrinterEscpr second(&sender);
        EXPECT_EQ(second.printerBeginJob(), PrintResult::CommunicationError);
    }
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_TRUE(g_warnings[0].contains(QString::number(EscprError::AlreadyInitialised))) << g_warnings[0].toStdString();
    TestPage page(300, 200);
    EXPECT_TRUE(print({&page}));
}

TEST_F(EscprAdapter, UnreachablePrinterAndBadAddress)
{
    escpr::portTimeouts().probePort = 1; // nothing listens there
    EXPECT_EQ(encoder->printerBeginJob(), PrintResult::Unreachable);
    escpr::portTimeouts().probePort = printer.port();
    sender.setAddress(QStringLiteral("300.1.1.1"));
    EXPECT_EQ(encoder->printerBeginJob(), PrintResult::CommunicationError);
    EXPECT_EQ(encoder->printerBeginPage(), PrintResult::CommunicationError);
}

TEST_F(EscprAdapter, RefusedBandFailsTheJob)
{
    printer.setCloseAfter(300);
    encoder->setPaperCode(0);
    TestPage page(2892, 2000);
    page.fills.clear();
    for (int x = 0; x < 2892; x += 2)
        page.fills.push_back({CGRectMake(float(x), 0, 1, 2000), QColor(x % 256, 0, 0)});
    ASSERT_EQ(encoder->printerBeginJob(), 0);
    ASSERT_EQ(encoder->printerBeginPage(), 0);
    EXPECT_EQ(encoder->printerSendImage(&page, page.callback()), PrintResult::CommunicationError);
}

namespace {

// Runs one job through the engine and waits for its completion.
int runJob(oKarun &engine, const QVariantMap &params, TestPage &page)
{
    std::mutex mutex;
    std::condition_variable done;
    std::optional<int> result;
    auto token = NotificationCenter::defaultCenter().addObserver(oKarunCompleteNotification, [&](const Notification &n) {
        std::lock_guard lock(mutex);
        result = n.object.toInt();
        done.notify_all();
    });
    if (!engine.doPrint(params, &page, page.callback()))
        return 1;
    std::unique_lock lock(mutex);
    done.wait_for(lock, std::chrono::milliseconds(workWaitMs()), [&] { return result.has_value(); });
    return result.value_or(1);
}

QVariantMap kind3Job(const FakePrinter &printer)
{
    return {{oKarunKey::PrinterKind, 3}, {oKarunKey::PrinterAddress, QString::fromLatin1(printer.address())},
            {oKarunKey::PrinterPort, 1}, {oKarunKey::Port9100Number, printer.port()},
            {oKarunKey::Color, true},    {oKarunKey::PaperCode, 14},
            {oKarunKey::Layout, 2},      {oKarunKey::Quality, 1}};
}

} // namespace

TEST(EscprEngine, Kind3JobsPrintThroughTheLibrary)
{
    FakePrinter printer(FakePrinter::Mode::Raw, 9100);
    escpr::portTimeouts().probePort = printer.port();
    TestPage page(300, 200);
    page.fills = {{CGRectMake(0, 0, 300, 100), QColor(10, 200, 30)}};
    oKarun engine;
    ASSERT_EQ(runJob(engine, kind3Job(printer), page), PrintResult::Completed);
    QString error;
    const auto job = tw::decoders::decodeEscpr(printer.lastCapture(2), &error);
    ASSERT_TRUE(job) << error.toStdString();
    ASSERT_EQ(job->pages.size(), 1u);
    EXPECT_EQ(job->pages[0].pixel(5, 150), (Pixel{10, 200, 30}));
    EXPECT_EQ(job->pages[0].pixel(5, 50), (Pixel{255, 255, 255}));
}

TEST(EscprEngine, CancelDuringAPageEndsTheJobWithMinusOne)
{
    FakePrinter printer(FakePrinter::Mode::Raw, 9100);
    escpr::portTimeouts().probePort = printer.port();
    TestPage page(300, 600);
    oKarun engine;
    page.onDraw = [&] { engine.printCancel(); };
    EXPECT_EQ(runJob(engine, kind3Job(printer), page), PrintResult::Cancelled);
    EXPECT_EQ(page.draws, 1);
}

TEST(EscprEngine, UnreachablePrinterEndsTheJobWithMinusTwo)
{
    FakePrinter printer(FakePrinter::Mode::Raw, 9100);
    escpr::portTimeouts().probePort = 1;
    TestPage page(300, 200);
    oKarun engine;
    EXPECT_EQ(runJob(engine, kind3Job(printer), page), PrintResult::Unreachable);
    EXPECT_EQ(page.draws, 0);
}
