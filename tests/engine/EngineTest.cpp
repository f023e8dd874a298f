// The job engine against a recording transport, a fake encoder and a page
// source: the choice of encoder and transport, the copy and page loop, the
// result codes, cancel, and the completion notification.
#include "EngineTestSupport.h"

#include "engine/transport/Port9100.h"
#include "engine/job/PrinterKind.h"
#include "engine/job/oKarun.h"
#include "platform/core/NotificationCenter.h"
#include "support/MadeUpKind.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <new>

using namespace tw;
using namespace tw::test;

namespace {

// Runs jobs on an engine with a recording factory and waits for their completion.
class JobRunner {
public:
    // The default is two pages of 64 x 64; with 0 pages the source has nothing to print.
    explicit JobRunner(int pages = 2) : factory(std::make_shared<RecordingFactory>()), source(64, 64, pages, false)
    {
        engine.setFactory(factory);
        m_token = NotificationCenter::defaultCenter().addObserver(
            oKarunCompleteNotification,
            [this](const Notification &n) {
                // Written to the log that the recording transport and encoder also use, and before
                // the waiter is woken. Once wait() returns, the log holds "complete" in its true
                // place among the other events.
                factory->log.add(QStringLiteral("complete"));
                std::lock_guard lock(m_mutex);
                m_results.push_back(n.object.toInt());
                // Taken inside the observer, so it is the thread that posted the notification and
                // not the one that waits for it.
                m_threads.push_back(std::this_thread::get_id());
                m_done.notify_all();
            },
            &engine);
    }

    bool start(const QVariantMap &params)
    {
        {
            std::lock_guard lock(m_mutex);
            // Fixed before doPrint(), because a quick job may complete before start() returns.
            // After one finished job the size is 1, so the next wait is for a second result, found
            // at index 1.
            m_waitedFor = m_results.size() + 1;
        }
        return engine.doPrint(params, &source, source.callback());
    }

    // The result of the job last started.
    int wait()
    {
        // The predicate is checked before sleeping, so a completion that came before this call is
        // not missed. After workWaitMs() the test is marked as failed and 1 is returned, without
        // reading past the end of m_results.
        std::unique_lock lock(m_mutex);
        const bool done =
            m_done.wait_for(lock, std::chrono::milliseconds(workWaitMs()), [this] { return m_results.size() >= m_waitedFor; });
        EXPECT_TRUE(done) << "the job did not complete";
        // The engine is free for the next job before it posts; its thread
        // may still be posting, which the token's removal waits for.
        return done ? m_results[m_waitedFor - 1] : 1;
    }

    // For tests that need nothing from the middle of a job; those that act while it runs call
    // start() and wait() themselves.
    int print(const QVariantMap &params)
    {
        EXPECT_TRUE(start(params));
        return wait();
    }

    std::vector<std::thread::id> completionThreads()
    {
        // Returns a copy made under the lock, since the observer adds to the vector from another
        // thread.
        std::lock_guard lock(m_mutex);
        return m_threads;
    }
    int completions()
    {
        std::lock_guard lock(m_mutex);
        return int(m_results.size());
    }
    // Recording transports, each set up by the function before the job uses it.
    void setUpTransport(std::function<void(RecordingSender &)> setUp)
    {
        // setUp is copied into the maker because it runs only later, when the engine asks for a
        // transport. The name the engine asks for is ignored, so the job gets a RecordingSender
        // whichever transport it chose.
        factory->transportMaker = [this, setUp](const QString &) {
            auto t = std::make_shared<RecordingSender>(&factory->log);
            setUp(*t);
            return t;
        };
    }

