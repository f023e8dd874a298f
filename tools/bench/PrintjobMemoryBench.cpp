// Peak memory of tools/printjob printing one photo file and twenty distinct
// ones (12-megapixel JPEGs) through the PCL colour encoder into a file: a
// job decodes one page's picture at a time, so twenty files should cost
// about what one does. The counters are the child's peak resident size.
#include "BenchPhoto.h"
#include "ProcessRun.h"

#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QStringList &photoFiles(const QTemporaryDir &dir)
{
    static QStringList files;
    if (files.isEmpty()) {
        for (int i = 0; i < 20; ++i) {
            // Distinct pictures: each a slightly different size, so that no two files are the same.
            const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
            tw::bench::photoLikeImage(4000 + 8 * i, 3000).save(path, "JPEG", 90);
            files << path;
        }
    }
    return files;
}

void BM_PrintjobPeakMemory(benchmark::State &state)
{
    static QTemporaryDir dir;
    const QStringList &all = photoFiles(dir);
    const QStringList files = all.mid(0, int(state.range(0)));
    const QStringList args =
        QStringList{"--output", dir.filePath("out.pcl"), "--kind", "8", "--color", "--resolution", "300"} + files;
    double peak = 0;
    for (auto _ : state) {
        const tw::bench::ProcessRun run = tw::bench::runProcess(QStringList{PRINTJOB_BINARY} + args);
        peak = run.peakMegabytes;
        if (!run.ok) {
            state.SkipWithError("printjob failed");
            return;
        }
    }
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_PrintjobPeakMemory)->Arg(1)->Arg(20)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
