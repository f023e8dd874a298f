// Pages per second of the ESC/Page-S encoder on the A4 photo page at 300 dpi
// (the job resolution of kind 11), beside a band-copy floor (the same page
// drawn into the same 64-row bands, each copied into the counting transport
// and nothing else), the split of one page's work between smoothing, colour
// conversion and plane coding, and Ghostscript's lp8000c for context.
#include "engine/encoders/escpages/ColorEngine.h"
#include "engine/encoders/escpages/PlaneCoder.h"
#include "engine/encoders/escpages/PrinterEscpageS.h"
#include "engine/raster/RasterBandPrinter.h"

#include "EncoderBench.h"

#include <cstring>
#include <vector>

using namespace tw;
using namespace tw::escpages;
using bench::encodePhotoPages;
using bench::ghostscriptPhotoPages;

namespace {

constexpr const char *kModel = "EPSON LP-V500"; // A4 portrait in 64-row bands

void BM_PrinterEscpageS(benchmark::State &state)
{
    // The setup callback names the model before it begins the job, so the job starts with that
    // model already in place.
    encodePhotoPages<PrinterEscpageS>(state, true, [](PrinterEscpageS &p) {
        p.setModelName(QString::fromLatin1(kModel));
        p.printerBeginJob();
    });
}
void BM_PrinterEscpageSGrey(benchmark::State &state)
{
    encodePhotoPages<PrinterEscpageS>(state, false, [](PrinterEscpageS &p) {
        p.setModelName(QString::fromLatin1(kModel));
        p.printerBeginJob();
    });
}
void BM_EscpagesBandCopyFloor(benchmark::State &state)
{
    encodePhotoPages<bench::BandCopyFloor>(
        state, true, [](bench::BandCopyFloor &floor) { floor.setBands(64, PixelFormat::ARGBPremultiplied32); });
}

BENCHMARK(BM_PrinterEscpageS)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterEscpageSGrey)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EscpagesBandCopyFloor)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// The photo page as the engine's 64-row bands (attribute, R, G, B), its
// width rounded up to 8.
struct PhotoBands {
    // The pixels lie in one block, four bytes each and row after row, so the bands follow one
    // another without gaps and can be filled by page row and read by band.
    int width = 0, bands = 0;
    std::vector<uint8_t> pixels;
    explicit PhotoBands(int dpi)
    {
        const QImage &photo = bench::a4Photo(dpi);
        // Both sizes round up: 2481 pixels become 2488, and 3508 rows need (3508 + 63) / 64 = 55
        // bands, which hold 3520 rows.
        width = (photo.width() + 7) / 8 * 8;
        bands = (photo.height() + 63) / 64;
        // The fill of 255 is what remains in the padding, the columns right of the photo and the
        // rows below it: white with attribute 255, where the photo's own pixels get attribute 0.
        pixels.assign(4 * size_t(width) * 64 * size_t(bands), 255);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x) {
                const QRgb c = photo.pixel(x, y);
                uint8_t *p = &pixels[4 * (size_t(y) * size_t(width) + size_t(x))];
                p[0] = 0;
                p[1] = uint8_t(qRed(c));
                p[2] = uint8_t(qGreen(c));
                p[3] = uint8_t(qBlue(c));
            }
    }
    // At a width of 2480 a band takes 4 * 2480 * 64 = 634880 bytes, so band 2 starts at byte
    // 1269760, which is row 128. k must be below bands.
    uint8_t *band(int k) { return pixels.data() + 4 * size_t(width) * 64 * size_t(k); }
};

// Whoever calls this has to pass the result to dcmClose, as pageStage does at its end.
DcmInfo openedEngine()
{
    DcmInfo info = PrinterEscpageS::dcmSettings(true, 0);
    dcmOpen(info, generatedDtmcTable());
    return info;
}

// One stage over every band of the page, a page an iteration.
enum class Stage { Smooth, Convert, Code };

