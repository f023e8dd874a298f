#pragma once
// The encoder benchmarks' A4 photo page, drawn by our page source and fed to
// Ghostscript's own printer devices for comparison.
#include "engine/job/oKarunDraw.h"

#include "CountingSender.h"

#include <QImage>
#include <QSize>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

namespace tw::bench {

// An A4 page at `dpi` (210 x 297 mm).
QSize a4(int dpi);
// The photo-like picture of an A4 page at `dpi`, made once.
const QImage &a4Photo(int dpi);

// The A4 photo, one image pixel a device pixel, drawn into every band as the
// renderer does.
class PhotoPage : public oKarunDraw {
public:
    explicit PhotoPage(int dpi) : m_image(a4Photo(dpi))
    {
        setContentRect(CGRectMake(0, 0, m_image.width(), m_image.height()));
    }
    DrawCallback callback() const
    {
        return [this](CGContext &c) { c.drawImage(CGRectMake(0, 0, m_image.width(), m_image.height()), m_image); };
    }

private:
    const QImage &m_image;
};

// Pages per second of an encoder on the A4 photo at `dpi`, and the bytes a page.
template <class Encoder>
void encodePhotoPages(benchmark::State &state, int dpi, bool color)
{
    PhotoPage page(dpi);
    const DrawCallback draw = page.callback();
    CountingSender sender;
    Encoder encoder(&sender);
    encoder.setResolution(dpi);
    encoder.setColor(color);
    for (auto _ : state) {
        if (encoder.printerSendImage(&page, draw) != 0)
            state.SkipWithError("encoder failed");
        encoder.printerEndPage();
    }
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB/page"] = double(sender.bytes) / 1e6 / double(std::max<int64_t>(1, state.iterations()));
}

// Ghostscript's `device` on the same photo (raw RGB in a file, imaged by a
// small PostScript program on an A4 page) at `outputDpi`, three pages a run
// (so the start of the process weighs a third), output to /dev/null.
void ghostscriptPages(benchmark::State &state, const char *device, int photoDpi, int outputDpi);

} // namespace tw::bench
