#include "engine/raster/InkRaster.h"

#include "engine/raster/LaneWorkers.h"
#include "platform/core/CpuFeatures.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tw {

namespace {

// The first u of 0.1, 0.2, ... with u^power >= target, plus 0.5, truncated;
// 0 for a target of 0. Starts from the closed form and steps to the first.
uint8_t searchTable(double target, double power)
{
    if (target <= 0)
        return 0;
    auto reaches = [&](long k) { return std::pow(double(k) / 10, power) >= target; };
    long k = std::max(1L, long(std::ceil(10 * std::pow(target, 1 / power))));
    while (k > 1 && reaches(k - 1))
        --k;
    while (!reaches(k))
        ++k;
    return uint8_t(std::min(255L, long(double(k) / 10 + 0.5)));
}

InkTables buildTables()
{
    InkTables t;
    const double blackScale = std::pow(255.0, -0.8);
    for (int v = 0; v < 256; ++v) {
        t.tone[size_t(v)] = searchTable(v * 15.968719422671311, 1.5);
        t.black[size_t(v)] = searchTable(v * blackScale, 0.2);
    }
    for (int k = 0; k < 256; ++k)
        for (int n = 0; n < 256; ++n)
            t.ratio[size_t(k)][size_t(n)] = k < 255 && n <= 255 - k ? uint8_t(n * 255 / (255 - k)) : 0;
    return t;
}

struct Ink {
    int16_t value[InkRaster::PlaneCount];   // yellow, cyan, magenta, black
    bool set;                               // replaces what the planes hold
};

template <bool Sepia>
inline Ink colourInk(uint32_t rgb, const InkTables &t)
{
    int r = t.tone[rgb >> 16], g = t.tone[(rgb >> 8) & 255], b = t.tone[rgb & 255];
    if (Sepia) {
        const int i = 30 * r + 59 * g + 11 * b;   // 100 I
        r = i * 240 / 25500;
        g = i * 200 / 25500;
        b = i * 145 / 25500;
    }
    if ((r | g | b) == 0)
        return {{0, 0, 0, 255}, true};
    const int k = t.black[size_t(255 - std::max({r, g, b}))];
    const auto &q = t.ratio[size_t(k)];
    return {{q[size_t(255 - b - k)], q[size_t(255 - r - k)], q[size_t(255 - g - k)], int16_t(k)}, false};
}

inline int16_t blackInk(uint32_t rgb, const InkTables &t)
{
    const int i = 30 * t.tone[rgb >> 16] + 59 * t.tone[(rgb >> 8) & 255] + 11 * t.tone[rgb & 255];
    return int16_t(255 - i / 100);
}

// Pixels [from, to) of a printed row as P values a pixel (the planes in use,
// colour in the order of InkRaster::Plane), a pixel whose ink replaces the
// planes' error holding exactly that ink.
template <bool Colour, bool Sepia>
void convertRun(PixelRun run, int from, int to, int16_t *out)
{
    const InkTables &t = InkTables::shared();
    const uint8_t *p = run.first + run.step * from;
    for (int x = from; x < to; ++x, p += run.step) {
        const uint32_t rgb = PixelAccess::rgbAt(p);
        if constexpr (Colour) {
            const Ink ink = colourInk<Sepia>(rgb, t);
            std::memcpy(out + 4 * x, ink.value, sizeof ink.value);
        } else {
            out[x] = blackInk(rgb, t);
        }
    }
}

void convertPixels(PixelRun run, int from, int width, bool colour, const ImageRectSpans::Span *span,
                   const ImageRectSpans::Span *spanEnd, int16_t *out)
{
    if (!colour) {
        convertRun<false, false>(run, from, width, out);
        return;
    }
    int x = from;
    for (; span != spanEnd; ++span) {
        const int begin = std::max(span->begin, x);
        if (span->end <= begin)
            continue;
        convertRun<true, false>(run, x, begin, out);
        convertRun<true, true>(run, begin, span->end, out);
        x = span->end;
    }
    convertRun<true, false>(run, x, width, out);
}

// The first pixel of a printed row that is not white, or width.
int firstNonWhite(PixelRun run, int width)
{
    const uint8_t *p = run.first;
    for (int x = 0; x < width; ++x, p += run.step)
        if (PixelAccess::rgbAt(p) != 0xFFFFFFu)
            return x;
    return width;
}

// The values worked on at once: the P planes of G = L / P dot rows, row j of
// a group two dots behind row j - 1, so that what row j - 1 gives below is
// complete when row j reaches it and the rows' chains run side by side. Eight
// lanes everywhere; sixteen where the processor has AVX2.
using Lanes8 = int16_t __attribute__((vector_size(16)));
using Lanes16 = int16_t __attribute__((vector_size(32)));
constexpr int kMostLanes = 16;
template <class V>
constexpr int kLaneCount = int(sizeof(V) / sizeof(int16_t));

// Inlined into the kernel of each instruction set, so that no vector crosses
// a call (whose passing would differ between the two).
#define TW_KERNEL inline __attribute__((always_inline))
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// trunc(w/16), for the shares trunc(5e/16) and trunc(3e/16); the values stay
// within 16 bits (every value is at most 255 plus an error of at most 127).
template <class V>
TW_KERNEL V sixteenths(V w)
{
    return (w + ((w >> 15) & 15)) >> 4;
}

// The lanes making a dot, as bit l for lane l.
template <class V>
TW_KERNEL unsigned laneBits(V mask)
{
#if defined(__SSE2__)
    if constexpr (kLaneCount<V> == 8) {
        return unsigned(_mm_movemask_epi8(_mm_packs_epi16(__m128i(mask), __m128i(mask)))) & 0xFFu;
    } else {
        using Bytes = int8_t __attribute__((vector_size(16)));
        return unsigned(_mm_movemask_epi8(__m128i(__builtin_convertvector(mask, Bytes))));
    }
#else
    unsigned bits = 0;
    for (int l = 0; l < kLaneCount<V>; ++l)
        bits |= unsigned(mask[l] & 1) << l;
    return bits;
#endif
}

// The lanes of a group's next row from those of this row (every row takes
// what the row before it gave below), row 0 taking P values from `first`.
template <int P, class V>
TW_KERNEL V shiftRows(V given, const int16_t *first)
{
    V row0{};
    std::memcpy(&row0, first, P * sizeof(int16_t));
    if constexpr (kLaneCount<V> == 8 && P == 4)
        return __builtin_shufflevector(row0, given, 0, 1, 2, 3, 8, 9, 10, 11);
    else if constexpr (kLaneCount<V> == 8)
        return __builtin_shufflevector(row0, given, 0, 8, 9, 10, 11, 12, 13, 14);
    else if constexpr (P == 4)
        return __builtin_shufflevector(row0, given, 0, 1, 2, 3, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27);
    else
        return __builtin_shufflevector(row0, given, 0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30);
}

// What a thread's group needs to diffuse.
struct GroupSteps {
    const int16_t *staged;   // L values a step
    const int16_t *above;
    int16_t *below;
    uint8_t *marks;          // L / 8 planes of a byte a step
    std::size_t markPlane;   // bytes from one plane to the next
    int n;                   // dots a row
    int rows;
};

// The error diffusion of a group of G = L / P dot rows (rows ... G - 1 idle
// in a last short group). Step t works on dot t - 2j of row j; a row's lanes
// are idle outside its dots. Its values are staged, converted, P values a
// row a step; row 0 adds what `above` holds, and the last row sets what it
// gives below into `below` (each value once its last share is in).
template <int P, class V>
struct GroupDiffusion {
    static constexpr int L = kLaneCount<V>;
    static constexpr int G = L / P;
    GroupSteps g;
    V carry{}, belowLeft{}, belowHere{}, given{}, fromAbove{};