    // Shared with the engine, so that a test can set it up before the job and read the log,
    // encoder and transport after it.
    std::shared_ptr<RecordingFactory> factory;
    BlockPageSource source;
    // Declared after factory and source, and so destroyed before the page source its jobs draw
    // from.
    oKarun engine;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<int> m_results;
    // How many results must be in before wait() may return; guarded by m_mutex like the two
    // vectors.
    size_t m_waitedFor = 0;
    std::vector<std::thread::id> m_threads;
    // Last on purpose: members are destroyed in reverse order, so the observer is removed, and a
    // call still running is waited for, while the mutex and the vectors it uses still exist.
    NotificationCenter::Token m_token;
};

QVariantMap rawJob(int kind)
{
    // PrinterPort is 1 and differs from Port9100Number, so a raw job that took its port from the
    // wrong key would show up as port 1.
    QVariantMap p{
        {oKarunKey::PrinterAddress, QStringLiteral("127.0.0.1")}, {oKarunKey::PrinterPort, 1}, {oKarunKey::Port9100Number, 9100}};
    // A negative kind leaves the key out altogether, which is how rawJob(-1) tests a job without a
    // kind.
    if (kind >= 0)
        p[oKarunKey::PrinterKind] = kind;
    return p;
}

} // namespace

TEST(Engine, ChoosesEncoderAndTransportByKindAndPort)
{
    struct Case {
        QVariantMap params;
        const char *encoder;
        const char *transport;
        int port;
    };
    // Has neither a kind nor a Port9100Number; the table expects such a job to go by LPR to port
    // 515.
    const QVariantMap lpr{{oKarunKey::PrinterAddress, QStringLiteral("127.0.0.1")}, {oKarunKey::QueueName, QStringLiteral("lp")}};
    // Takes the map by value, so each row changes a copy of its own.
    auto with = [](QVariantMap p, const QString &k, const QVariant &v) {
        p[k] = v;
        return p;
    };
    // The last rows try the limits of the port number: 0 counts as 9100, 9000 and 9999 are still
    // raw, 8000 goes to Lpr and 10000 to riousb. Kind 3 keeps its plain Sender even at 10000, so
    // there the kind outweighs the port.
    const Case cases[] = {
        {rawJob(-1), "PrinterPostscript", "Port9100", 9100}, // no kind: PostScript
        {rawJob(0), "PrinterPostscript", "Port9100", 9100},
        {rawJob(4), "PrinterPostscript", "Port9100", 9100},
        {with(rawJob(1), oKarunKey::Color, true), "PrinterEscpageColor", "Port9100", 9100},
        {rawJob(1), "PrinterEscpage", "Port9100", 9100},
        {rawJob(2), "PrinterEscpage", "Port9100", 9100},
        {rawJob(3), "PrinterEscpr", "Sender", 9100}, // its library does its own I/O
        {rawJob(5), "PrinterEscp2", "Port9100", 9100},
        {rawJob(6), "PrinterEscp", "Port9100", 9100},
        {with(rawJob(7), oKarunKey::Color, true), "PrinterLipsColor", "Port9100", 9100},
        {rawJob(7), "PrinterLips", "Port9100", 9100},
        {with(rawJob(8), oKarunKey::Color, true), "PrinterPCL", "Port9100", 9100},
        {rawJob(8), "PrinterPCLGray", "Port9100", 9100},
        {rawJob(9), "PrinterPCL3GUI", "Port9100", 9100},
        {rawJob(10), "PrinterMPrint", "Port9100", 9100},
        {rawJob(11), "PrinterEscpageS", "Port9100", 9100},
        {rawJob(12), "PrinterCPDLPage", "Port9100", 9100},
        {rawJob(100), "PrinterPDF", "ipp", 9100},
        {with(rawJob(4), oKarunKey::Port9100Number, 0), "PrinterPostscript", "Port9100", 9100},
        {with(rawJob(4), oKarunKey::Port9100Number, 9000), "PrinterPostscript", "Port9100", 9000},
        {with(rawJob(4), oKarunKey::Port9100Number, 9999), "PrinterPostscript", "Port9100", 9999},
        {with(rawJob(4), oKarunKey::Port9100Number, 8000), "PrinterPostscript", "Lpr", 8000},
        {with(rawJob(4), oKarunKey::Port9100Number, 10000), "PrinterPostscript", "riousb", 10000},
        {with(rawJob(3), oKarunKey::Port9100Number, 10000), "PrinterEscpr", "Sender", 10000},
        {lpr, "PrinterPostscript", "Lpr", 515},
    };
    for (const Case &c : cases) {
        // A new runner for each row, so that the names and the transport read below cannot be left
        // over from the row before.
        JobRunner job;
        EXPECT_EQ(job.print(c.params), 0);
        const QString what = QStringLiteral("%1 %2").arg(c.encoder, c.transport);
        EXPECT_EQ(job.factory->encoderName, QString::fromLatin1(c.encoder)) << what.toStdString();
        EXPECT_EQ(job.factory->transportName, QString::fromLatin1(c.transport)) << what.toStdString();
        // ASSERT, because the next lines dereference the transport and would crash without one.
        ASSERT_TRUE(job.factory->transport);
        EXPECT_EQ(job.factory->transport->port(), c.port) << what.toStdString();
        EXPECT_EQ(job.factory->transport->printerAddress(), QByteArray("127.0.0.1"));
    }
}

