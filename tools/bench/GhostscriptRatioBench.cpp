// Every landed raster encoder alone against its Ghostscript device on the
// A4 photo page. The two sides do not start from the same input: ours
// encodes a page already drawn in memory, Ghostscript images a raw RGB page
// read from a file (about twice the work of decoding the JPEG), so the rows
// are named for what they time, the encoder alone; WholeJob compares whole
// jobs on the same input. Counted the same way on both sides:
//   - ours: a fresh encoder prints three pages in-process (its first page
//     included), on every processor the benchmark may use ("ms_page",
//     "cpu_ms_page"; "ms_first_page" the first alone, which allocates the
//     encoder's buffers) and kept to one processor, so one lane
//     ("ms_page_1", "cpu_ms_page_1"); processor time is user + system of
//     every thread;
//   - Ghostscript: its marginal cost a page, a three-page run less a run of
//     no page ("gs_ms_page", "gs_cpu_ms_page"), so that its start-up counts
//     no more than ours does;
//   - "x_cpu": Ghostscript's marginal processor time a page over ours;
//     "passes": our time a page over one copy of the page's bitmap (a
//     memcpy of width x height x 4 bytes, timed over enough copies to hold
//     still on a busy machine).
// The label names pairs whose device does other work than our encoder.
// Each iteration runs all four, each one starting one further than the one
// before, after a round of warm-up; the counters are medians. The machine's
// other load shows in wall time more than in processor time: read the
// "cpu" counters first.
//
//   build/tools/bench/tidewren_bench --benchmark_filter=VsGhostscript
#include "engine/encoders/cpdl/PrinterCPDLPage.h"
#include "engine/encoders/escp/PrinterEscp.h"
#include "engine/encoders/escp2/PrinterEscp2.h"
#include "engine/encoders/escpage/PrinterEscpage.h"
#include "engine/encoders/escpage/PrinterEscpageColor.h"
#include "engine/encoders/escpr/EscprInternal.h"
#include "engine/encoders/escpr/PrinterEscpr.h"
#include "engine/encoders/lips/PrinterLips.h"
#include "engine/encoders/pcl/PrinterPCL.h"
#include "engine/encoders/pcl/PrinterPCLGray.h"
#include "engine/encoders/postscript/PrinterPostscript.h"
#include "engine/job/PrinterKind.h"

#include "EncoderBench.h"
#include "GhostscriptPairs.h"
#include "ProcessRun.h"

#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <sched.h>
#include <sys/resource.h>

using namespace tw;
using namespace tw::bench;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kOurPages = 3;
constexpr int kGhostscriptPages = 3;

double secondsOf(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// User and system time of every thread of the process so far.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <class Encoder> PagePrinter pagePrinter(int dpi, bool color)
{
    auto page = std::make_shared<PhotoPage>(dpi);
    auto sender = std::make_shared<CountingSender>();
    auto encoder = std::make_shared<Encoder>(sender.get());
    encoder->setResolution(dpi);
    encoder->setColor(color);
    return [page, sender, encoder] {
        const bool ok = encoder->printerSendImage(page.get(), page->callback()) == 0;
        return encoder->printerEndPage() == 0 && ok;
    };
}

// The ink-jet library runs a job a page, into the counting socket operations.
PagePrinter escprPagePrinter(int dpi, bool color)
{
    auto page = std::make_shared<PhotoPage>(dpi);
    auto sender = std::make_shared<Sender>();
    sender->setAddress(QStringLiteral("127.0.0.1"));
    sender->setPort(9100);
    auto encoder = std::make_shared<PrinterEscpr>(sender.get());
    escpr::state().port = countingEscprPort();
    encoder->setColor(color);
    encoder->setLayout(2);
    return [page, sender, encoder] {
        bool ok = encoder->printerBeginJob() == 0 && encoder->printerBeginPage() == 0;
        ok = ok && encoder->printerSendImage(page.get(), page->callback()) == 0;
        ok = ok && encoder->printerEndPage() == 0;
        return encoder->printerEndJob() == 0 && ok;
    };
}

} // namespace

