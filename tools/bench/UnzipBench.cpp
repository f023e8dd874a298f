// The ZIP reader against Info-ZIP unzip on one archive made by zip at bench
// time (about 100 MB: a large deflated text, a large stored file of random
// bytes and 2,000 small text files in 20 folders), both writing to the same
// file system. Each iteration extracts once with unzipAddFile() and once
// with `unzip -qq -o -d`, interleaved; the counters are medians of wall
// time ("ms", "unzip_ms") and "x_unzip", ours over unzip's (under 2 is the
// mark). Removing the extracted files is not timed.
//
//   build/tools/bench/tidewren_bench --benchmark_filter=Unzip
#include "ProcessRun.h"
#include "platform/core/AppHome.h"
#include "web/ZipReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

using namespace tw;

namespace {

// Where the archive and unzip's copy go: the application home, whose tmp/
// takes our extraction, so both write to the same file system.
QString benchFile(const QString &name) { return AppHome::root() + u'/' + name; }

// Text of words drawn from a fixed vocabulary: it deflates about as well as
// prose does.
QByteArray words(qsizetype size, quint32 seed)
{
    QList<QByteArray> vocabulary;
    quint32 s = 7;
    for (int w = 0; w < 4000; ++w) {
        QByteArray word;
        for (int len = 2 + int((s = s * 1103515245 + 12345) >> 16) % 9; len > 0; --len)
            word.append(char('a' + ((s = s * 1103515245 + 12345) >> 16) % 26));
        vocabulary.append(word);
    }
    QByteArray text;
    text.reserve(size + 16);
    while (text.size() < size) {
        seed = seed * 1664525 + 1013904223;
        text.append(vocabulary[int(seed >> 8) % vocabulary.size()]);
        text.append(seed % 13 == 0 ? '\n' : ' ');
    }
    text.truncate(size);
    return text;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint64 s = 88172645463325252ULL;
    for (qsizetype i = 0; i < size; ++i) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        bytes[i] = char(s >> 24);
    }
    return bytes;
}

// A program by its name on the PATH (runProcess takes a path).
QString program(const char *name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

void write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

// The archive, made once; empty when zip failed.
QString archive()
{
    static const QString path = [] {
        const QString tree = benchFile(QStringLiteral("tree"));
        write(tree + QStringLiteral("/large.txt"), words(100 << 20, 1));
        write(tree + QStringLiteral("/large.bin"), randomBytes(50 << 20));
        for (int i = 0; i < 2000; ++i)
            write(QStringLiteral("%1/folder%2/small%3.txt").arg(tree).arg(i % 20).arg(i), words(1000 + i % 4000, quint32(i)));
        const QString zipPath = benchFile(QStringLiteral("bench.zip"));
        // -n .bin: the random file is stored, the rest deflated.
        const bench::ProcessRun zip = bench::runProcess(
            {program("sh"), QStringLiteral("-c"), QStringLiteral("cd '%1' && zip -q -r -X -n .bin '%2' .").arg(tree, zipPath)});
        QDir(tree).removeRecursively();
        if (!zip.ok)
            qWarning("zip ended with %d", zip.exitStatus);
        return zip.ok ? zipPath : QString();
    }();
    return path;
}

void BM_Unzip(benchmark::State &state)
{
    const QString zip = archive();
    if (zip.isEmpty()) {
        state.SkipWithError("zip could not make the archive");
        return;
    }
    state.SetLabel(QStringLiteral("%1 MB archive").arg(QFileInfo(zip).size() >> 20).toStdString());
    const QString unzipFolder = benchFile(QStringLiteral("unzipped"));
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<UnzipResult> result = unzipAddFile(zip);
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        ours.push_back(seconds);
        if (!result || result->files.size() != 2002 || !result->skipped.isEmpty()) {
            state.SkipWithError("the archive did not extract whole");
            return;
        }
        const bench::ProcessRun unzip = bench::runProcess(
            {program("unzip"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("-d"), unzipFolder, zip});
        if (!unzip.ok) {
            state.SkipWithError("unzip failed");
            return;
        }
        theirs.push_back(unzip.wallSeconds);
        removeUnzipFiles(*result);
        QDir(unzipFolder).removeRecursively();
    }
    state.counters["ms"] = 1e3 * bench::median(ours);
    state.counters["unzip_ms"] = 1e3 * bench::median(theirs);
    state.counters["x_unzip"] = bench::median(ours) / bench::median(theirs);
}

} // namespace

BENCHMARK(BM_Unzip)->Name("Unzip")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