TEST(Engine, LprJobsCarryTheQueueRawJobsNone)
{
    JobRunner lpr;
    lpr.print({{oKarunKey::PrinterAddress, QStringLiteral("127.0.0.1")}, {oKarunKey::QueueName, QStringLiteral("lp")}});
    EXPECT_EQ(lpr.factory->transport->queueName(), QByteArray("lp"));
    // isNull() and not isEmpty(): the value must never have been set, which is different from
    // being set to an empty name.
    EXPECT_TRUE(lpr.factory->transport->rp().isNull());

    JobRunner raw;
    QVariantMap p = rawJob(4);
    // The raw job is given a queue name too, so the null below shows that the name was held back
    // and not merely absent.
    p[oKarunKey::QueueName] = QStringLiteral("lp");
    raw.print(p);
    EXPECT_TRUE(raw.factory->transport->queueName().isNull());
}

TEST(Engine, HandsTheJobSettingsToTheEncoder)
{
    JobRunner job;
    QVariantMap p = rawJob(100);
    // The paper arrives here as a map whose code is text, "2", and must reach the encoder as the
    // number 2. The last job of this test gives a plain number instead, so both forms are covered.
    p[oKarunKey::PaperCode] =
        QVariantMap{{QStringLiteral("Code"), QStringLiteral("2")}, {QStringLiteral("Command"), QStringLiteral("A3 cmd")}};
    p[oKarunKey::Orientation] = 1;
    p[oKarunKey::Duplex] = true;
    p[oKarunKey::Effect] = 1;
    p[QStringLiteral("oKarun Print Mode")] = 6;
    p[QStringLiteral("oKarun Connection Check")] = true;
    p[oKarunKey::ModelName] = QStringLiteral("Model X");
    // Zero copies does not mean an empty job: the encoder must still be given one copy, as checked
    // below.
    p[oKarunKey::InformationCopies] = 0;
    EXPECT_EQ(job.print(p), 0);
    const FakePrinter &e = *job.factory->encoder;
    EXPECT_EQ(e.paperCode(), 2u);
    EXPECT_EQ(e.paperCommand(), QStringLiteral("A3 cmd"));
    EXPECT_EQ(e.orientation(), 1u);
    EXPECT_TRUE(e.duplex());
    EXPECT_EQ(e.efect(), 1);
    EXPECT_EQ(e.mode(), 6u);
    EXPECT_EQ(e.tidewrenMode(), 1); // absent: 1
    EXPECT_EQ(e.resolution(), 300);
    EXPECT_TRUE(e.connectionCheck);
    EXPECT_EQ(e.modelName(), QStringLiteral("Model X"));
    EXPECT_EQ(e.copies(), 1);
    // The encoder is handed the caller's own page source, the same object by address.
    EXPECT_EQ(e.draw(), &job.source);

    // Default resolutions by kind, and explicit settings.
    for (auto [kind, dpi] : {std::pair{6, 180}, {3, 360}, {5, 360}, {4, 300}}) {
        // None of these jobs names a resolution, so what the encoder reports is the default of its
        // kind, such as 180 for kind 6.
        JobRunner k;
        k.print(rawJob(kind));
        EXPECT_EQ(k.factory->encoder->resolution(), dpi) << kind;
    }
    JobRunner explicitJob;
    QVariantMap q = rawJob(6);
    // 600 must win over the 180 that kind 6 takes by default. The 0 in the next line must likewise
    // be kept as a value, though a missing key gives 1.
    q[QStringLiteral("oKarun Resolution")] = 600;
    q[QStringLiteral("oKarun Tidewren")] = 0;
    q[oKarunKey::PaperCode] = 1;
    explicitJob.print(q);
    EXPECT_EQ(explicitJob.factory->encoder->resolution(), 600);
    EXPECT_EQ(explicitJob.factory->encoder->tidewrenMode(), 0);
    EXPECT_EQ(explicitJob.factory->encoder->paperCode(), 1u);
}

