// Every landed raster encoder against its Ghostscript device, interleaved in
// one run: each iteration copies the page's bitmap once (memcpy of width x
// height x 4 bytes, the "pass"), encodes the A4 photo page in-process, and
// runs Ghostscript's whole process on the same photo for one page. The
// benchmark's time is ours; the counters give the fastest iteration's
// times, how many times faster ours is ("x_gs"), our cost in passes over
// the page, and the processor time (user + system, every thread of the
// process: ours, Qt's and the band loop's workers) our fastest page took.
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

#include "EncoderBench.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/resource.h>

using namespace tw;
using namespace tw::bench;

namespace {

using Clock = std::chrono::steady_clock;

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

// Prints one page of the photo at `dpi`; answers false when the encoder failed.
using PagePrinter = std::function<bool()>;

template <class Encoder>
PagePrinter pagePrinter(int dpi, bool color)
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

struct Contender {
    const char *name;
    int dpi;                 // of the drawn page
    std::function<PagePrinter(int dpi)> make;
    const char *device;      // null: Ghostscript has none for this language
    int deviceDpi;
};

void runContender(benchmark::State &state, const Contender &c)
{
    const PagePrinter print = c.make(c.dpi);
    const QImage &photo = a4Photo(c.dpi);
    const size_t pageBytes = size_t(photo.width()) * size_t(photo.height()) * 4;
    std::vector<uint8_t> copy(pageBytes, 1);
    QTemporaryDir dir;
    const QStringList gs = c.device ? ghostscriptDeviceArgs(c.device, c.deviceDpi, QString(),
                                                            ghostscriptPhotoInput(c.dpi, 1, dir))
                                    : QStringList();
    // The fastest of the iterations of each: the machine may be shared, and
    // other work only ever adds time.
    double ours = 1e9, theirs = 1e9, pass = 1e9, processor = 0;
    for (auto _ : state) {
        pass = std::min(pass, secondsOf([&] {
                            std::memcpy(copy.data(), photo.constBits(), pageBytes);
                            benchmark::DoNotOptimize(copy.data());
                        }));
        bool ok = true;
        const double processorBefore = processorSeconds();
        const double t = secondsOf([&] { ok = print(); });
        if (t < ours)
            processor = processorSeconds() - processorBefore;
        ours = std::min(ours, t);
        state.SetIterationTime(t);
        if (!ok) {
            state.SkipWithError("encoder failed");
            return;
        }
        if (!gs.isEmpty()) {
            QString error;
            theirs = std::min(theirs, secondsOf([&] { error = ghostscriptOnce(gs); }));
            if (!error.isEmpty()) {
                state.SkipWithError(error.toLocal8Bit().constData());
                return;
            }
        }
    }
    state.counters["ours_ms"] = 1e3 * ours;
    state.counters["cpu_ms"] = 1e3 * processor;
    state.counters["pass_ms"] = 1e3 * pass;
    state.counters["passes"] = ours / pass;
    if (!gs.isEmpty()) {
        state.counters["gs_ms"] = 1e3 * theirs;
        state.counters["x_gs"] = theirs / ours;
    }
}

const Contender kContenders[] = {
    {"PostScript colour vs ps2write", 600, [](int d) { return pagePrinter<PrinterPostscript>(d, true); }, "ps2write", 600},
    {"PCL colour vs pxlcolor", 600, [](int d) { return pagePrinter<PrinterPCL>(d, true); }, "pxlcolor", 600},
    {"PCL colour vs cljet5c", 600, [](int d) { return pagePrinter<PrinterPCL>(d, true); }, "cljet5c", 600},
    {"PCL grey vs ljet4", 600, [](int d) { return pagePrinter<PrinterPCLGray>(d, false); }, "ljet4", 600},
    {"LIPS colour vs lips4v", 600, [](int d) { return pagePrinter<PrinterLipsColor>(d, true); }, "lips4v", 600},
    {"LIPS grey vs lips4", 600, [](int d) { return pagePrinter<PrinterLips>(d, false); }, "lips4", 600},
    {"ESC/P-R colour vs stcolor", 360, [](int d) { return escprPagePrinter(d, true); }, "stcolor", 360},
    {"ESC/P-R grey vs escp", 360, [](int d) { return escprPagePrinter(d, false); }, "escp", 360},
    {"ESC/P2 colour vs stcolor", 360, [](int d) { return pagePrinter<PrinterEscp2>(d, true); }, "stcolor", 720},
    {"ESC/P2 black vs escp", 360, [](int d) { return pagePrinter<PrinterEscp2>(d, false); }, "escp", 720},
    {"ESC/P colour vs stcolor", 180, [](int d) { return pagePrinter<PrinterEscp>(d, true); }, "stcolor", 180},
    {"ESC/P black vs lq850", 180, [](int d) { return pagePrinter<PrinterEscp>(d, false); }, "lq850", 180},
    // The page printers' streams are 300 dpi.
    {"ESC/Page-Color vs lp8000c", 300, [](int d) { return pagePrinter<PrinterEscpageColor>(d, true); }, "lp8000c", 300},
    {"ESC/Page vs escpage", 300, [](int d) { return pagePrinter<PrinterEscpage>(d, false); }, "escpage", 300},
    {"CPDL/Page colour", 300, [](int d) { return pagePrinter<PrinterCPDLPage>(d, true); }, nullptr, 0},
    {"CPDL/Page grey", 300, [](int d) { return pagePrinter<PrinterCPDLPage>(d, false); }, nullptr, 0},
};

const bool kRegistered = [] {
    for (const Contender &c : kContenders)
        benchmark::RegisterBenchmark((std::string("VsGhostscript/") + c.name).c_str(),
                                     [&c](benchmark::State &state) { runContender(state, c); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    return true;
}();

} // namespace
