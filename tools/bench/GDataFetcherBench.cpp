// The document export path: a 100 MB download from the fake provider on
// loopback by a fetcher writing to a file, beside curl -o on the same URL.
// Reports curl's time and the ratio.
#include "CloudFakes.h"
#include "gdata/GTMHTTPFetcher.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace tw {
namespace {

// Times repeated downloads of one 100 MB body through the fetcher, each followed by a curl
// download of the same URL, so both sides meet similar machine load. Only the fetcher's time is
// handed to the benchmark as manual time; curl's is summed separately for the counters.
void BM_GDataExport100MB(benchmark::State &state)
{
    QTemporaryDir dir;
    const qint64 size = 100LL * 1000 * 1000;
    std::unique_ptr<test::GDataFake> fake;
    const QUrl url(bench::startGDataFakeBytes(size, fake, state));
    if (url.isEmpty())
        return;
    const QString ca = fake->caFile();
    const QString destination = dir.filePath(QStringLiteral("export.pdf"));
    double oursMs = 0, curlMs = 0;
    for (auto _ : state) {
        auto fetcher = GTMHTTPFetcher::fetcherWithURL(url);
        fetcher->setDownloadPath(destination);
        bool done = false;
        std::optional<Error> failure;
        QElapsedTimer timer;
        timer.start();
        // The handler writes to this iteration's locals by reference, so the wait below must
        // finish before they go out of scope.
        fetcher->beginFetchWithCompletionHandler([&](const QByteArray &, const std::optional<Error> &error) {
            done = true;
            failure = error;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Nanoseconds become milliseconds for the sums, then seconds for the benchmark: 2.5e9 ns
        // gives 2500 ms and 2.5 s.
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        oursMs += ms;
        // A fetch that ends without an error must still have delivered all 100,000,000 bytes.
        if (failure || fetcher->downloadedLength() != quint64(size)) {
            state.SkipWithError("export failed");
            return;
        }
        QElapsedTimer curlTimer;
        curlTimer.start();
        test::run(QStringLiteral("curl"),
                  {QStringLiteral("-s"), QStringLiteral("--cacert"), ca, QStringLiteral("-o"),
                   dir.filePath(QStringLiteral("curl.pdf")), url.toString()});
        curlMs += double(curlTimer.nsecsElapsed()) / 1e6;
    }
    state.counters["curl_ms"] = curlMs / double(state.iterations());
    // Both sums cover the same iterations, so 5000 ms over 4000 ms gives 1.25; below 1 the fetcher
    // is faster.
    state.counters["ratio_to_curl"] = oursMs / curlMs;
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_GDataExport100MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
} // namespace tw