TEST(Engine, ThreeCopiesOfTwoPagesAdvanceBySixths)
{
    JobRunner job;
    // The probe lets the fake encoder read the engine's progress while the job is running; by the
    // time print() returns those values are gone.
    job.factory->setUpEncoder = [&job](FakePrinter &e) { e.pageProgressProbe = [&job] { return job.engine.pageProgress(); }; };
    QVariantMap p = rawJob(4);
    p[oKarunKey::InformationCopies] = 3;
    EXPECT_EQ(job.print(p), 0);
    const auto &seen = job.factory->encoder->pageProgressSeen;
    // Three copies of two pages make six readings: 1/6, 2/6 and so on up to 1. The size is
    // asserted first, since too few readings would let the loop pass without checking them all.
    ASSERT_EQ(seen.size(), 6u);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_NEAR(seen[i], float(i + 1) / 6.0f, 1e-5) << i;
    // The page number runs on over the copies and does not start again at each one.
    EXPECT_EQ(job.engine.printPageNumber(), 6);
    // The copies are made by running the whole source and encoder job three times, so each copy
    // has its own begin and end.
    EXPECT_EQ(job.source.beginJobs, 3);
    EXPECT_EQ(job.source.endJobs, 3);
    EXPECT_EQ(job.factory->log.count(QStringLiteral("beginJob")), 3);
    EXPECT_EQ(job.factory->log.count(QStringLiteral("endJob")), 3);
    EXPECT_EQ(job.factory->log.count(QStringLiteral("sendImage")), 6);
}

TEST(Engine, AFailureInTheFirstCopyEndsTheJob)
{
    JobRunner job;
    // Every page would fail, yet only one sendImage is logged: neither the second page nor the
    // other two copies are tried.
    job.factory->setUpEncoder = [](FakePrinter &e) { e.onSendImage = [](int) { return -3; }; };
    QVariantMap p = rawJob(4);
    p[oKarunKey::InformationCopies] = 3;
    EXPECT_EQ(job.print(p), -3);
    EXPECT_EQ(job.source.beginJobs, 1);
    EXPECT_EQ(job.factory->log.count(QStringLiteral("sendImage")), 1);
    // After a failed page the encoder's closing step is left out.
    EXPECT_EQ(job.factory->log.count(QStringLiteral("endJob")), 0);
}

TEST(Engine, NegativeCopiesOpenTheConnectionAndPrintNothing)
{
    JobRunner job;
    QVariantMap p = rawJob(4);
    // Unlike 0, which prints one copy, a negative count runs no copy at all. The connection is
    // still opened and the job ends with 0.
    p[oKarunKey::InformationCopies] = -2;
    EXPECT_EQ(job.print(p), 0);
    EXPECT_EQ(job.factory->log.count(QStringLiteral("open")), 1);
    EXPECT_EQ(job.factory->log.count(QStringLiteral("beginJob")), 0);
    EXPECT_EQ(job.source.beginJobs, 0);
}

