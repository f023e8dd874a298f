// The LPR transport: the receive-job sequence against a scripted daemon (the
// command and control-file lines, their cuts, refusals, control characters
// from outside), the engine's zero-length and user choices, the data file's
// acknowledgement against daemons that never read, close or refuse
// (tests/peers/fault-printer.py), and jobs spooled or refused by LPRng's lpd.
#include "EngineTestSupport.h"
#include "TransportFakes.h"

#include "engine/transport/Lpr.h"
#include "engine/job/PrintResult.h"
#include "engine/job/oKarun.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace tw;
using namespace tw::test;

namespace {

std::shared_ptr<Lpr> lprTo(int port, const QString &queue = QStringLiteral("tw"))
{
    auto t = std::make_shared<Lpr>();
    t->setAddress(QStringLiteral("127.0.0.1"));
    t->setqueueName(queue);
    t->setPortOverride(port);
    SocketTimeouts timeouts;
    timeouts.closeDelayMs = 0;
    t->setTimeouts(timeouts);
    return t;
}

QByteArray host15() { return Lpr::hostName().left(15); }

QByteArray fileName(const char *prefix, int jobNumber)
{
    return prefix + QByteArray::number(jobNumber).rightJustified(3, '0') + host15();
}

// Connects, runs the receive-job sequence, which must be refused, and
// closes; why it was refused.
QString refusedSequence(Lpr &t)
{
    EXPECT_TRUE(t.open());
    EXPECT_FALSE(t.prologue());
    t.close();
    return t.failureReason();
}

// A job for an LPR queue on 127.0.0.1 (the factory points the transport at a test port).
QVariantMap lprJob(int kind)
{
    return {{oKarunKey::PrinterAddress, QStringLiteral("127.0.0.1")},
            {oKarunKey::QueueName, QStringLiteral("tw")},
            {oKarunKey::PrinterKind, kind}};
}

// Real encoders, and the base encoder (which sends nothing) for languages not
// built yet, so that every kind's transport rules can be checked.
class LprFactory : public TransportFactory {
public:
    std::shared_ptr<Printer> makeEncoder(const QString &name, Sender *sender) override
    {
        auto encoder = PrintFactory::makeEncoder(name, sender);
        return encoder || name.isEmpty() ? encoder : std::make_shared<Printer>(sender);
    }
};

// With made, keeps each transport it makes there.
std::shared_ptr<TransportFactory> lprFactory(int port, std::vector<std::shared_ptr<Lpr>> *made = nullptr)
{
    auto factory = std::make_shared<LprFactory>();
    factory->maker = [port, made](const QString &name) {
        EXPECT_EQ(name, QStringLiteral("Lpr"));
        auto t = lprTo(port);
        if (made)
            made->push_back(t);
        return std::static_pointer_cast<Sender>(t);
    };
    return factory;
}

// The stream the encoder makes of the job, as a recording transport takes it.
QByteArray encodedStream(const QVariantMap &params, BlockPageSource &source)
{
    auto recorder = std::make_shared<TransportFactory>();
    auto recording = std::make_shared<RecordingSender>();
    recorder->maker = [recording](const QString &) { return recording; };
    oKarun engine;
    engine.setFactory(recorder);
    EXPECT_EQ(runJob(engine, params, &source, source.callback()), 0);
    return recording->bytes();
}

} // namespace