    TW_KERNEL int steps() const { return g.n + 2 * (g.rows - 1) + 1; }
    // The lanes of rows at a dot on step t.
    TW_KERNEL V working(int t) const
    {
        V act{};
        for (int j = 0; j < g.rows; ++j)
            if (t - 2 * j >= 0 && t - 2 * j < g.n)
                for (int p = 0; p < P; ++p)
                    act[P * j + p] = -1;
        return act;
    }
    // Steps [from, to); Edge: some lanes are idle. The chains stay in
    // registers: nothing written in the loop can alias them.
    template <bool Edge>
    TW_KERNEL void run(int from, int to)
    {
        V c = carry, left = belowLeft, here = belowHere, gave = given, down = fromAbove;
        const int lag = 2 * (g.rows - 1) + 1;
        const int16_t *staged = g.staged, *above = g.above;
        int16_t *below = g.below;
        uint8_t *marks = g.marks;
        for (int t = from; t < to; ++t) {
            V in;
            std::memcpy(&in, staged + L * t, sizeof in);
            const V v = in + shiftRows<P>(down, above + P * t) + c;
            V dot = v >= 128, e;
            if constexpr (Edge) {
                const V act = working(t);
                dot &= act;
                e = (v & act) - (dot & 255);
            } else {
                e = v - (dot & 255);
            }
            const V f5 = sixteenths((e << 2) + e), f3 = sixteenths((e << 1) + e);
            c = f5;
            down = left + f3;
            left = here + f5;
            here = f3;
            gave |= f5;
            const unsigned bits = laneBits(dot);
            marks[t] = uint8_t(bits);
            if constexpr (L == 16)
                marks[g.markPlane + std::size_t(t)] = uint8_t(bits >> 8);
            int16_t *out = below + P * (t - lag);
            if constexpr (Edge) {
                int16_t lanes[L];
                std::memcpy(lanes, &down, sizeof lanes);
                std::memcpy(out, lanes + P * (g.rows - 1), P * sizeof(int16_t));
            } else if constexpr (P == 1) {
                *out = down[L - 1];
            } else if constexpr (L == 8) {
                const auto last = __builtin_shufflevector(down, down, 4, 5, 6, 7);
                std::memcpy(out, &last, sizeof last);
            } else {
                const auto last = __builtin_shufflevector(down, down, 12, 13, 14, 15);
                std::memcpy(out, &last, sizeof last);
            }
        }
        carry = c;
        belowLeft = left;
        belowHere = here;
        given = gave;
        fromAbove = down;
    }
    // Steps [from, to), the idle ones apart.
    TW_KERNEL void runSteps(int from, int to)
    {
        const int fullFrom = g.rows == G ? 2 * (G - 1) : to, fullTo = g.rows == G ? g.n : to;
        const int a = std::clamp(fullFrom, from, to), b = std::clamp(fullTo, a, to);
        run<true>(from, a);
        run<false>(a, b);
        run<true>(b, to);
    }
    // The values below the last row that are final after `t` steps.
    TW_KERNEL int doneBelow(int t) const { return t >= steps() ? g.n : std::clamp(t - 2 * g.rows + 1, 0, g.n); }
    TW_KERNEL bool lastRowGaveError() const
    {
        bool any = false;
        for (int p = 0; p < P; ++p)
            any |= given[P * (g.rows - 1) + p] != 0;
        return any;
    }
};

void waitFor(const std::atomic<int> &done, int need);

// Diffuses a group a chunk of steps at a time, each once the group above
// (when there is one) has set the values its row 0 takes, telling the group
// below how far it has got. Answers whether the last row gave error below.
template <int P, class V>
TW_KERNEL bool diffuseGroup(const GroupSteps &steps, int chunk, const std::atomic<int> *above, std::atomic<int> &done)
{
    GroupDiffusion<P, V> d{steps};
    const int count = d.steps();
    for (int from = 0; from < count; from += chunk) {
        const int to = std::min(count, from + chunk);
        if (above)
            waitFor(*above, std::min(steps.n, to));
        d.runSteps(from, to);
        done.store(d.doneBelow(to), std::memory_order_release);
        done.notify_all();
    }
    for (int plane = 0; plane < d.L / 8; ++plane)
        std::memset(steps.marks + std::size_t(plane) * steps.markPlane + std::size_t(count), 0, 32);
    return d.lastRowGaveError();
}

template <int P>
bool diffuseGroup8(const GroupSteps &steps, int chunk, const std::atomic<int> *above, std::atomic<int> &done)
{
    return diffuseGroup<P, Lanes8>(steps, chunk, above, done);
}

#if defined(__x86_64__)
template <int P>
__attribute__((target("avx2"))) bool diffuseGroup16(const GroupSteps &steps, int chunk, const std::atomic<int> *above,
                                                    std::atomic<int> &done)
{
    return diffuseGroup<P, Lanes16>(steps, chunk, above, done);
}
#endif

// Row j's dots of a group's marks into its P dot rows: Bits a dot, the first
// dot in the high bits, a dot as binary 1 or 01. Marks past the row's last
// dot are 0.
template <int Bits, int P>
void packRow(const uint8_t *marks, std::size_t markPlane, int j, int n, uint8_t *const *dots)
{
    for (int x = 0; x < n; x += 8) {
        for (int p = 0; p < P; ++p) {
            const int bit = P * j + p;
            uint64_t eight;
            std::memcpy(&eight, marks + std::size_t(bit / 8) * markPlane + std::size_t(x + 2 * j), 8);
            eight = qToLittleEndian(eight);
            // Bit `bit` of byte i to bit 63 - i, then down to a byte.
            const uint64_t byte = (((eight >> (bit % 8)) & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56;
            if constexpr (Bits == 1) {
                dots[p][x / 8] = uint8_t(byte);
            } else {
                uint32_t spread = uint32_t(byte);
                spread = (spread | (spread << 4)) & 0x0F0Fu;
                spread = (spread | (spread << 2)) & 0x3333u;
                spread = (spread | (spread << 1)) & 0x5555u;
                dots[p][x / 4] = uint8_t(spread >> 8);
                dots[p][x / 4 + 1] = uint8_t(spread);
            }
        }
    }
}

// Waits until the group above has set its values below `need`: briefly by
// spinning (on a machine with processors to spare it is a chunk ahead), then
// asleep, so that a machine with more work than processors gives the
// group above the processor.
void waitFor(const std::atomic<int> &done, int need)
{
    for (int spins = 0; spins < 512; ++spins) {
        if (done.load(std::memory_order_acquire) >= need)
            return;
#if defined(__SSE2__)
        _mm_pause();
#endif
    }
    for (int seen = done.load(std::memory_order_acquire); seen < need; seen = done.load(std::memory_order_acquire))
        done.wait(seen, std::memory_order_acquire);
}

} // namespace

const InkTables &InkTables::shared()
{
    static const InkTables tables = buildTables();
    return tables;
}

InkRaster::InkRaster(int threads, int lanes)
    : m_threads(std::clamp(threads > 0 ? threads : LaneWorkers::coreLanes(), 1, kMaxThreads))
{
    if (lanes != 8 && hasAvx2())
        m_laneCount = 16;
}

InkRaster::~InkRaster() = default;

bool InkRaster::setUp(const Layout &layout)
{
    m_placed.clear();
    m_carrySlot = 0;
    m_carryDirty = false;
    if (m_ready && layout == m_layout) {
        std::fill_n(m_errors.get(), kRing * m_errorStride, int16_t(0));
        return true;
    }
    m_ready = false;
    m_layout = layout;
    m_scale = layout.doubled ? 2 : 1;
    m_dotsWide = std::max(layout.width, 0) * m_scale;
    const int bits = layout.bitsPerDot == 2 ? 2 : 1;
    m_lineBytes = int((std::size_t(m_dotsWide) + 7) / 8 * std::size_t(bits));
    m_dotStride = (std::size_t(m_lineBytes) + 7) / 8 * 8 + 8;
    m_dotRows = std::max(layout.bandRows, 0) * m_scale;
    // Room of two dots a row of a group before and after each ring row.
    m_errorRoom = std::size_t(2 * kMostLanes);
    m_errorStride = std::size_t(m_dotsWide) * std::size_t(planes()) + 2 * m_errorRoom;
    m_stageSteps = std::size_t(m_dotsWide) + 2 * kMostLanes;
    m_markPlane = m_stageSteps + 48;
    const auto threads = std::size_t(m_threads);
    m_dots.reset(static_cast<uint8_t *>(std::calloc(std::size_t(PlaneCount) * std::size_t(m_dotRows), m_dotStride)));
    m_errors.reset(static_cast<int16_t *>(std::calloc(kRing * m_errorStride, sizeof(int16_t))));
    // A thread's staged steps, then its converted pixel row, each a whole
    // number of the widest vectors.
    m_laneValues = (m_stageSteps + (std::size_t(std::max(layout.width, 0)) * 4 + kMostLanes - 1) / kMostLanes) *
                   kMostLanes;
    m_pixels.reset(static_cast<int16_t *>(std::aligned_alloc(sizeof(Lanes16), threads * m_laneValues * sizeof(int16_t))));
    m_marks.reset(static_cast<uint8_t *>(std::calloc(threads, 2 * m_markPlane)));
    m_progress = std::make_unique<Progress[]>(std::size_t(m_dotRows / 2 + 1));
    if (m_threads > 1 && !m_workers)
        m_workers = std::make_unique<LaneWorkers>(m_threads - 1);
    const bool colour = layout.colour, doubled = layout.doubled;
    if (bits == 2)
        m_halftoneGroup = colour ? (doubled ? &InkRaster::halftoneGroup<4, 2, 2> : &InkRaster::halftoneGroup<4, 1, 2>)
                                 : (doubled ? &InkRaster::halftoneGroup<1, 2, 2> : &InkRaster::halftoneGroup<1, 1, 2>);
    else
        m_halftoneGroup = colour ? (doubled ? &InkRaster::halftoneGroup<4, 2, 1> : &InkRaster::halftoneGroup<4, 1, 1>)
                                 : (doubled ? &InkRaster::halftoneGroup<1, 2, 1> : &InkRaster::halftoneGroup<1, 1, 1>);
    m_ready = m_dots && m_errors && m_pixels && m_marks;
    if (m_ready)
        std::fill_n(m_pixels.get(), threads * m_laneValues, int16_t(0));
    return m_ready;
}

int16_t *InkRaster::errors(int boundary) const
{
    return m_errors.get() + std::size_t((m_carrySlot + boundary) & (kRing - 1)) * m_errorStride + m_errorRoom;
}

bool InkRaster::convert(const PixelAccess &pixels, bool turned, int rows, const ImageRectSpans *spans)
{
    Band &band = m_band;
    band.pixels = &pixels;
    band.turned = turned;
    band.spans = m_layout.colour && m_layout.sepia ? spans : nullptr;
    band.rows = std::clamp(rows, 0, m_layout.bandRows);
    findFirstPixel(band);
    const int outRows = band.rows * m_scale;
    if (!m_layout.carriesError) {
        std::fill_n(errors(0) - m_errorRoom, m_errorStride, int16_t(0));
        m_carryDirty = false;
    }
    // Rows above the first pixel that is not white, with no error coming
    // into them, give no dots and no error.
    band.startRow = m_carryDirty ? 0 : band.firstRow;
    clearDotRows(0, std::min(band.startRow, band.rows) * m_scale);
    clearDotRows(outRows, m_dotRows);
    if (band.startRow < band.rows && m_dotsWide > 0) {
        const int groupRows = m_laneCount / planes();
        band.groups = (outRows - band.startRow * m_scale + groupRows - 1) / groupRows;
        band.replacesCarry = m_carryDirty && band.firstRow == 0;
        for (int g = 0; g < band.groups; ++g)
            m_progress[std::size_t(g)].done.store(0, std::memory_order_relaxed);
        band.next.store(0, std::memory_order_relaxed);
        const int helpers = m_workers ? std::min(m_workers->lanes(), band.groups - 1) : 0;
        for (int lane = 0; lane < helpers; ++lane)
            m_workers->start(lane, [this, lane] { halftoneGroups(m_band, lane + 1); });
        halftoneGroups(band, 0);
        for (int lane = 0; lane < helpers; ++lane)
            m_workers->wait(lane);
        m_carrySlot = (m_carrySlot + band.groups) & (kRing - 1);
    }
    return band.firstRow >= band.rows;
}

void InkRaster::findFirstPixel(Band &band) const
{
    const int width = m_layout.width;
    for (int row = 0; row < band.rows; ++row) {
        int from = firstNonWhite(printedRow(*band.pixels, band.turned, row), width);
        if (band.spans && band.spans->begin(row) != band.spans->end(row))
            from = std::min(from, std::max(band.spans->begin(row)->begin, 0));
        if (from < width) {
            band.firstRow = row;
            band.firstColumn = from;
            return;
        }
    }
    band.firstRow = band.rows;
    band.firstColumn = width;
}

void InkRaster::halftoneGroups(Band &band, int lane)
{
    for (;;) {
        const int group = band.next.fetch_add(1, std::memory_order_relaxed);
        if (group >= band.groups)
            return;
        (this->*m_halftoneGroup)(band, lane, group);
    }
}

void InkRaster::convertPixelRow(const Band &band, int row, int16_t *out) const
{
    const int width = m_layout.width;
    const int from = row < band.firstRow ? width : row == band.firstRow ? band.firstColumn : 0;
    std::fill_n(out, std::size_t(from) * std::size_t(planes()), int16_t(0));
    if (from >= width)
        return;
    const ImageRectSpans::Span *span = band.spans ? band.spans->begin(row) : nullptr;
    const ImageRectSpans::Span *spanEnd = band.spans ? band.spans->end(row) : nullptr;
    convertPixels(printedRow(*band.pixels, band.turned, row), from, width, m_layout.colour, span, spanEnd, out);
}

template <int P, int Scale, int Bits>
void InkRaster::halftoneGroup(const Band &band, int lane, int group)
{
    const int L = m_laneCount, G = L / P;
    const int n = m_dotsWide;
    const int firstDotRow = band.startRow * Scale + G * group;
    const int rows = std::min(G, band.rows * Scale - firstDotRow);
    int16_t *staged = m_pixels.get() + std::size_t(lane) * m_laneValues;
    int16_t *pixels = staged + m_stageSteps * kMostLanes;
    uint8_t *marks = m_marks.get() + std::size_t(lane) * 2 * m_markPlane;
    for (int j = 0; j < rows; j += Scale) {
        const int row = (firstDotRow + j) / Scale;
        convertPixelRow(band, row, pixels);
        if (row == 0 && band.replacesCarry) {
            // The ink of these pixels replaces the error carried into the band.
            int16_t *carried = errors(0);
            for (int x = std::max(band.firstColumn, 0); x < m_layout.width; ++x)
                if (P == 1 || pixels[P * x + Black] == 255)
                    std::fill_n(carried + Scale * P * x, Scale * P, int16_t(0));
        }
        for (int s = 0; s < Scale && j + s < rows; ++s) {
            int16_t *to = staged + 2 * (j + s) * L + P * (j + s);
            for (int x = 0; x < n; ++x)
                std::memcpy(to + L * x, pixels + P * (x / Scale), P * sizeof(int16_t));
        }
    }
    const GroupSteps steps{staged, errors(group), errors(group + 1), marks, m_markPlane, n, rows};
    const std::atomic<int> *above = group > 0 ? &m_progress[std::size_t(group - 1)].done : nullptr;
    std::atomic<int> &done = m_progress[std::size_t(group)].done;
#if defined(__x86_64__)
    const bool gave = L == 16 ? diffuseGroup16<P>(steps, kChunk, above, done) : diffuseGroup8<P>(steps, kChunk, above, done);
#else
    const bool gave = diffuseGroup8<P>(steps, kChunk, above, done);
#endif
    for (int j = 0; j < rows; ++j) {
        uint8_t *out[P];
        for (int p = 0; p < P; ++p)
            out[p] = dotRow(PlaneCount - P + p, firstDotRow + j);
        packRow<Bits, P>(marks, m_markPlane, j, n, out);
    }
    if (group == band.groups - 1)
        m_carryDirty = m_layout.carriesError && gave;
}

void InkRaster::clearDotRows(int from, int to)
{
    for (int plane = firstPlane(); plane < PlaneCount; ++plane)
        for (int r = from; r < to; ++r)
            std::memset(dotRow(plane, r), 0, m_placed.empty() ? m_dotStride : std::size_t(m_lineBytes));
}

} // namespace tw