// A page source without a page: the job fails as one that drew nothing,
// before any printer is asked; no transport is made.
TEST(Engine, ASourceWithoutAPageFailsBeforeAnyPrinterIsAsked)
{
    JobRunner job(0);
    EXPECT_EQ(job.print(rawJob(4)), PrintResult::NothingDrawn);
    EXPECT_EQ(job.engine.failureReason(), QStringLiteral("there is no page to print"));
    // The whole list is compared: the completion must be posted even for a job that fails this
    // early, or a caller waiting for it would hang, and nothing else may have happened.
    EXPECT_EQ(job.factory->log.events(), QStringList{QStringLiteral("complete")});
    EXPECT_FALSE(job.factory->transport);
    EXPECT_EQ(job.source.drawCalls.load(), 0);
}

TEST(Engine, CancelBeforeTheFirstPageIsACommunicationFailure)
{
    JobRunner job;
    // Cancels from inside the transport's open, so the job is already running but has not reached
    // a page. This gives -3, where a cancel during the pages gives -1.
    job.setUpTransport([&job](RecordingSender &t) { t.onOpen = [&job] { job.engine.printCancel(); }; });
    EXPECT_EQ(job.print(rawJob(4)), -3);
    EXPECT_EQ(job.factory->log.count(QStringLiteral("beginJob")), 0);
    EXPECT_EQ(job.factory->log.count(QStringLiteral("close")), 2); // after the prologue step and at the end
}

TEST(Engine, CancelDuringPagesIsCancelled)
{
    JobRunner job;
    job.factory->setUpEncoder = [&job](FakePrinter &e) {
        // The fake returns 0 for the page, so the -1 expected below can only come from the cancel
        // and not from a failed send.
        e.onSendImage = [&job, &e](int) {
            job.engine.printCancel();
            // Checked right after the call and still within the page: the cancel must reach both
            // the encoder and the transport at once, without waiting for the page to end.
            EXPECT_TRUE(e.printCancel());
            EXPECT_TRUE(job.factory->transport->printCancel());
            return 0;
        };
    };
    QVariantMap p = rawJob(4);
    p[oKarunKey::InformationCopies] = 2;
    EXPECT_EQ(job.print(p), -1);
    // One of four pages was sent. The page source still gets its endJob, so it can finish even
    // after a cancel.
    EXPECT_EQ(job.factory->log.count(QStringLiteral("sendImage")), 1);
    EXPECT_EQ(job.source.endJobs, 1);
}

TEST(Engine, AFailedPrologueIsACommunicationFailure)
{
    JobRunner job;
    // Here the connection opens and only the prologue fails, which gives -3; a connection that
    // does not open gives -2.
    job.setUpTransport([](RecordingSender &t) { t.prologueAnswer = false; });
    EXPECT_EQ(job.print(rawJob(4)), -3);
}