namespace tw::bench {

// Made on first use: the whole-job benchmark registers from it too.
std::span<const GhostscriptPair> ghostscriptPairs()
{
    static const GhostscriptPair pairs[] = {
        // PostScript pages are placed at 300 dpi.
        {"PostScript colour vs ps2write", KindPostScript, true, 300,
         [](int d) { return pagePrinter<PrinterPostscript>(d, true); }, "ps2write", 300,
         "ps2write re-encodes the picture into a PostScript file"},
        {"PCL colour vs pxlcolor", KindPcl, true, 600, [](int d) { return pagePrinter<PrinterPCL>(d, true); }, "pxlcolor", 600,
         "pxlcolor sends the picture's own samples as one image, the same bytes at any resolution: "
         "it draws no page"},
        {"PCL colour vs cljet5c", KindPcl, true, 600, [](int d) { return pagePrinter<PrinterPCL>(d, true); }, "cljet5c", 600,
         nullptr},
        {"PCL grey vs ljet4", KindPcl, false, 600, [](int d) { return pagePrinter<PrinterPCLGray>(d, false); }, "ljet4", 600,
         "ljet4 packs its halftoned rows (TIFF PackBits), which ours sends unpacked"},
        {"LIPS colour vs lips4v", KindLips, true, 600, [](int d) { return pagePrinter<PrinterLipsColor>(d, true); }, "lips4v",
         600, "lips4v sends the picture as a compressed vector image, ours uncompressed RGB bands"},
        {"LIPS grey vs lips4", KindLips, false, 600, [](int d) { return pagePrinter<PrinterLips>(d, false); }, "lips4", 600,
         "lips4 halftones to 1 bit and compresses it, where ours sends 8-bit grey"},
        {"ESC/P-R colour vs stcolor", KindEscPR, true, 360, [](int d) { return escprPagePrinter(d, true); }, "stcolor", 360,
         "stcolor diffuses errors where ESC/P-R sends RGB runs"},
        {"ESC/P-R grey vs escp", KindEscPR, false, 360, [](int d) { return escprPagePrinter(d, false); }, "escp", 360,
         "escp diffuses errors where ESC/P-R sends grey runs"},
        {"ESC/P2 colour vs stcolor", KindEscP2, true, 360, [](int d) { return pagePrinter<PrinterEscp2>(d, true); }, "stcolor",
         720, "stcolor draws the page at 720 dpi, four times the pixels ours draws at 360"},
        {"ESC/P2 black vs escp", KindEscP2, false, 360, [](int d) { return pagePrinter<PrinterEscp2>(d, false); }, "escp", 720,
         "escp draws the page at 720 dpi, four times the pixels ours draws at 360"},
        {"ESC/P colour vs stcolor", KindEscP, true, 180, [](int d) { return pagePrinter<PrinterEscp>(d, true); }, "stcolor", 180,
         nullptr},
        {"ESC/P black vs lq850", KindEscP, false, 180, [](int d) { return pagePrinter<PrinterEscp>(d, false); }, "lq850", 180,
         nullptr},
        // The page printers' streams are 300 dpi.
        {"ESC/Page-Color vs lp8000c", KindEscPageColor, true, 300,
         [](int d) { return pagePrinter<PrinterEscpageColor>(d, true); }, "lp8000c", 300, nullptr},
        {"ESC/Page vs escpage", KindEscPage, false, 300, [](int d) { return pagePrinter<PrinterEscpage>(d, false); }, "escpage",
         300, "escpage halftones to 1 bit and compresses it, where ours sends 8-bit grey"},
        {"CPDL/Page colour", KindCpdlPage, true, 300, [](int d) { return pagePrinter<PrinterCPDLPage>(d, true); }, nullptr, 0,
         nullptr},
        {"CPDL/Page grey", KindCpdlPage, false, 300, [](int d) { return pagePrinter<PrinterCPDLPage>(d, false); }, nullptr, 0,
         nullptr},
    };
    return pairs;
}

} // namespace tw::bench

