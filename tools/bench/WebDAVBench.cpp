// The WebDAV client beside curl against lighttpd on loopback
// (tests/peers/lighttpd.sh --webdav over tests/peers/dav-fixture.sh): a
// listing of the 10,000-entry folder (request, parse, nodes, sort) beside
// `curl -X PROPFIND -H 'Depth: 1'` of it, and a 100 MiB download beside
// `curl -o`. Each reports curl's time and the ratio.
#include "support/TestSupport.h"
#include "webdav/DAVAccessController.h"
#include "webdav/DAVDownloadController.h"
#include "webdav/DAVNodeInfo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace tw {
namespace {

// lighttpd serving a fixture tree made with options.
struct DAVServer {
    explicit DAVServer(const QStringList &options)
    {
        const QString root = dir.filePath(QStringLiteral("tree"));
        const int rc = test::run(QStringLiteral("bash"),
                                 QStringList{test::sourceDir() + QStringLiteral("/tests/peers/dav-fixture.sh"), root} + options,
                                 nullptr, 600000);
        // When the fixture script fails, peer stays null and started() answers false, so one check
        // covers both the tree and the server.
        if (rc == 0)
            peer = std::make_unique<test::Peer>(QStringLiteral("lighttpd.sh"), QStringList{root, QStringLiteral("--webdav")});
    }
    bool started() const { return peer && peer->started(); }
    // Dereferences peer, so call it only after started() has returned true.
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(peer->value(QStringLiteral("HTTP_PORT")), path);
    }

    // Declared before peer, so it is destroyed after it: the peer object is gone before the folder
    // it serves is removed.
    QTemporaryDir dir;
    std::unique_ptr<test::Peer> peer;
};

// Wall time in milliseconds of a whole curl process, its start and exit included; -s keeps the
// progress meter quiet.
double curlMs(const QStringList &arguments)
{
    QElapsedTimer timer;
    timer.start();
    test::run(QStringLiteral("curl"), QStringList{QStringLiteral("-s")} + arguments);
    return double(timer.nsecsElapsed()) / 1e6;
}

// The folder's nodes as the folder list builds them, sorted.
size_t buildNodes(const QString &folderURL, const DAVListing &listing)
{
    auto folder = DAVNodeInfo::davNodeInfoWith(nullptr, folderURL, folderURL, QStringLiteral("httpd/unix-directory"));
    folder->setIsDirectory(true);
    const QUrl folderUrl(folderURL);
    for (const DAVRecord &record : listing.records) {
        // A Depth 1 answer also describes the folder itself. Without this skip the folder would
        // appear as its own child and the count would be one too high.
        if (DAVAccessController::isSelfEntry(record, folderUrl))
            continue;
        auto node = DAVNodeInfo::davNodeInfoWith(folder, folderURL, record.filePath, record.contentType);
        node->setIsDirectory(record.isCollection);
        node->setContentLength(record.contentLength);
        folder->addChild(node);
    }
    folder->sortSubNods();
    return folder->subNodes().size();
}

void BM_WebDAVListing10000(benchmark::State &state)
{
    DAVServer server({});
    if (!server.started()) {
        state.SkipWithError("lighttpd with WebDAV did not start");
        return;
    }
    const QString url = server.url(QStringLiteral("/big/"));
    DAVAccessController controller;
    double oursMs = 0, curl = 0, listed = 0;
    size_t nodes = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        DAVListing listing;
        // The callback writes to this iteration's locals by reference, so the loop below must see
        // done before they go out of scope.
        controller.directoryContentsAtPath(url, [&](const DAVListing &answer) {
            listing = answer;
            done = true;
        });
        // Runs the event loop on this thread until the answer is in, sleeping between events
        // instead of spinning.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!listing.ok()) {
            state.SkipWithError("listing failed");
            return;
        }
        // The timer is read here and again after the nodes are built, without a restart. If the
        // listing takes 80 ms and the nodes 20, listed grows by 80 and oursMs by 100.
        listed += double(timer.nsecsElapsed()) / 1e6;
        nodes = buildNodes(url, listing);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // Manual time is given in seconds. It is taken before curl runs, so curl's share stays out
        // of the reported time.
        state.SetIterationTime(ms / 1000.0);
        oursMs += ms;
        curl += curlMs({QStringLiteral("-X"), QStringLiteral("PROPFIND"), QStringLiteral("-H"), QStringLiteral("Depth: 1"),
                        QStringLiteral("-o"), QStringLiteral("/dev/null"), url});
    }
    state.counters["nodes"] = double(nodes);
    state.counters["listed_ms"] = listed / double(state.iterations());
    state.counters["curl_ms"] = curl / double(state.iterations());
    // A ratio of sums over the same iterations, so no division by their count is needed: 1200 ms
    // against 800 ms gives 1.5. It includes node building, which curl does not do.
    state.counters["ratio_to_curl"] = oursMs / curl;
}
BENCHMARK(BM_WebDAVListing10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Records how a download ended. Both callbacks set done, so the waiting loop ends on failure too,
// and ok tells the two apart.
struct Finished : QObject, QMDownloadControllerBaseDelegate {
    bool done = false;
    bool ok = false;
    void downloadControllerDonwloadDidFinish(QMDownloadControllerBase &, const QString &) override { done = ok = true; }
    void downloadControllerDownloadFaildWithError(QMDownloadControllerBase &, const Error &) override { done = true; }
};

void BM_WebDAVDownload100MB(benchmark::State &state)
{
    DAVServer server({QStringLiteral("--no-big"), QStringLiteral("--large"), QStringLiteral("100")});
    if (!server.started()) {
        state.SkipWithError("lighttpd with WebDAV did not start");
        return;
    }
    const QString url = server.url(QStringLiteral("/large.bin"));
    // Placed beside the served tree, not in it; each run writes to the same path, and the file
    // goes away with the server's temporary folder.
    const QString curlOut = server.dir.filePath(QStringLiteral("curl.bin"));
    double oursMs = 0, curl = 0;
    for (auto _ : state) {
        DAVDownloadController controller;
        // Made anew for each iteration, so done and ok start out false again.
        Finished finished;
        // Delegate and node are set before the start, so the end of the download has somewhere to
        // be reported.
        controller.setDelegate(&finished);
        controller.setNodeInfo(DAVNodeInfo::davNodeInfoWith(nullptr, url, url, QString()));
        QElapsedTimer timer;
        timer.start();
        controller.downloadStart();
        while (!finished.done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // A failed download leaves before its time is added, so it cannot enter the sums.
        if (!finished.ok) {
            state.SkipWithError("download failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        oursMs += ms;
        curl += curlMs({QStringLiteral("-o"), curlOut, url});
    }
    state.counters["curl_ms"] = curl / double(state.iterations());
    state.counters["ratio_to_curl"] = oursMs / curl;
    // Lets the library report a transfer rate over the manual time, which covers our downloads
    // alone; five iterations count as 524,288,000 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * 100 * 1024 * 1024);
}
BENCHMARK(BM_WebDAVDownload100MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
} // namespace tw
