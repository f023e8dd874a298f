// A print job of the dialog run without a window, through the real engine to
// printers on loopback: socat taking a raw job, and the misbehaving printers
// of fault-printer.py (one refuses an LPR job's data, one never reads). The
// progress handed back, the result, the cancel, and how long the content is
// held.
#include "engine/job/JobCodes.h"
#include "platform/core/Clock.h"
#include "printdialog/PrintContent.h"
#include "printdialog/PrintJobParameters.h"
#include "printdialog/PrintJobRun.h"
#include "support/PrintCapture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace tw;
using test::Peer;

namespace {

enum class Transport { Raw, Lpr };

// Two photos, one a page, for a colour PostScript printer, set up on the
// dialog's renderer as the dialog does before it starts a job.
class PrintJobRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto store = std::make_shared<TmpFileManager>();
        store->prepare();
        for (const QColor c : {QColor(Qt::red), QColor(Qt::blue)}) {
            QImage img(400, 300, QImage::Format_RGB32);
            img.fill(c);
            content.images << store->addImage(UIImage(img), UIImage(img.scaled(188, 141)));
        }
        content.mode = ModePhotos;
        content.tmpFile = store;
    }
    void prepareRenderer()
    {
        content.applyTo(renderer);
        renderer.setPaperCode(0);
        renderer.setFormat(0);
        renderer.setResolution(300);
        renderer.setPrinterKind(4);
        renderer.setColor(true);
        renderer.setEndPageNumber(1);
        renderer.setJobEndPage(1);
        renderer.beginJob();
    }

    std::unique_ptr<PrintJobRun> runOn(int port)
    {
        auto engine = std::make_shared<oKarunPrintEngine>(std::make_shared<test::PeerPortFactory>(port));
        return std::make_unique<PrintJobRun>(engine, renderer,
                                             PrintJobRun::Listener{[this](const PrintJobProgress &p) { reports << p; },
                                                                   [this](int result) { results << result; }});
    }
    QVariantMap parameters(Transport transport, bool connectionCheck = true) const
    {
        PrinterSettings printer;
        printer.ipAddress = QStringLiteral("127.0.0.1");
        printer.kind = 4;
        printer.isColor = true;
        printer.resolution = 300;
        printer.printerPort = transport == Transport::Raw ? 1 : 0; // 0: LPR to the queue
        printer.queueName = QStringLiteral("tw");
        PrintJobOptions options;
        options.color = true;
        options.connectionCheck = connectionCheck;
        return printJobParameters(printer, content, options);
    }
    // Runs the main thread's queued work, a second of the progress clock at a
    // time, until the condition holds.
    bool waitFor(const std::function<bool()> &done, int limitMs = tw::test::workWaitMs())
    {
        return tw::test::runEventsUntil(done, limitMs, [this] { clock->advance(1000); });
    }

    ScopedManualClock clock;
    PrintContent content;
    DialogRenderer renderer;
    QList<PrintJobProgress> reports;
    QList<int> results;
};

// Each result comes back once on the main thread with the renderer free
// again; only a printer that could not be reached keeps the content for a
// retry. Every progress report counts the job's pages.
TEST_F(PrintJobRunTest, ResultsAndTheContentTheyKeep)
{
    Peer socat(QStringLiteral("socat-raw.sh"));
    ASSERT_TRUE(socat.started()) << socat.error().toStdString();
    Peer refusing = test::faultPrinter("lpr-refuse-data");
    ASSERT_TRUE(refusing.started()) << refusing.error().toStdString();
    struct Case {
        const char *printer;
        int port;
        Transport transport;
        int result;
        bool contentKept;
    };
    const Case cases[] = {
        {"socat", socat.lines().value(0).toInt(), Transport::Raw, PrintResult::Completed, false},
        {"refuses the data", refusing.lines().value(0).toInt(), Transport::Lpr, PrintResult::CommunicationError, false},
        {"nothing listens", test::closedPort(test::PortRange::Raw), Transport::Raw, PrintResult::Unreachable, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.printer);
        ASSERT_GT(c.port, 0);
        reports.clear();
        results.clear();
        prepareRenderer();
        auto run = runOn(c.port);
        auto file = std::make_shared<int>(1);
        const std::weak_ptr<int> held = file;
        ASSERT_TRUE(run->start(parameters(c.transport), 2, file));
        file.reset();
        EXPECT_TRUE(run->isRunning());
        EXPECT_TRUE(renderer.inJob());
        ASSERT_TRUE(waitFor([&] { return !results.isEmpty(); }));
        EXPECT_EQ(results, QList<int>{c.result});
        EXPECT_FALSE(renderer.inJob());
        EXPECT_EQ(!held.expired(), c.contentKept);
        for (const PrintJobProgress &p : reports)
            EXPECT_EQ(p.pages, 2);
        run->releaseContent();
        EXPECT_TRUE(held.expired());
    }
    EXPECT_TRUE(test::readFile(socat.lines().value(1)).startsWith("%!PS"));
}

