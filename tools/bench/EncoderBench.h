#pragma once
// What the raster encoder benchmarks share: an A4 photo page that the page
// source draws into every band, a loop that encodes it page after page into
// a counting transport, and Ghostscript's own devices on the same photo.
#include "engine/encoders/escpr/Escpr.h"
#include "engine/job/oKarunDraw.h"
#include "engine/raster/Printer.h"
#include "engine/raster/RasterBandPrinter.h"
#include "engine/transport/Sender.h"
#include "platform/core/CpuFeatures.h"

#include "CountingSender.h"

#include <QImage>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace tw {
class DrawContents;
}

namespace tw::bench {

// An A4 page at `dpi` (210 x 297 mm).
QSize a4(int dpi);
// The benchmarks' photo-like picture at the size of that page.
const QImage &a4Photo(int dpi);

// The photo's rows as RGB bytes, three a pixel, for the coders' own
// benchmarks.
const std::vector<uint8_t> &a4PhotoRgb(int dpi);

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

// The floor of the uncompressed band encoders: draws the page in 128-row
// bands (RGB in colour, else grey) and sends each band's bitmap, copied
// once, as it is.
class BandCopyFloor : public RasterBandPrinter {
public:
    using RasterBandPrinter::RasterBandPrinter;

    // The band height and colour bitmap of the encoder the floor stands beside.
    void setBands(int rows, PixelFormat colorFormat)
    {
        m_rows = rows;
        m_colorFormat = colorFormat;
    }

    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override
    {
        BandGeometry page = bandGeometry(*source, m_rows, color() ? m_colorFormat : PixelFormat::Gray8);
        const size_t rowBytes = size_t(page.width) * size_t(bytesPerPixel(page.format));
        m_copy.resize(rowBytes * size_t(page.bandSize));
        BandSteps steps;
        steps.convert = [&](const Band &band) {
            for (int i = 0; i < band.rows; ++i)
                std::memcpy(m_copy.data() + size_t(i) * rowBytes, band.pixels.row(i), rowBytes);
            return false;
        };
        steps.emit = [&](const Band &) { return sendBytes(m_copy.data(), m_copy.size()); };
        return runBands(source, callback, page, steps);
    }

private:
    int m_rows = 128;
    PixelFormat m_colorFormat = PixelFormat::RGB32;
    std::vector<uint8_t> m_copy; // kept from page to page: the floor allocates nothing of its own
};

// Ghostscript's device on the same photo (as raw RGB imaged 1:1 by a small
// PostScript program), three pages a run, output to /dev/null or to a file
// whose size a page is counted as "MB/page".
// At `outputDpi` when given, else at the photo's resolution.
void ghostscriptPhotoPages(benchmark::State &state, const char *device, const QString &output = QString(), int outputDpi = 0);
// Runs "gs -q -dBATCH -dNOPAUSE -dNOSAFER" with args once an iteration; the
// benchmark is skipped when Ghostscript is missing, the input (the last
// argument) is empty, or a run fails.
void runGhostscript(benchmark::State &state, const QStringList &args);
// One such run: the empty string, or what went wrong.
QString ghostscriptOnce(const QStringList &args);
// A PostScript program in dir that images the photo at `dpi` 1:1 on each of
// `pages` pages (empty when it cannot be written), and the arguments that
// run it through a device at `dpi` into output (/dev/null when empty).
QString ghostscriptPhotoInput(int dpi, int pages, QTemporaryDir &dir);
QStringList ghostscriptDeviceArgs(const char *device, int dpi, const QString &output, const QString &input);

// Socket operations for the ink-jet library of a printer that takes
// everything at once, counting the bytes written into escprBytes().
EscprPortOperations countingEscprPort();
std::size_t &escprBytes();

// One job of one page of a renderer through the PostScript encoder into
// sink, as the print road runs it; a failure skips the benchmark.
void printRendererPage(DrawContents &renderer, Sender &sink, benchmark::State &state);

// The coder path a coder benchmark runs: its argument 1 the fastest, 0 the plain.
inline CoderPath coderPathOf(const benchmark::State &state) { return state.range(0) ? CoderPath::Fastest : CoderPath::Plain; }

} // namespace tw::bench
