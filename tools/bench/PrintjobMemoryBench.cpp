// Peak memory of tools/printjob printing one photo file and twenty distinct
// ones (12-megapixel JPEGs) through the PCL colour encoder into a file: a
// job decodes one page's picture at a time, so twenty files should cost
// about what one does. The counters are the child's peak resident size.
#include "BenchPhoto.h"

#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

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

// Runs printjob with args; answers its peak resident size in megabytes, or
// -1 when it did not exit with 0.
double peakMegabytes(const QStringList &args)
{
    std::vector<std::string> strings{PRINTJOB_BINARY};
    for (const QString &a : args)
        strings.push_back(a.toStdString());
    std::vector<char *> argv;
    for (std::string &s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_PrintjobPeakMemory(benchmark::State &state)
{
    static QTemporaryDir dir;
    const QStringList &all = photoFiles(dir);
    const QStringList files = all.mid(0, int(state.range(0)));
    const QStringList args = QStringList{"--output", dir.filePath("out.pcl"), "--kind", "8", "--color",
                                         "--resolution", "300"} + files;
    double peak = 0;
    for (auto _ : state) {
        peak = peakMegabytes(args);
        if (peak < 0) {
            state.SkipWithError("printjob failed");
            return;
        }
    }
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_PrintjobPeakMemory)->Arg(1)->Arg(20)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