namespace {

// Seconds one memcpy of the photo page's bitmap takes: the best of five
// blocks of copies, each block long enough (50 ms) for the clock and the
// machine's other work to average out.
double passSeconds(int dpi)
{
    static std::map<int, double> known;
    if (const auto it = known.find(dpi); it != known.end())
        return it->second;
    const QImage &photo = a4Photo(dpi);
    const size_t bytes = size_t(photo.width()) * size_t(photo.height()) * 4;
    std::vector<uint8_t> copy(bytes, 1);
    const auto copies = [&](int n) {
        return secondsOf([&] {
            for (int i = 0; i < n; ++i) {
                std::memcpy(copy.data(), photo.constBits(), bytes);
                benchmark::ClobberMemory();
            }
        });
    };
    int n = 1;
    while (copies(n) < 0.05)
        n *= 2;
    double best = 1e9;
    for (int block = 0; block < 5; ++block)
        best = std::min(best, copies(n) / n);
    return known[dpi] = best;
}

// Runs the work with the calling thread (and the threads it starts) kept to
// one processor it may use, so that the encoders make one lane.
template <class Work> auto onOneProcessor(Work work)
{
    cpu_set_t allowed, one;
    sched_getaffinity(0, sizeof allowed, &allowed);
    CPU_ZERO(&one);
    const int cpu = sched_getcpu();
    CPU_SET(cpu >= 0 && CPU_ISSET(cpu, &allowed) ? cpu : 0, &one);
    sched_setaffinity(0, sizeof one, &one);
    auto result = work();
    sched_setaffinity(0, sizeof allowed, &allowed);
    return result;
}

struct PageCost {
    bool ok = false;
    double wall = 0, cpu = 0; // seconds a page
    double firstWall = 0; // seconds of the first page
};

// A fresh encoder's pages, the first included.
PageCost ourPages(const GhostscriptPair &pair)
{
    PageCost cost;
    const double cpuBefore = processorSeconds();
    const auto start = Clock::now();
    const PagePrinter print = pair.make(pair.dpi);
    cost.ok = print();
    cost.firstWall = std::chrono::duration<double>(Clock::now() - start).count();
    for (int page = 1; page < kOurPages && cost.ok; ++page)
        cost.ok = print();
    cost.wall = std::chrono::duration<double>(Clock::now() - start).count() / kOurPages;
    cost.cpu = (processorSeconds() - cpuBefore) / kOurPages;
    return cost;
}

void runPair(benchmark::State &state, const GhostscriptPair &pair)
{
    QTemporaryDir dir;
    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    const auto gsCommand = [&](int pages) {
        return QStringList{gs, QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                           QStringLiteral("-dNOSAFER")} +
            ghostscriptDeviceArgs(pair.device, pair.deviceDpi, QString(), ghostscriptPhotoInput(pair.dpi, pages, dir));
    };
    const bool withGs = pair.device && !gs.isEmpty();
    const QStringList gsPages = withGs ? gsCommand(kGhostscriptPages) : QStringList();
    const QStringList gsNone = withGs ? gsCommand(0) : QStringList();
    // The four measures of one round; each round starts one further, after
    // a round of warm-up that counts nothing, so that none always runs first
    // or right after the same other one.
    PageCost all, one;
    ProcessRun pages, none;
    const std::function<void()> measures[] = {
        [&] { all = ourPages(pair); },
        [&] { one = onOneProcessor([&] { return ourPages(pair); }); },
        [&] { pages = withGs ? runProcess(gsPages) : ProcessRun{.ok = true}; },
        [&] { none = withGs ? runProcess(gsNone) : ProcessRun{.ok = true}; },
    };
    const auto runRound = [&](size_t round) {
        for (size_t k = 0; k < std::size(measures); ++k)
            measures[(round + k) % std::size(measures)]();
    };
    runRound(0);
    std::vector<double> wall, cpu, first, wallOne, cpuOne, gsWall, gsCpu;
    size_t round = 0;
    for (auto _ : state) {
        runRound(round++);
        if (!all.ok || !one.ok) {
            state.SkipWithError("encoder failed");
            return;
        }
        wall.push_back(all.wall);
        cpu.push_back(all.cpu);
        first.push_back(all.firstWall);
        wallOne.push_back(one.wall);
        cpuOne.push_back(one.cpu);
        state.SetIterationTime(all.wall);
        if (!pages.ok || !none.ok) {
            state.SkipWithError("Ghostscript failed");
            return;
        }
        if (withGs) {
            gsWall.push_back((pages.wallSeconds - none.wallSeconds) / kGhostscriptPages);
            gsCpu.push_back((pages.cpuSeconds - none.cpuSeconds) / kGhostscriptPages);
        }
    }
    state.counters["ms_page"] = 1e3 * median(wall);
    state.counters["cpu_ms_page"] = 1e3 * median(cpu);
    state.counters["ms_first_page"] = 1e3 * median(first);
    state.counters["ms_page_1"] = 1e3 * median(wallOne);
    state.counters["cpu_ms_page_1"] = 1e3 * median(cpuOne);
    state.counters["passes"] = median(wall) / passSeconds(pair.dpi);
    if (withGs) {
        state.counters["gs_ms_page"] = 1e3 * median(gsWall);
        state.counters["gs_cpu_ms_page"] = 1e3 * median(gsCpu);
        state.counters["x_cpu"] = median(gsCpu) / median(cpu);
    }
    if (pair.differentWork)
        state.SetLabel(std::string("different work: ") + pair.differentWork);
}

const bool kRegistered = [] {
    for (const GhostscriptPair &pair : ghostscriptPairs())
        benchmark::RegisterBenchmark((std::string("VsGhostscript/") + pair.name + "/encoder alone").c_str(),
                                     [&pair](benchmark::State &state) { runPair(state, pair); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    return true;
}();

} // namespace
