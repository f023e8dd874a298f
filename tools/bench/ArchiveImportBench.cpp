// The archive import of 5,000 small files (made by python3's zipfile at
// bench time, in folders of a hundred) into the saved-file tree, as the
// browser does it once the folder is named: extraction, then addTo(). The
// counters are medians: "extract_ms", "import_ms" (addTo() to its answer)
// and "stall_ms", the longest gap between the ticks of a 1 ms timer on the
// main thread while the import runs (what a person feels as a frozen
// window). The settings writes the import makes are counted ("writes").
//
//   build/tools/bench/tidewren_bench --benchmark_filter=ArchiveImport
#include "ProcessRun.h"
#include "platform/core/AppHome.h"
#include "platform/core/UserDefaults.h"
#include "stores/WebFileManager.h"
#include "web/ArchiveImport.h"
#include "web/WebBookMarkManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sys/inotify.h>
#include <unistd.h>

using namespace tw;

namespace {

constexpr int kFiles = 5000;

QString archive()
{
    static const QString path = [] {
        const QString zip = AppHome::root() + QStringLiteral("/import-bench.zip");
        const bench::ProcessRun made =
            bench::runProcess({QStandardPaths::findExecutable(QStringLiteral("python3")), QStringLiteral("-c"),
                               QStringLiteral("import sys, zipfile\n"
                                              "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                              "    for i in range(int(sys.argv[2])):\n"
                                              "        z.writestr('f%02d/%04d.txt' % (i // 100, i), 'file %d\\n' % i * 20)\n"),
                               zip, QString::number(kFiles)});
        return made.ok ? zip : QString();
    }();
    return path;
}

// Runs the loop until done holds; the longest gap between the ticks of a 1 ms timer meanwhile.
double longestStallMs(const std::function<bool()> &done)
{
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longest = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    ticks.start(1);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return double(std::max(longest, sinceTick.elapsed()));
}

// The settings file's writes: each puts a new copy in its place.
int settingsWrites(int fd, const QByteArray &name)
{
    int n = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        for (char *p = buffer; p < buffer + got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            n += event->len && name == event->name;
            p += sizeof(inotify_event) + event->len;
        }
    }
    return n;
}

void BM_ArchiveImport(benchmark::State &state)
{
    const QString zip = archive();
    if (zip.isEmpty()) {
        state.SkipWithError("python3 could not make the archive");
        return;
    }
    const QFileInfo settings(UserDefaults::standard().path());
    QDir().mkpath(settings.path());
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(watch, QFile::encodeName(settings.path()).constData(), IN_MOVED_TO | IN_CREATE);
    std::vector<double> extractMs, importMs, stallMs;
    int writes = 0;
    for (auto _ : state) {
        ArchiveImport import(zip);
        QElapsedTimer timer;
        timer.start();
        std::optional<bool> hasFiles;
        import.extract([&](bool files) { hasFiles = files;
    });
    longestStallMs([&] { return hasFiles.has_value(); });
    extractMs.push_back(timer.nsecsElapsed() / 1e6);
    if (!hasFiles.value_or(false) || import.files().size() != kFiles) {
        state.SkipWithError("the archive did not extract whole");
        return;
    }
    const WebBookMarkList list = WebBookMarkManager::folderList(WebBookMarkTree::fileLists().root(), false, 0, nullptr);
    const WebBookMarkNodePtr folder = WebBookMarkManager::addBookMark2(QStringLiteral("bench"), WebBookMarkObject::emptyFolder(),
                                                                       *list.at(0).object, kWebBookMarkFolder);
    settingsWrites(watch, QFile::encodeName(settings.fileName()));
    timer.restart();
    std::optional<QString> shown;
        import.addTo(folder, [](qint64, qint64) {}, [&](const QString &path) { shown = path;
});
stallMs.push_back(longestStallMs([&] { return shown.has_value(); }));
importMs.push_back(timer.nsecsElapsed() / 1e6);
state.SetIterationTime(timer.nsecsElapsed() / 1e9);
writes = settingsWrites(watch, QFile::encodeName(settings.fileName()));
// The next iteration starts from an empty store.
WebBookMarkTree::fileLists().root()->pop_back();
QDir(WebFileManager::saveDir()).removeRecursively();
} // namespace
::close(watch);
state.counters["extract_ms"] = bench::median(extractMs);
state.counters["import_ms"] = bench::median(importMs);
state.counters["stall_ms"] = bench::median(stallMs);
state.counters["writes"] = writes;
}

} // namespace

BENCHMARK(BM_ArchiveImport)->Name("ArchiveImport")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