// A printer that takes the connection and never reads: the job is seen
// printing its first page; a second job is refused meanwhile; the cancel
// stops the reports, and the job ends cancelled.
TEST_F(PrintJobRunTest, ProgressWhileSendingThenCancel)
{
    Peer stalled = test::faultPrinter("raw-never-read");
    ASSERT_TRUE(stalled.started()) << stalled.error().toStdString();
    prepareRenderer();
    auto run = runOn(stalled.lines().value(0).toInt());
    EXPECT_TRUE(run->connectionCheck());
    run->skipConnectionCheck();
    ASSERT_TRUE(run->start(parameters(Transport::Raw, run->connectionCheck()), 2, nullptr));
    EXPECT_EQ(run->parameters().value(QStringLiteral("oKarun Connection Check")), false);
    EXPECT_TRUE(run->connectionCheck()); // only the one job goes without the check

    ASSERT_TRUE(waitFor([&] { return !reports.isEmpty() && !reports.last().connecting && reports.last().pagesBegun >= 1; }));
    const PrintJobProgress sending = reports.last();
    EXPECT_EQ(sending.pages, 2);
    EXPECT_GE(sending.pageProgress, 0.0f);
    EXPECT_LE(sending.pageProgress, 1.0f);
    EXPECT_TRUE(results.isEmpty());

    // One job at a time: another run's start is refused and holds nothing.
    DialogRenderer other;
    PrintJobRun second(std::make_shared<oKarunPrintEngine>(), other, {});
    auto file = std::make_shared<int>(2);
    const std::weak_ptr<int> held = file;
    EXPECT_FALSE(second.start(parameters(Transport::Raw), 1, file));
    file.reset();
    EXPECT_TRUE(held.expired());
    EXPECT_FALSE(other.inJob());

    run->cancel();
    const qsizetype reported = reports.size();
    ASSERT_TRUE(waitFor([&] { return !results.isEmpty(); }));
    EXPECT_EQ(results, QList<int>{PrintResult::Cancelled});
    EXPECT_EQ(reports.size(), reported);
    EXPECT_FALSE(renderer.inJob());
}

// An engine whose progress the test sets: it takes every job and ends none.
class SteppedEngine : public PrintEngine {
public:
    bool doPrint(QVariantMap, oKarunDraw *, DrawCallback) override { return true; }
    float pageProgress() const override { return progress; }
    int printPageNumber() const override { return pagesBegun; }
    float jobProgress() const override { return band; }
    void printCancel() override {}
    bool canPrintKind(int, bool) const override { return true; }
    const void *sender() const override { return this; }

    float progress = -1, band = -1;
    int pagesBegun = 0;
};

} // namespace

// The progress timer's target, each time it runs: connecting while the
// engine's page progress is below 0, then the pages begun and the page's and
// band's progress (no band between pages); nothing once the job is cancelled.
TEST(PrintJobRunProgress, TheTimerTargetReportsTheEnginesProgressUntilACancel)
{
    auto engine = std::make_shared<SteppedEngine>();
    DialogRenderer renderer;
    QList<PrintJobProgress> reports;
    PrintJobRun run(engine, renderer, {[&](const PrintJobProgress &p) { reports << p; }, {}});
    ASSERT_TRUE(run.start({}, 8, nullptr));
    run.setProgressTimer();
    engine->progress = 0.25f;
    engine->pagesBegun = 3;
    engine->band = 0.5f;
    run.setProgressTimer();
    engine->band = -1;
    run.setProgressTimer();
    run.cancel();
    run.setProgressTimer();
    ASSERT_EQ(reports.size(), 3);
    EXPECT_TRUE(reports[0].connecting);
    EXPECT_EQ(reports[0].pagesBegun, 0);
    EXPECT_FALSE(reports[1].connecting);
    EXPECT_EQ(reports[1].pagesBegun, 3);
    EXPECT_EQ(reports[1].pages, 8);
    EXPECT_EQ(reports[1].pageProgress, 0.25f);
    EXPECT_EQ(reports[1].bandProgress, 0.5f);
    EXPECT_LT(reports[2].bandProgress, 0);
}
