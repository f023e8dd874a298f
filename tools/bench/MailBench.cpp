// IMAP header pages from the fixture Dovecot (tests/peers/dovecot.sh): 1,000
// headers fetched and decoded in 40 pages of 25 with their UIDs over TLS, by
// the engine and by Python's imaplib + email doing the same in the same run.
#include "mail/IMAPEngine.h"

#include "support/TestSupport.h"

#include <QProcess>
#include <QSslCertificate>
#include <benchmark/benchmark.h>

namespace {

using namespace tw;

// The fixture Dovecot of the tests, started once for the run.
tw::test::Peer &dovecot()
{
    static tw::test::Peer peer(QStringLiteral("dovecot.sh"));
    return peer;
}

constexpr int kPages = 40;
constexpr int kPage = 25;

void BM_IMAPHeaders(benchmark::State &state)
{
    const tw::test::Peer &d = dovecot();
    IMAPEngine engine(QStringLiteral("127.0.0.1"), true);
    engine.setPort(d.value(QStringLiteral("IMAPS_PORT")).toInt());
    engine.addCaCertificates(QSslCertificate::fromPath(d.value(QStringLiteral("DIR")) + QStringLiteral("/ca/ca.pem")));
    if (!engine.loginWithUserID(QStringLiteral("alice"), d.value(QStringLiteral("PASSWORD")))) {
        state.SkipWithError("no login at the fixture Dovecot");
        return;
    }
    IMAPMailbox inbox({{IMAPMailboxInternalNameKey, QStringLiteral("INBOX")}});
    const int n = engine.selectMailbox(inbox)->mailCount();
    for (auto _ : state) {
        int headers = 0;
        for (int page = 0; page < kPages; ++page) {
            const int first = (page * kPage) % (n - kPage) + 1;
            headers += int(engine.fetchMessageHeadersInRange(first, kPage)->size());
            benchmark::DoNotOptimize(engine.fetchMessageUIDInRange(first, kPage));
        }
        if (headers != kPages * kPage)
            state.SkipWithError("a page came back short");
    }
    engine.logout();
    state.SetItemsProcessed(state.iterations() * kPages * kPage);
}
BENCHMARK(BM_IMAPHeaders)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pages read by imaplib + email, timed by the script itself.
void BM_IMAPHeadersPython(benchmark::State &state)
{
    const tw::test::Peer &d = dovecot();
    for (auto _ : state) {
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral(TW_SOURCE_DIR "/tools/bench/imap-headers.py"), d.value(QStringLiteral("IMAPS_PORT")),
                      d.value(QStringLiteral("DIR")) + QStringLiteral("/ca/ca.pem"), d.value(QStringLiteral("PASSWORD")),
                      QString::number(kPages * kPage)});
        python.waitForFinished(300000);
        bool ok = false;
        const double seconds = python.readAllStandardOutput().trimmed().toDouble(&ok);
        if (!ok) {
            state.SkipWithError("the Python reference failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kPages * kPage);
}
BENCHMARK(BM_IMAPHeadersPython)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
