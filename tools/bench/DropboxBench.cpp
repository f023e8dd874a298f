// The Dropbox client's hot paths beside independent tools on the same bytes:
// a 10,000-entry folder listing read into records (beside Python's
// json.loads) and a 100 MB download from the fake service on loopback
// (beside curl). Each reports the other tool's time and the ratio.
#include "platform/json/DBJson.h"
#include "dropbox/DBMetadata.h"
#include "dropbox/DBRestClient.h"
#include "CloudFakes.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace tw {
namespace {

// Builds the header with its contents array left open, appends the entries and closes both at the
// end. Zero entries still give valid JSON with an empty array.
QByteArray listing(int entries)
{
    QByteArray json = R"({"hash": "0123456789abcdef", "thumb_exists": false, "bytes": 0, "path": "/Photos", "is_dir": true,
 "icon": "folder", "root": "dropbox", "size": "0 bytes", "revision": 1, "rev": "1", "contents": [)";
    for (int i = 0; i < entries; ++i) {
        if (i)
            json += ", ";
        json +=
            QStringLiteral(
                R"({"revision": %1, "rev": "%2", "thumb_exists": true, "bytes": %3, "modified": "Sat, 21 Aug 2010 22:31:20 +0000", "path": "/Photos/IMG_%1 caf\u00e9.jpg", "is_dir": false, "icon": "page_white_picture", "root": "dropbox", "mime_type": "image/jpeg", "size": "%4 KB"})")
                .arg(i)
                .arg(i * 7919, 0, 16)
                .arg(100000 + i * 13)
                .arg(98 + i % 50)
                .toUtf8();
    }
    return json + "]}";
}

// The best of several runs of Python's json.loads over the file, in milliseconds.
double pythonLoadsMs(const QString &path)
{
    QByteArray out;
    // The lambda's argument takes the start time and the tuple is evaluated left to right, so the
    // difference covers json.loads alone, without interpreter start or file reading.
    const QString script =
        QStringLiteral("import json,sys,time\n"
                       "d=open(sys.argv[1],'rb').read()\n"
                       "best=min((lambda t:(json.loads(d),time.perf_counter()-t)[1])(time.perf_counter()) for _ in range(20))\n"
                       "print(best*1000)\n");
    // Zero stands for no measurement; the caller then reports a ratio of 0 instead of dividing by
    // it.
    if (test::run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path}, &out) != 0)
        return 0;
    return out.trimmed().toDouble();
}

// Times parsing and the building of the records together, while Python's figure covers parsing
// only.
void BM_DropboxListing10000IntoMetadata(benchmark::State &state)
{
    const QByteArray json = listing(10000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("listing.json"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(json);
    // Closing flushes the bytes to disk before Python opens the same path.
    f.close();
    size_t children = 0;
    QElapsedTimer timer;
    // A separate clock, because the mean is needed inside this function to form the ratio. It
    // starts after the listing is built and written, so neither is counted.
    timer.start();
    for (auto _ : state) {
        const std::optional<JsonValue> value = JSONValue(json);
        const DBMetadata metadata(value->toObject());
        children = metadata.contents()->size();
        benchmark::DoNotOptimize(children);
    }
    // This is a mean over all iterations, whereas Python reports its best of 20. The clock is read
    // before Python runs, so that run is not included.
    const double oursMs = double(timer.nsecsElapsed()) / 1e6 / double(state.iterations());
    const double python = pythonLoadsMs(path);
    state.counters["entries"] = double(children);
    state.counters["python_json_loads_ms"] = python;
    state.counters["ratio_to_python"] = python > 0 ? oursMs / python : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * json.size());
}
// The library may call the function several times with growing iteration counts to reach two
// seconds, and each call also repeats the setup and the Python run.
BENCHMARK(BM_DropboxListing10000IntoMetadata)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Records how a load ended: success sets both flags, failure only done, so the wait loop finishes
// in either case.
class DownloadWaiter : public DBRestClientDelegate {
public:
    bool done = false;
    bool ok = false;
    void restClientLoadedFile(DBRestClient *, const QString &) override { done = ok = true; }
    void restClientLoadFileFailedWithError(DBRestClient *, const Error &) override { done = true; }
};

// Drives the REST client directly, with no download controller in between. One client serves all
// iterations, while each iteration has its own waiter.
void BM_DropboxDownload100MB(benchmark::State &state)
{
    QTemporaryDir dir;
    const qint64 size = 100LL * 1000 * 1000;
    const auto fake = bench::startDropboxFake(dir, size, state);
    if (!fake)
        return;
    const QString content = QStringLiteral("127.0.0.1:") + fake->lines()[1];
    const QString ca = test::testCertificateAuthority(QStringLiteral("ca.pem"));
    auto session = std::make_shared<DBSession>(bench::kDropboxKey, bench::kDropboxSecret, QStringLiteral("dropbox"));
    session->setAccessToken(QStringLiteral("tok"), QStringLiteral("toksecret"), QStringLiteral("1"));
    auto client = DBRestClient::create(session);
    const QString destination = dir.filePath(QStringLiteral("out.bin"));
    double oursMs = 0, curlMs = 0;
    for (auto _ : state) {
        DownloadWaiter waiter;
        // The new waiter starts with both flags false and must be the delegate before loadFile, or
        // the end of the transfer would not reach the loop below.
        client->setDelegate(&waiter);
        QElapsedTimer timer;
        timer.start();
        client->loadFile(QStringLiteral("/big.bin"), destination);
        while (!waiter.done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // Only this time reaches the benchmark's own figures; the request signing and the curl run
        // that follow are outside it.
        state.SetIterationTime(ms / 1000.0);
        oursMs += ms;
        if (!waiter.ok) {
            state.SkipWithError("download failed");
            return;
        }
        // curl on the same file, with a freshly signed URL (the fake refuses a reused nonce).
        const auto store = session->credentialStoreForUserId(QStringLiteral("1"));
        MPOAuthURLRequest request(QUrl(QStringLiteral("https://%1/1/files/dropbox/big.bin").arg(content)),
                                  store->oauthParameters());
        const URLRequest signedRequest = request.urlRequestSignedWithSecret(store->signingKey(), store->signatureMethod());
        QElapsedTimer curlTimer;
        curlTimer.start();
        // The fake's certificate comes from the test authority, so curl needs that authority's
        // file to accept the connection. The URL is fully encoded to keep the signature's escapes
        // intact.
        test::run(QStringLiteral("curl"),
                  {QStringLiteral("-s"), QStringLiteral("--cacert"), ca, QStringLiteral("-o"),
                   dir.filePath(QStringLiteral("curl.bin")), signedRequest.url.toString(QUrl::FullyEncoded)});
        curlMs += double(curlTimer.nsecsElapsed()) / 1e6;
    }
    state.counters["curl_ms"] = curlMs / double(state.iterations());
    state.counters["ratio_to_curl"] = oursMs / curlMs;
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
// The count is fixed at five, so one run makes ten transfers of 100 MB, half by the client and
// half by curl.
BENCHMARK(BM_DropboxDownload100MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
} // namespace tw
