// Jobs in Bonjour mode against a private avahi-daemon: the engine resolves
// the saved service on its thread and prints to the loopback listener the
// service names, or gives up after its attempts.
#include "EngineTestSupport.h"
#include "TransportFakes.h"
#include "engine/job/oKarun.h"
#include "engine/discovery/oKarunDiscoverPrinter.h"
#include "support/AvahiPeer.h"
#include "support/FileEvents.h"
#include "support/PdfFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/inotify.h>

using namespace tw;
using namespace tw::test;

namespace {

// The real factory, with the resolution attempts counted (and a hook that
// runs at each one).
class CountingFactory : public PrintFactory {
public:
    class Resolver : public PrinterResolver {
    public:
        Resolver(CountingFactory &f, std::unique_ptr<PrinterResolver> real) : m_factory(f), m_real(std::move(real)) {}
        std::optional<Service> resolve(const QVariantMap &info, double timeoutSeconds) override
        {
            const int attempt = ++m_factory.attempts;
            if (m_factory.onAttempt)
                m_factory.onAttempt(attempt);
            return m_real->resolve(info, timeoutSeconds);
        }

    private:
        CountingFactory &m_factory;
        std::unique_ptr<PrinterResolver> m_real;
    };

    std::unique_ptr<PrinterResolver> makeResolver() override
    {
        return std::make_unique<Resolver>(*this, PrintFactory::makeResolver());
    }

    std::atomic<int> attempts{0};
    std::function<void(int)> onAttempt;
};

class BonjourJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(avahi.started()) << avahi.error().toStdString();
        engine.setFactory(factory);
    }

    int print(const QVariantMap &params) { return runJob(engine, params, &source, source.callback()); }

    static QVariantMap bonjourJob(const QString &type, const QString &name)
    {
        return {{oKarunKey::BonjourMode, true},
                {oKarunKey::BonjourInformation,
                 QVariantMap{{BonjourKey::Domain, "local."}, {BonjourKey::Type, type}, {BonjourKey::Name, name}}},
                {oKarunKey::PrinterKind, 4}};
    }

    AvahiPeer avahi;
    std::shared_ptr<CountingFactory> factory = std::make_shared<CountingFactory>();
    BlockPageSource source{64, 64, 1, false};
    oKarun engine;
};

} // namespace

TEST_F(BonjourJob, PrintsToThePublishedRawServiceOnLoopback)
{
    LoopbackPrinter printer;
    ASSERT_GE(avahi.publish("Raw Printer", "_pdl-datastream._tcp", printer.port(), {"pdl=application/postscript"},
                            AvahiPeer::loopbackHost()),
              0)
        << avahi.error().toStdString();
    EXPECT_EQ(print(bonjourJob(BonjourType::PdlDatastream, "Raw Printer")), 0);
    const QByteArray job = printer.waitForData();
    EXPECT_TRUE(job.startsWith("%!PS")) << job.left(40).toStdString();
    EXPECT_FALSE(psBands(job).empty());
    EXPECT_EQ(factory->attempts, 1);
}

TEST_F(BonjourJob, AnUnpublishedNameFailsAfterTheAttemptLimit)
{
    QVariantMap p = bonjourJob(BonjourType::PdlDatastream, "Nobody Here");
    p[QStringLiteral("oKarun Open Timeout")] = 3;
    EXPECT_EQ(print(p), -2);
    EXPECT_EQ(factory->attempts, 3);
    EXPECT_FLOAT_EQ(engine.pageProgress(), -1.0f);
}

TEST_F(BonjourJob, ACancelDuringTheAttemptsEndsTheJobCancelled)
{
    factory->onAttempt = [this](int attempt) {
        if (attempt == 2)
            engine.printCancel();
    };
    EXPECT_EQ(print(bonjourJob(BonjourType::PdlDatastream, "Nobody Here")), -1); // 15 attempts allowed
    EXPECT_EQ(factory->attempts, 2);
}

TEST_F(BonjourJob, PrintjobPrintsToAServiceFoundByName)
{
    LoopbackPrinter printer;
    ASSERT_GE(avahi.publish("Raw By Name", "_pdl-datastream._tcp", printer.port(), {}, AvahiPeer::loopbackHost()), 0)
        << avahi.error().toStdString();
    QByteArray output;
    EXPECT_EQ(
        run(tw::test::builtProgram(PRINTJOB_BINARY), {"--bonjour", "Raw By Name", "--kind", "4", "--test-pattern"}, &output), 0)
        << output.toStdString();
    EXPECT_TRUE(printer.waitForData().startsWith("%!PS"));
    // Either an address or a service, not both.
    EXPECT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY),
                  {"--bonjour", "Raw By Name", "--address", "127.0.0.1", "--test-pattern"}, &output),
              2);
}

TEST_F(BonjourJob, ADocumentCutWhileTheJobLooksForItsPrinterSaysItChanged)
{
    // The job has read its document and looks for its printer by name when
    // another program cuts the document to a few bytes; the printer is then
    // published. Counted again, the document has no page: the job fails
    // before it connects, saying that the file changed while the job
    // printed it, not that there was no page to print.
    QTemporaryDir dir;
    const QString pdf = dir.filePath("document.pdf");
    writePdf(pdf, 2,
             [](QPainter &painter, QRect page, int) { painter.fillRect(page.adjusted(0, 0, 0, -page.height() / 2), Qt::black); });
    ASSERT_TRUE(growPdf(pdf, 8 << 20));
    // The job opens its document once, reads it whole and closes it before
    // it looks for its printer: that close is the moment to cut it.
    FileEvents closes(pdf, IN_CLOSE_NOWRITE);
    ASSERT_TRUE(closes.watching());
    // The printer's host is known beforehand: only the service is published
    // while the job browses.
    ASSERT_TRUE(avahi.publishLoopbackHost()) << avahi.error().toStdString();
    LoopbackPrinter printer;
    QProcess job;
    job.setProcessChannelMode(QProcess::MergedChannels);
    job.start(builtProgram(PRINTJOB_BINARY), {"--bonjour", "Late Printer", "--kind", "4", "--document", pdf, "--format", "603"});
    ASSERT_TRUE(job.waitForStarted(workWaitMs()));
    ASSERT_TRUE(pollUntil([&] { return closes.count() > 0 || !processRunning(job.processId()); }));
    ASSERT_EQ(closes.count(), 1) << job.readAll().toStdString();
    ASSERT_TRUE(QFile::resize(pdf, 10));
    ASSERT_GE(avahi.publish("Late Printer", "_pdl-datastream._tcp", printer.port(), {}, AvahiPeer::loopbackHost()), 0)
        << avahi.error().toStdString();
    ASSERT_TRUE(job.waitForFinished(workWaitMs()));
    const QByteArray output = job.readAll();
    EXPECT_EQ(job.exitCode(), 250) << output.toStdString(); // -6
    // The job's one reason: the change (the engine's log says there was no page).
    EXPECT_EQ(printjobReasons(output), QByteArrayList{"printjob: " + pdf.toUtf8() + " changed while the job printed it"})
        << output.toStdString();
}