// Runs smoothing and conversion once over the whole page before the timing starts, so that each
// stage finds its input ready, then repeats only the chosen stage in the timed loop.
void pageStage(benchmark::State &state, Stage stage)
{
    PhotoBands photo(int(state.range(0)));
    // Copied before the preparation below, because dcmSmoothBand works in place and the smoothing
    // stage needs the untouched pixels again.
    const std::vector<uint8_t> original = photo.pixels;
    DcmInfo info = openedEngine();
    const size_t planeBytes = size_t(photo.width) * 64;
    // Five planes of one byte a pixel for each band; plane i of band k starts at (5 * k + i) *
    // planeBytes. The coder's output buffer holds one plane at its raw size.
    std::vector<uint8_t> planes(5 * planeBytes * size_t(photo.bands)), coded(planeBytes);
    uint8_t table[128];
    const auto planesOf = [&](int k) { return planes.data() + 5 * planeBytes * size_t(k); };
    // The conversion stage reads the pixels smoothed here and the coding stage reads the planes
    // filled here, so neither pays for the stages before it.
    for (int k = 0; k < photo.bands; ++k) {
        dcmSmoothBand(photo.width, 64, photo.band(k), kSmoothThreshold);
        uint8_t *p = planesOf(k);
        uint8_t *const out[5] = {p, p + planeBytes, p + 2 * planeBytes, p + 3 * planeBytes, p + 4 * planeBytes};
        int results[4];
        dcmConvertBand(photo.width, 64, info, photo.band(k), out, results);
    }
    size_t codedBytes = 0;
    for (auto _ : state) {
        // Only smoothing needs its input restored: without this the second iteration would smooth
        // a page that is already smooth and measure different work.
        if (stage == Stage::Smooth) {
            // The page unsmoothed again, outside the timing.
            state.PauseTiming();
            photo.pixels = original;
            state.ResumeTiming();
        }
        for (int k = 0; k < photo.bands; ++k) {
            switch (stage) {
            case Stage::Smooth:
                dcmSmoothBand(photo.width, 64, photo.band(k), kSmoothThreshold);
                break;
            case Stage::Convert: {
                uint8_t *p = planesOf(k);
                uint8_t *const out[5] = {p, p + planeBytes, p + 2 * planeBytes, p + 3 * planeBytes, p + 4 * planeBytes};
                int results[4];
                dcmConvertBand(photo.width, 64, info, photo.band(k), out, results);
                break;
            }
            case Stage::Code:
                for (int plane = 0; plane < 5; ++plane) {
                    const long n = compressPlane(planesOf(k) + size_t(plane) * planeBytes, photo.width, 64, coded.data(),
                                                 planeBytes, table, sizeof table, 8, 1000);
                    // A result of zero or less yields no coded length, so the plane is counted at
                    // its raw size.
                    codedBytes += n > 0 ? size_t(n) : planeBytes;
                }
                break;
            }
        }
    }
    // The library divides a rate counter by the elapsed time, so 50 iterations in 2 seconds show
    // as 25 pages a second.
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Megabytes are of 1000000 bytes here. The sum runs over all iterations, so it is divided by
    // their number, with at least 1 as the divisor.
    if (stage == Stage::Code)
        state.counters["MB/page"] = double(codedBytes) / 1e6 / double(std::max<int64_t>(1, state.iterations()));
    dcmClose(info);
}

void BM_EscpagesSmoothing(benchmark::State &state) { pageStage(state, Stage::Smooth); }
void BM_EscpagesConversion(benchmark::State &state) { pageStage(state, Stage::Convert); }
void BM_EscpagesPlaneCoding(benchmark::State &state) { pageStage(state, Stage::Code); }

BENCHMARK(BM_EscpagesSmoothing)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EscpagesConversion)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EscpagesPlaneCoding)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GhostscriptLp8000cEscpages(benchmark::State &state) { ghostscriptPhotoPages(state, "lp8000c"); }
BENCHMARK(BM_GhostscriptLp8000cEscpages)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
