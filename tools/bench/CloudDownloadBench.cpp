// The cloud download controller's two transfers beside curl -o of the same
// URLs from the same fakes on loopback: a 100 MB Dropbox file and a 100 MB
// Google Docs export, each written to a private download folder. Reports
// curl's time and the ratio.
#include "CloudFakes.h"
#include "cloud/CloudDownloadController.h"
#include "cloud/DropboxManager.h"
#include "dropbox/DBSession.h"
#include "dropbox/MPOAuth.h"
#include "gdata/GDataElements.h"
#include "gdata/GDataEntryBase.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

namespace tw {
namespace {

// Decimal megabytes, so 100,000,000 bytes. It is both the size the fakes are asked to serve and
// the size a finished download must have.
constexpr qint64 kSize = 100LL * 1000 * 1000;

// Turns the controller's callbacks into flags for the wait loop. A failure sets only done, so the
// loop ends either way and ok tells the two outcomes apart.
class EndWaiter : public QObject, public QMDownloadControllerBaseDelegate {
public:
    bool done = false;
    bool ok = false;
    void downloadControllerDonwloadDidFinish(QMDownloadControllerBase &, const QString &) override { done = ok = true; }
    void downloadControllerDownloadFaildWithError(QMDownloadControllerBase &, const Error &) override { done = true; }
};

// Times one download by the controller; false when it failed.
bool timeDownload(const std::function<bool(CloudDownloadController &, EndWaiter *)> &start, double &ms)
{
    CloudDownloadController controller;
    EndWaiter waiter;
    QElapsedTimer timer;
    timer.start();
    // A refused start returns before the wait, because the loop below ends only through one of the
    // waiter's callbacks.
    if (!start(controller, &waiter))
        return false;
    // Dispatches events on this thread and sleeps between them, so the wait does not spin the
    // processor while the transfer is being timed.
    while (!waiter.done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ms = double(timer.nsecsElapsed()) / 1e6;
    // The clock has already been read, so the size check costs no measured time. It turns a short
    // file into a failure even when the controller reported success.
    return waiter.ok && QFileInfo(controller.contentPath()).size() == kSize;
}

double timeCurl(const QString &ca, const QString &output, const QString &url)
{
    QElapsedTimer timer;
    timer.start();
    test::run(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--cacert"), ca, QStringLiteral("-o"), output, url});
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_CloudDropboxDownload100MB(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto fake = bench::startDropboxFake(dir, kSize, state);
    if (!fake)
        return;
    const QString content = QStringLiteral("127.0.0.1:") + fake->lines()[1];
    const QString ca = test::testCertificateAuthority(QStringLiteral("ca.pem"));
    auto session = std::make_shared<DBSession>(bench::kDropboxKey, bench::kDropboxSecret, QStringLiteral("dropbox"));
    // The token pair must match the one the fake was started with. The user id is also the key of
    // the credential lookup for the curl request below.
    session->setAccessToken(QStringLiteral("tok"), QStringLiteral("toksecret"), QStringLiteral("1"));
    session->setDelegate(&DropboxManager::sharedManager());
    // The controller is handed no session, so this one is installed as the shared one before the
    // first download.
    DBSession::setSharedSession(session);
    double oursMs = 0, curlMs = 0;
    for (auto _ : state) {
        double ms = 0;
        const bool ok = timeDownload(
            [](CloudDownloadController &c, EndWaiter *w) {
                return c.downloadAtPath(CloudDownloadController::downloadPathFor(QStringLiteral("big.bin")), w,
                                        QStringLiteral("/big.bin"));
            },
            ms);
        if (!ok) {
            state.SkipWithError("download failed");
            return;
        }
        // Manual time is in seconds and covers the controller's transfer alone; the curl run later
        // in the same iteration stays out of it.
        state.SetIterationTime(ms / 1000.0);
        oursMs += ms;
        // curl on the same file, with a freshly signed URL (the fake refuses a reused nonce).
        const auto store = session->credentialStoreForUserId(QStringLiteral("1"));
        MPOAuthURLRequest request(QUrl(QStringLiteral("https://%1/1/files/dropbox/big.bin").arg(content)),
                                  store->oauthParameters());
        const URLRequest signedRequest = request.urlRequestSignedWithSecret(store->signingKey(), store->signatureMethod());
        curlMs += timeCurl(ca, dir.filePath(QStringLiteral("curl.bin")), signedRequest.url.toString(QUrl::FullyEncoded));
    }
    // A mean per iteration, while the ratio divides the two totals. Five downloads taking 1500 ms
    // beside 1000 ms for curl give curl_ms 200 and a ratio of 1.5; below 1 the controller is the
    // faster.
    state.counters["curl_ms"] = curlMs / double(state.iterations());
    state.counters["ratio_to_curl"] = oursMs / curlMs;
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}
BENCHMARK(BM_CloudDropboxDownload100MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_CloudGoogleExport100MB(benchmark::State &state)
{
    QTemporaryDir dir;
    std::unique_ptr<test::GDataFake> fake;
    // An empty address means the fake did not start and the error is already set on state, so the
    // caller only has to return.
    const QString source = bench::startGDataFakeBytes(kSize, fake, state);
    if (source.isEmpty())
        return;
    const QString ca = fake->caFile();
    auto entry = GDataEntryBase::entry();
    entry->setTitleWithString(QStringLiteral("Export"));
    entry->setContent(GDataEntryContent::contentWithSourceURI(source, QStringLiteral("text/html")));
    double oursMs = 0, curlMs = 0;
    for (auto _ : state) {
        double ms = 0;
        const bool ok = timeDownload(
            [&](CloudDownloadController &c, EndWaiter *w) {
                return c.downloadAtPath(CloudDownloadController::downloadPathFor(QStringLiteral("Export"), QStringLiteral("pdf")),
                                        w, entry);
            },
            ms);
        if (!ok) {
            state.SkipWithError("export failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        oursMs += ms;
        // The source already has a query, so the format joins it with an ampersand:
        // /bytes?size=100000000&exportFormat=pdf.
        curlMs += timeCurl(ca, dir.filePath(QStringLiteral("curl.pdf")), source + QStringLiteral("&exportFormat=pdf"));
    }
    state.counters["curl_ms"] = curlMs / double(state.iterations());
    state.counters["ratio_to_curl"] = oursMs / curlMs;
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}
BENCHMARK(BM_CloudGoogleExport100MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
} // namespace tw