TEST(Lpr, ControlFileLinesAndTheirCuts)
{
    const QByteArray longHost = "printhost-with-a-long-name.example.local"; // 40 characters
    const QByteArray longUser = "a-user-name-that-is-much-longer-than-31";
    struct Case {
        QByteArray host, user;
        int job;
        QByteArray expected;
    };
    const Case cases[] = {
        {"phone", "mobile", 7, "Hphone\nPmobile\nJokarun\nldfA007phone\nUdfA007phone\nNokarun\n"},
        // pid 123456: job 456
        {"phone", "anna", 123456 % 1000, "Hphone\nPanna\nJokarun\nldfA456phone\nUdfA456phone\nNokarun\n"},
        // the host: 31 in the H line, 15 in file names; the user: 31
        {longHost, longUser, 42,
         "Hprinthost-with-a-long-name.exam\nPa-user-name-that-is-much-longer\nJokarun\n"
         "ldfA042printhost-with-\nUdfA042printhost-with-\nNokarun\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Lpr::controlFile(c.host, c.user, c.job), c.expected) << c.expected.constData();

    EXPECT_EQ(Lpr::receiveJobCommand("tw"), QByteArray("\002tw\n"));
    EXPECT_EQ(Lpr::receiveControlFileCommand(61, 7, longHost), QByteArray("\00261 cfA007printhost-with-\n"));
    EXPECT_EQ(Lpr::receiveDataFileCommand(0, 456, "phone"), QByteArray("\0030 dfA456phone\n"));
    EXPECT_EQ(Lpr::receiveDataFileCommand(2147483647, 456, "phone"), QByteArray("\0032147483647 dfA456phone\n"));
}

TEST(Lpr, TextFromOutsideCannotEndOrAddALine)
{
    // Control characters are dropped before the cut, so the cut keeps its length.
    EXPECT_EQ(Lpr::lineText(QByteArray("tw\nlp", 5)), QByteArray("twlp"));
    EXPECT_EQ(Lpr::lineText(QByteArray("a\r\n\0b\x01\x1f\x7f"
                                       "c",
                                       10)),
              QByteArray("abc"));
    EXPECT_EQ(Lpr::lineText("Zoë and 1 more"), QByteArray("Zoë and 1 more"));
    EXPECT_EQ(Lpr::receiveJobCommand("tw\n\002lp"), QByteArray("\002twlp\n"));
    const QByteArray user = "\n" + QByteArray(40, 'u');
    EXPECT_EQ(Lpr::controlFile("h", user, 1).split('\n').at(1), "P" + QByteArray(31, 'u'));
    // A very long queue name still leaves the command its line feed.
    const QByteArray command = Lpr::receiveJobCommand(QByteArray(5000, 'q'));
    EXPECT_EQ(command.size(), 1023);
    EXPECT_TRUE(command.endsWith("q\n"));

    struct Probe : Lpr {
        using Lpr::connectPort;
    } t;
    t.setPort(8000);
    EXPECT_EQ(t.connectPort(), 515); // always the daemon's port
    EXPECT_EQ(t.userForControlFile(), QByteArray("mobile"));
    t.setLprUserID(QStringLiteral("\r\n"));
    EXPECT_EQ(t.userForControlFile(), QByteArray("mobile"));
    t.setLprUserID(QStringLiteral("anna\nUdfA000x"));
    EXPECT_EQ(t.userForControlFile(), QByteArray("annaUdfA000x"));
}

TEST(Lpr, ReceiveJobSequenceAgainstAScriptedDaemon)
{
    for (bool zeroLength : {false, true}) {
        FakeLpd daemon;
        auto t = lprTo(daemon.port());
        t->setIsZeroLength(zeroLength);
        const QByteArray data = "%!PS\n" + QByteArray(100000, 'x') + "showpage\n";
        EXPECT_TRUE(printThrough(*t, data));
        const LpdJob job = daemon.job();

        const QByteArray control = Lpr::controlFile(Lpr::hostName(), "mobile", t->jobNumber());
        const auto fileName = [&t](const char *prefix) { return ::fileName(prefix, t->jobNumber()); };
        EXPECT_EQ(job.receiveJob, QByteArray("\002tw\n"));
        EXPECT_EQ(job.controlCommand, "\002" + QByteArray::number(control.size()) + " " + fileName("cfA") + "\n");
        EXPECT_EQ(job.controlFile, control);
        EXPECT_EQ(job.controlEnd, 0);
        const QList<QByteArray> lines = job.controlFile.split('\n');
        ASSERT_EQ(lines.size(), 7);
        EXPECT_EQ(lines[0], "H" + Lpr::hostName().left(31));
        EXPECT_EQ(lines[1], QByteArray("Pmobile")); // no user given
        EXPECT_EQ(lines[2], QByteArray("Jokarun"));
        EXPECT_EQ(lines[3], "l" + fileName("dfA"));
        EXPECT_EQ(lines[4], "U" + fileName("dfA"));
        EXPECT_EQ(lines[5], QByteArray("Nokarun"));
        EXPECT_EQ(job.dataCommand, QByteArray(zeroLength ? "\0030 " : "\0032147483647 ") + fileName("dfA") + "\n");
        EXPECT_EQ(job.data, data);
    }
}

TEST(Lpr, AQueueNameWithALineFeedCannotAddACommand)
{
    FakeLpd daemon;
    auto t = lprTo(daemon.port(), QStringLiteral("tw\n\002evil\n"));
    t->setLprUserID(QStringLiteral("anna\nUdfA999other"));
    EXPECT_TRUE(printThrough(*t, "data"));
    const LpdJob job = daemon.job();
    EXPECT_EQ(job.receiveJob, QByteArray("\002twevil\n"));
    EXPECT_TRUE(job.controlCommand.startsWith("\002")); // the next line is the control file's
    EXPECT_EQ(job.controlFile.count('\n'), 6);
    EXPECT_TRUE(job.controlFile.contains("\nPannaUdfA999other\n"));
    EXPECT_EQ(job.data, QByteArray("data"));
}

TEST(Lpr, ARefusedFirstCommandEndsTheJobBeforeAnyControlFile)
{
    FakeLpd daemon(1);
    oKarun engine;
    engine.setFactory(lprFactory(daemon.port()));
    BlockPageSource source(64, 64, 1, false);
    EXPECT_EQ(runJob(engine, lprJob(4), &source, source.callback()), PrintResult::CommunicationError);
    const LpdJob job = daemon.job();
    EXPECT_EQ(job.receiveJob, QByteArray("\002tw\n"));
    EXPECT_TRUE(job.afterRefusal.isEmpty()) << job.afterRefusal.toStdString();
}

TEST(Lpr, ADaemonThatClosesWithoutAnAnswerRefuses)
{
    ScriptedPeer daemon([](PeerConnection &c) { c.readLine(); });
    auto t = lprTo(daemon.port());
    ASSERT_TRUE(t->open());
    EXPECT_FALSE(t->prologue());
    t->close();
}

TEST(Lpr, ADaemonThatNeverAnswersRefusesAfterTheStallLimitOrOnCancel)
{
    ScriptedPeer daemon([](PeerConnection &c) {
        c.readLine();
        c.readToEnd();
    });
    auto t = lprTo(daemon.port());
    SocketTimeouts timeouts = t->timeouts();
    timeouts.writeSliceMs = 100;
    timeouts.writeStallMs = 500;
    t->setTimeouts(timeouts);
    ASSERT_TRUE(t->open());
    EXPECT_FALSE(t->prologue());
    t->close();

    ScriptedPeer silent([](PeerConnection &c) {
        c.readLine();
        c.readToEnd();
    });
    auto u = lprTo(silent.port());
    timeouts.writeStallMs = 3600000; // only cancel can end this wait
    u->setTimeouts(timeouts);
    ASSERT_TRUE(u->open());
    std::thread canceller([&u] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        u->setPrintCancel(true);
    });
    EXPECT_FALSE(u->prologue());
    canceller.join();
    u->close();
}

// Each wait for an answer ends at the stall limit, however long the
// writes' slices: an acknowledgement that comes later (here 1.5 s after a
// limit of 1 s, within the first 3 s slice) is no answer, and the words
// name the limit and the command that waited for it.
TEST(Lpr, AnAcknowledgementLaterThanTheStallLimitFailsTheCommand)
{
    ScriptedPeer daemon([](PeerConnection &c) {
        c.readLine();
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        c.write(QByteArray(1, '\0'));
        c.readToEnd();
    });
    auto t = lprTo(daemon.port());
    t->setTimeouts(SocketTimeouts{.writeSliceMs = 3000, .writeStallMs = 1000, .closeDelayMs = 0});
    const QString reason = refusedSequence(*t);
    EXPECT_TRUE(reason.endsWith(u"did not answer for the queue \"tw\" within 1 s")) << reason.toStdString();
}

// A job that fits the socket buffers (a megabyte) is printed only once the
// daemon took it: one that accepts every step and never reads the data file
// fails the job.
TEST(Lpr, AJobIsPrintedOnlyWhenTheDaemonTookEveryByte)
{
    class FloodLprFactory : public TransportFactory {
    public:
        std::shared_ptr<Printer> makeEncoder(const QString &, Sender *sender) override
        {
            return std::make_shared<FloodPrinter>(sender, 16);
        }
    };
    const auto run = [](int port) {
        auto factory = std::make_shared<FloodLprFactory>();
        factory->maker = [port](const QString &) {
            auto t = lprTo(port);
            t->setTimeouts(SocketTimeouts{.writeSliceMs = 200, .writeStallMs = 1000, .closeDelayMs = 0});
            return std::static_pointer_cast<Sender>(t);
        };
        oKarun engine;
        engine.setFactory(factory);
        BlockPageSource source(64, 64, 1, false);
        return runJob(engine, lprJob(4), &source, source.callback());
    };
    FakeLpd reading;
    EXPECT_EQ(run(reading.port()), 0);
    EXPECT_EQ(reading.job().data.size(), 16 * 64 * 1024);

    std::promise<void> jobEnded;
    FakeLpd neverReading(0, jobEnded.get_future().share());
    EXPECT_EQ(run(neverReading.port()), PrintResult::CommunicationError);
    jobEnded.set_value();
}

// The job counts as printed once the daemon took its data file, which the
// client ends by ending its sending side: with a zero byte, or by closing
// the connection cleanly once it read every byte (a daemon learns the end
// of a file announced without its length only from that end, and many
// answer it with nothing but their close). A daemon that never reads the
// data file (with the system's default buffers, which take a small job
// whole), refuses it, or closes with most of it unread (which resets the
// connection) fails the job, with the reason naming the daemon's answer
// where it gave one. So does one that ended its side of the connection
// before the job's end, whatever it read then: its end is no close after
// reading the job, and nothing it does afterwards can be seen.
TEST(Lpr, TheJobCountsOnlyOnceTheDaemonTookItsData)
{
    const QString endedEarly = QStringLiteral("closed its side of the connection before the end of the job, so nothing "
                                              "shows that it read the job");
    const struct {
        const char *mode;
        int pieces; // the job: 64 KiB pieces, or 0 for a small PostScript page
        int result;
        QString reason; // null: whichever step met the reset
        const char *log = nullptr; // what the daemon says it read
    } cases[] = {
        {"lpr-close", 0, 0, ""},
        {"lpr-never-read", 0, PrintResult::CommunicationError,
         QStringLiteral("neither took the job's data nor acknowledged it within 1 s")},
        {"lpr-refuse-data", 0, PrintResult::CommunicationError, QStringLiteral("refused the job's data (answer 1)")},
        {"lpr-reset", 0, PrintResult::CommunicationError, QString(), "read 1"},
        {"lpr-half-close", 0, PrintResult::CommunicationError, endedEarly},
        {"lpr-half-close-part", 1, PrintResult::CommunicationError, endedEarly, "read 20480"},
        {"lpr-half-close-read", 1, PrintResult::CommunicationError, endedEarly, "read 65536"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        FaultPrinter daemon(QString::fromLatin1(c.mode));
        ASSERT_TRUE(daemon.started()) << daemon.error().toStdString();
        class Factory : public LprFactory {
        public:
            int pieces = 0;
            std::shared_ptr<Printer> makeEncoder(const QString &name, Sender *sender) override
            {
                return pieces > 0 ? std::make_shared<FloodPrinter>(sender, pieces) : LprFactory::makeEncoder(name, sender);
            }
        };
        auto factory = std::make_shared<Factory>();
        factory->pieces = c.pieces;
        factory->maker = [&daemon](const QString &) {
            auto t = lprTo(daemon.port());
            t->setTimeouts(SocketTimeouts{.writeSliceMs = 200, .writeStallMs = 1000, .closeDelayMs = 0});
            return std::static_pointer_cast<Sender>(t);
        };
        oKarun engine;
        engine.setFactory(factory);
        BlockPageSource source(64, 64, 1, false);
        EXPECT_EQ(runJob(engine, lprJob(4), &source, source.callback()), c.result) << engine.failureReason().toStdString();
        if (c.log) {
            EXPECT_EQ(daemon.log(), QStringList{QString::fromLatin1(c.log)});
        }
        if (c.reason.isNull() || c.result == 0)
            continue;
        EXPECT_TRUE(engine.failureReason().startsWith(u"ending the job: the line printer daemon at 127.0.0.1:"))
            << engine.failureReason().toStdString();
        EXPECT_TRUE(engine.failureReason().endsWith(c.reason)) << engine.failureReason().toStdString();
    }
}

// A daemon's words after its refusing byte are read to the end of their
// line, however slowly they come.
TEST(Lpr, ARefusalSentSlowlyIsReadToTheEndOfItsLine)
{
    FaultPrinter daemon(QStringLiteral("lpr-refuse-slowly"));
    ASSERT_TRUE(daemon.started()) << daemon.error().toStdString();
    auto t = lprTo(daemon.port());
    t->setTimeouts(SocketTimeouts{.writeSliceMs = 200, .writeStallMs = 5000, .closeDelayMs = 0});
    const QString reason = refusedSequence(*t);
    EXPECT_TRUE(reason.endsWith(u"refused the queue \"tw\" (answer 1): \"queue tw is disabled\"")) << reason.toStdString();
}

// A server of another protocol on the daemon's port answers with a line of
// text: its first byte is the refusing byte, and the reason shows the whole
// line it sent, that byte included.
TEST(Lpr, ARefusalInWordsShowsTheWholeLine)
{
    ScriptedPeer daemon([](PeerConnection &c) {
        c.readLine();
        c.write("HTTP/1.1 400 Bad\r\n");
        c.readToEnd();
    });
    auto t = lprTo(daemon.port());
    const QString reason = refusedSequence(*t);
    EXPECT_TRUE(reason.endsWith(u"refused the queue \"tw\" (answer 72): \"HTTP/1.1 400 Bad\"")) << reason.toStdString();
}

// LPRng acknowledges a data file announced with length 0 once the client
// ended it, and refuses one announced longer than what came: it keeps no job
// of it, and the job says so.
TEST(Lpr, LPRngRefusesADataFileShorterThanAnnounced)
{
    Peer lpd(QStringLiteral("lpd.sh"), {buildDir()});
    ASSERT_TRUE(lpd.started()) << lpd.error().toStdString();
    const int port = lpd.lines().at(0).toInt();
    for (const bool zeroLength : {true, false}) {
        SCOPED_TRACE(zeroLength);
        BlockPageSource source(64, 64, 1, false);
        QVariantMap params = lprJob(4);
        params[oKarunKey::LPRZeroLength] = zeroLength;
        oKarun engine;
        engine.setFactory(lprFactory(port));
        EXPECT_EQ(runJob(engine, params, &source, source.callback()), zeroLength ? 0 : PrintResult::CommunicationError);
        if (!zeroLength) {
            EXPECT_TRUE(engine.failureReason().contains(u"refused the job's data")) << engine.failureReason().toStdString();
        }
    }
}

TEST(Lpr, EngineChoosesZeroLengthAndTheUser)
{
    struct Case {
        int kind;
        QVariantMap extra;
        bool zeroLength;
        const char *user;
    };
    const Case cases[] = {
        {4, {}, false, "mobile"},
        {4, {{oKarunKey::LPRZeroLength, true}, {oKarunKey::LPRUserID, QStringLiteral("anna")}}, true, "anna"},
        {12, {{oKarunKey::LPRZeroLength, false}}, true, "mobile"}, // forced for kind 12
        {4, {{oKarunKey::LPRZeroLength, false}, {oKarunKey::InformationManufacture, QStringLiteral("Kyocera")}}, true, "mobile"},
        {4, {{oKarunKey::InformationManufacture, QStringLiteral("Epson")}}, false, "mobile"},
    };
    for (const Case &c : cases) {
        FakeLpd daemon;
        oKarun engine;
        engine.setFactory(lprFactory(daemon.port()));
        BlockPageSource source(64, 64, 1, false);
        QVariantMap params = lprJob(c.kind);
        params.insert(c.extra);
        EXPECT_EQ(runJob(engine, params, &source, source.callback()), 0);
        const LpdJob job = daemon.job();
        EXPECT_EQ(job.dataCommand.startsWith(c.zeroLength ? "\0030 " : "\0032147483647 "), true)
            << c.kind << " " << job.dataCommand.toStdString();
        EXPECT_TRUE(job.controlFile.contains("\nP" + QByteArray(c.user) + "\n"));
    }
}

// LPRng's lpd spools a PostScript job announced with zero length; its data
// file is the encoder's stream byte for byte.
TEST(Lpr, APostScriptJobLandsInTheSpoolOfLPRng)
{
    Peer lpd(QStringLiteral("lpd.sh"), {buildDir()});
    ASSERT_TRUE(lpd.started()) << lpd.error().toStdString();
    ASSERT_GE(lpd.lines().size(), 2); // the port, the spool folder
    const int port = lpd.lines().at(0).toInt();
    const QString spool = lpd.lines().at(1);

    BlockPageSource source(320, 200, 2, false);
    QVariantMap params = lprJob(4);
    params[oKarunKey::LPRZeroLength] = true;
    params[oKarunKey::LPRUserID] = QStringLiteral("tidewren");
    std::vector<std::shared_ptr<Lpr>> made;
    oKarun engine;
    engine.setFactory(lprFactory(port, &made));
    ASSERT_EQ(runJob(engine, params, &source, source.callback()), 0);
    ASSERT_EQ(made.size(), 1u);

    // The same job into a recording transport gives the encoder's stream.
    const QByteArray stream = encodedStream(params, source);
    ASSERT_TRUE(stream.startsWith("%!PS"));

    const QString dataFile = spool + QLatin1Char('/') + QString::fromLatin1(fileName("dfA", made.front()->jobNumber()));
    QByteArray spooled;
    pollUntil([&] {
        spooled = readFile(dataFile);
        return spooled.size() >= stream.size();
    });
    EXPECT_EQ(spooled.size(), stream.size()) << QDir(spool).entryList(QDir::Files).join(' ').toStdString();
    EXPECT_TRUE(spooled == stream);
}

// Two jobs of one run go under names of their own (the number after the
// first job's is the next one), so that the daemon, which spools by file
// name, keeps both: neither data file replaces the other.
TEST(Lpr, TwoJobsOfOneRunLandInTheSpoolOfLPRngUnderNamesOfTheirOwn)
{
    Peer lpd(QStringLiteral("lpd.sh"), {buildDir()});
    ASSERT_TRUE(lpd.started()) << lpd.error().toStdString();
    ASSERT_GE(lpd.lines().size(), 2);
    const int port = lpd.lines().at(0).toInt();
    const QString spool = lpd.lines().at(1);

    QVariantMap params = lprJob(4);
    params[oKarunKey::LPRZeroLength] = true;
    std::vector<std::shared_ptr<Lpr>> made;
    QList<QByteArray> streams;
    for (const int pages : {1, 2}) {
        BlockPageSource source(64, 64, pages, false);
        oKarun engine;
        engine.setFactory(lprFactory(port, &made));
        ASSERT_EQ(runJob(engine, params, &source, source.callback()), 0);
        streams << encodedStream(params, source);
    }
    ASSERT_EQ(made.size(), 2u);
    ASSERT_EQ(made[1]->jobNumber(), (made[0]->jobNumber() + 1) % 1000);
    ASSERT_NE(streams[0], streams[1]);
    for (size_t i = 0; i < made.size(); ++i) {
        const QString dataFile = spool + QLatin1Char('/') + QString::fromLatin1(fileName("dfA", made[i]->jobNumber()));
        QByteArray spooled;
        pollUntil([&] {
            spooled = readFile(dataFile);
            return spooled.size() >= streams[int(i)].size();
        });
        EXPECT_TRUE(spooled == streams[int(i)]) << QDir(spool).entryList(QDir::Files).join(' ').toStdString();
    }
}