// Every failing step says why, naming the step and, when the transport
// knows one, the transport's reason; a job that completes has none.
TEST(Engine, AFailedJobSaysWhichStepFailedAndWhy)
{
    struct Case {
        const char *what;
        // Called on a fresh runner before its job starts, to plant the one fault the case is
        // about.
        std::function<void(JobRunner &)> setUp;
        int result;
        const char *reason;
    };
    // Wraps a change to the transport as a change to the runner. f is captured by value because
    // the wrapper outlives this call.
    const auto transport = [](std::function<void(RecordingSender &)> f) {
        return [f](JobRunner &job) { job.setUpTransport(f); };
    };
    const Case cases[] = {
        {"completed", [](JobRunner &) {}, 0, ""},
        {"refused connection", transport([](RecordingSender &t) {
             t.openAnswer = false;
             t.setFailureReason(QStringLiteral("the printer refused the connection"));
         }),
         -2, "cannot connect: the printer refused the connection"},
        {"refused start", transport([](RecordingSender &t) {
             t.prologueAnswer = false;
             t.setFailureReason(QStringLiteral("the daemon refused the queue"));
         }),
         -3, "starting the job: the daemon refused the queue"},
        {"short write",
         [](JobRunner &job) {
             // The transport knows the reason but the encoder reports the failure; the text
             // expected below joins the step and page from the job with the reason from the
             // transport.
             job.setUpTransport([](RecordingSender &t) { t.setFailureReason(QStringLiteral("the printer took no data")); });
             job.factory->setUpEncoder = [](FakePrinter &e) { e.onSendImage = [](int page) { return page == 2 ? -3 : 0; }; };
         },
         -3, "sending page 2: the printer took no data"},
        {"nothing drawn", [](JobRunner &job) { job.source.nothingOnPage = 2; }, PrintResult::NothingDrawn,
         "page 2 has nothing to print on it"},
        {"out of memory",
         [](JobRunner &job) { job.factory->setUpEncoder = [](FakePrinter &e) { e.onSendImage = [](int) { return -4; }; }; }, -4,
         "page 1: memory ran short for its bands"},
        // An allocation that fails while a page draws fails the job, not the process.
        {"a failed allocation",
         [](JobRunner &job) {
             job.factory->setUpEncoder = [](FakePrinter &e) {
                 e.onSendImage = [](int page) -> int {
                     // Throws on the second page, so the reason has to name the page that was
                     // reached and not just the first one. The result must be the same -4 as when
                     // an encoder returns that code itself.
                     if (page == 2)
                         throw std::bad_alloc();
                     return 0;
                 };
             };
         },
         -4, "page 2: memory ran short for its bands"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        JobRunner job;
        c.setUp(job);
        // All cases share the same plain raw job of two pages, so the differences in result and
        // reason come from setUp alone.
        EXPECT_EQ(job.print(rawJob(4)), c.result);
        EXPECT_EQ(job.engine.failureReason(), QString::fromUtf8(c.reason));
    }
}

TEST(Engine, AnUnreachablePrinterIsMinusTwoAndProgressStaysMinusOne)
{
    JobRunner job;
    // A real Port9100 is returned whatever name the engine asks for. closedPort() may lie outside
    // the raw range, where the engine would choose another transport and this test would try
    // something else.
    job.factory->transportMaker = [](const QString &) { return std::make_shared<Port9100>(); };
    QVariantMap p = rawJob(4);
    p[oKarunKey::Port9100Number] = closedPort();
    EXPECT_EQ(job.print(p), -2);
    // -1 stands for no progress yet; a job that never connected must not leave 0 or a fraction
    // behind.
    EXPECT_FLOAT_EQ(job.engine.pageProgress(), -1.0f);
    EXPECT_EQ(job.engine.jobProgress(), -1.0f);
}

TEST(Engine, AKindOutsideTheTableFailsBeforeConnecting)
{
    JobRunner job;
    // In place before the job starts, so that it also catches a warning given at the very
    // beginning.
    WarningCapture capture;
    EXPECT_EQ(job.print(rawJob(test::kindOutsideTheTable())), PrintResult::CommunicationError);
    // No encoder and no "open" in the log: the kind is turned down before either is needed.
    EXPECT_FALSE(job.factory->encoder);
    EXPECT_FALSE(job.factory->log.events().contains("open"));
    EXPECT_TRUE(capture.warnings().join(u'\n').contains("no printer language has that kind"));
}

TEST(Engine, EveryKindOfTheTableHasItsEncoders)
{
    // The real factory, not the recording one, since the question is whether it can make the
    // classes named in the table.
    PrintFactory factory;
    RecordingSender sender(nullptr);
    for (const PrinterKindRow &row : printerKinds()) {
        // The table holds class names as text, so a misspelt one would still compile; making each
        // encoder is what brings it to light.
        for (const char *className : {row.greyEncoder, row.colourEncoder}) {
            SCOPED_TRACE(className);
            EXPECT_NE(factory.makeEncoder(QString::fromLatin1(className), &sender), nullptr);
        }
    }
}

TEST(Engine, AResolutionNoPageCanHoldFailsBeforeAnythingIsSent)
{
    // The largest int, the first value above the limit and a negative one. Together with the job
    // at exactly MaxResolution below, they pin the limit from both sides.
    for (const int dpi : {2147483647, oKarun::MaxResolution + 1, -300}) {
        SCOPED_TRACE(dpi);
        JobRunner job;
        QVariantMap p = rawJob(4);
        p[oKarunKey::Resolution] = dpi;
        WarningCapture capture;
        EXPECT_EQ(job.print(p), PrintResult::OutOfMemory);
        EXPECT_FALSE(job.factory->log.events().contains(QStringLiteral("open")));
        // Exactly one warning for each refused job; the capture is created anew in every round, so
        // the counts do not add up.
        EXPECT_EQ(capture.warnings().size(), 1);
    }
    JobRunner job;
    QVariantMap p = rawJob(4);
    // The limit itself is still allowed and must reach the encoder unchanged.
    p[oKarunKey::Resolution] = oKarun::MaxResolution;
    EXPECT_EQ(job.print(p), 0);
    EXPECT_EQ(job.factory->encoder->resolution(), oKarun::MaxResolution);
}

TEST(Engine, CompletesOnceOnTheJobThreadAfterEpilogueAndClose)
{
    JobRunner job;
    EXPECT_EQ(job.print(rawJob(4)), 0);
    const QStringList events = job.factory->log.events();
    EXPECT_EQ(events.count(QStringLiteral("complete")), 1);
    // Compares the last three events in order: the completion may be posted only after the
    // epilogue is done and the connection closed, so a listener finds the printer free.
    EXPECT_EQ(events.mid(events.size() - 3), (QStringList{"epilogue", "close", "complete"}));
    ASSERT_EQ(job.completionThreads().size(), 1u);
    // The observer ran on another thread than the test's, so listeners have to lock what they
    // share, as JobRunner does.
    EXPECT_NE(job.completionThreads().front(), std::this_thread::get_id());
    // The progress falls back to -1 once the job is done and does not stay at its last value.
    EXPECT_EQ(job.engine.jobProgress(), -1.0f);
}

TEST(Engine, RefusesASecondJobWhileOneRuns)
{
    JobRunner job;
    // Holds the job inside open() until the test lets it go, so that the checks below meet a
    // running job without depending on timing.
    std::mutex gate;
    gate.lock();
    job.setUpTransport([&gate](RecordingSender &t) { t.onOpen = [&gate] { std::lock_guard wait(gate); }; });
    EXPECT_EQ(job.engine.jobProgress(), -1.0f);
    ASSERT_TRUE(job.start(rawJob(4)));
    EXPECT_FLOAT_EQ(job.engine.pageProgress(), -1.0f);
    EXPECT_TRUE(oKarun::isPrinting());
    // A second engine is refused too: the rule of one job at a time holds across all engines, not
    // for each by itself.
    oKarun other;
    BlockPageSource source(10, 10, 1, false);
    EXPECT_FALSE(other.doPrint(rawJob(4), &source, source.callback()));
    // Both refused calls pass the local source, so a job wrongly accepted would not disturb the
    // runner's own page source.
    EXPECT_FALSE(job.engine.doPrint(rawJob(4), &source, source.callback()));
    // Unlocked by the thread that locked it, as std::mutex requires. The gate then stays open, so
    // the later job passes straight through onOpen.
    gate.unlock();
    EXPECT_EQ(job.wait(), 0);
    // The refused call on this engine must not post a completion of its own; a listener would take
    // it for the end of the running job.
    EXPECT_EQ(job.completions(), 1);
    // Once done, the engine takes the next job.
    EXPECT_EQ(job.print(rawJob(4)), 0);
}

TEST(Engine, BonjourModeResolvesRetriesAndCancels)
{
    // The job names the service and the queue "q1" but no address; address, port and remote queue
    // have to come from the resolver.
    const QVariantMap bonjour{
        {oKarunKey::BonjourMode, true},
        {oKarunKey::BonjourInformation, QVariantMap{{"Domain", "local."}, {"Type", "_printer._tcp."}, {"Name", "P"}}},
        {oKarunKey::QueueName, QStringLiteral("q1")}};
    { // never found: 15 attempts, then unreachable
        JobRunner job;
        job.factory->resolve = [](int) { return std::nullopt; };
        EXPECT_EQ(job.print(bonjour), -2);
        EXPECT_EQ(job.factory->resolveAttempts, 15);
        // Without an address there is nothing to connect to, so no transport is made.
        EXPECT_FALSE(job.factory->transport);
    }
    { // a set attempt limit
        JobRunner job;
        job.factory->resolve = [](int) { return std::nullopt; };
        QVariantMap p = bonjour;
        // The fraction is cut off and not rounded: 3.7 allows three attempts, not four.
        p[QStringLiteral("oKarun Open Timeout")] = 3.7;
        EXPECT_EQ(job.print(p), -2);
        EXPECT_EQ(job.factory->resolveAttempts, 3);
    }
    { // cancel during the attempts
        JobRunner job;
        job.factory->resolve = [&job](int attempt) -> std::optional<PrinterResolver::Service> {
            // The cancel comes during the second attempt, which itself finds nothing. No third
            // attempt may follow, and the result is -1 for cancelled and not the -2 of a printer
            // that was never found.
            if (attempt == 2)
                job.engine.printCancel();
            return std::nullopt;
        };
        EXPECT_EQ(job.print(bonjour), -1);
        EXPECT_EQ(job.factory->resolveAttempts, 2);
    }
    { // found on the third attempt, LPR with the queue of the job
        JobRunner job;
        job.factory->resolve = [](int attempt) -> std::optional<PrinterResolver::Service> {
            // Two failures and then a hit, so the job must carry on after the earlier attempts and
            // use the service found by the third.
            if (attempt < 3)
                return std::nullopt;
            return PrinterResolver::Service{QStringLiteral("127.0.0.5"), 515, QStringLiteral("queue")};
        };
        EXPECT_EQ(job.print(bonjour), 0);
        EXPECT_EQ(job.factory->transportName, QStringLiteral("Lpr"));
        EXPECT_EQ(job.factory->transport->printerAddress(), QByteArray("127.0.0.5"));
        // Two different names travel side by side: "queue" is the one the service announced, "q1"
        // the one from the job. Neither may replace the other.
        EXPECT_EQ(job.factory->transport->rp(), QByteArray("queue"));
        EXPECT_EQ(job.factory->transport->queueName(), QByteArray("q1"));
    }
    // "ipp/printer" prints raw to 9100, unless the kind picks its own transport.
    for (auto [kind, transport] : {std::pair{4, "Port9100"}, {100, "ipp"}, {3, "Sender"}}) {
        JobRunner job;
        job.factory->resolve = [](int) -> std::optional<PrinterResolver::Service> {
            // The service announces port 631, yet all three jobs must end up with 9100, so the
            // announced port is not taken over here.
            return PrinterResolver::Service{QStringLiteral("127.0.0.6"), 631, QStringLiteral("ipp/printer")};
        };
        QVariantMap p = bonjour;
        p[oKarunKey::PrinterKind] = kind;
        EXPECT_EQ(job.print(p), 0);
        EXPECT_EQ(job.factory->transportName, QString::fromLatin1(transport));
        EXPECT_EQ(job.factory->transport->port(), 9100);
    }
}
