#pragma once
// What the raster encoder benchmarks share: an A4 photo page that the page
// source draws into every band, a loop that encodes it page after page into
// a counting transport, and Ghostscript's own devices on the same photo.
#include "engine/job/oKarunDraw.h"
#include "engine/raster/Printer.h"

#include "CountingSender.h"

#include <QImage>
#include <QSize>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace tw::bench {

// An A4 page at `dpi` (210 x 297 mm).
QSize a4(int dpi);
// The benchmarks' photo-like picture at the size of that page.
const QImage &a4Photo(int dpi);

// A page whose content is the photo, one image pixel a device pixel.
class PhotoPage : public oKarunDraw {
public:
    explicit PhotoPage(int dpi);
    DrawCallback callback() const;

private:
    const QImage &m_image;
};

// Pages per second and megabytes a page of one encoder on the photo page at
// the resolution state.range(0).
template <class Encoder>
void encodePhotoPages(benchmark::State &state, bool color, const std::function<void(Encoder &)> &configure = {})
{
    const int dpi = int(state.range(0));
    PhotoPage page(dpi);
    const DrawCallback draw = page.callback();
    CountingSender sender;
    Encoder encoder(&sender);
    encoder.setResolution(dpi);
    encoder.setColor(color);
    if (configure)
        configure(encoder);
    for (auto _ : state) {
        if (encoder.printerSendImage(&page, draw) != 0)
            state.SkipWithError("encoder failed");
        encoder.printerEndPage();
    }
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB/page"] = double(sender.bytes) / 1e6 / double(std::max<int64_t>(1, state.iterations()));
}

// Ghostscript's device on the same photo (as raw RGB imaged 1:1 by a small
// PostScript program), three pages a run, output to /dev/null; rendered at
// outputDpi, or at the photo's resolution when it is 0.
void ghostscriptPhotoPages(benchmark::State &state, const char *device, int outputDpi = 0);

} // namespace tw::bench
