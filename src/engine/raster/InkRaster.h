#pragma once
// The ink planes of the printers that are sent halftoned dots (ESC/P2 and
// ESC/P): each drawn band becomes yellow, cyan, magenta and black values (or
// black alone) through a tone table and a black table, sepia inside the
// page's image rectangles, and is halftoned by left-to-right error diffusion
// into rows of packed dots.
//
// Conversion of a pixel (R, G, B), with R' = T[R], G' = T[G], B' = T[B] and
// I = 0.3 R' + 0.59 G' + 0.11 B' in exact integer arithmetic:
//   - sepia (colour, inside an image rectangle) first makes R' = I 240/255,
//     G' = I 200/255, B' = I 145/255;
//   - colour: R' = G' = B' = 0 sets black 255 and the colours 0; otherwise
//     K = B[255 - max(R', G', B')] and cyan (255 - R' - K) 255 / (255 - K),
//     magenta and yellow the same with G' and B', all added to what the
//     planes hold (the error diffused into them);
//   - black only: black = 255 - I, set.
// A doubled raster writes every pixel as 2 x 2 values (720 dpi from 360).
//
// Pixels are skipped (left as the planes hold them) while every pixel of the
// band so far is white; a pixel inside an image rectangle that is toned sepia
// ends the skipping too. A band that was skipped whole is white.
//
// Diffusion: a value below 128 gives no dot, else a dot; its error e goes
// 5e/16 to the right, 3e/16 below-left, 5e/16 below and 3e/16 below-right
// (none past either end of the row). The languages round it two ways
// (Rounding): ESC/P2 adds each share truncated, trunc(5e/16) and so on;
// ESC/P adds each share and truncates the sum, trunc(v + 5e/16), in the order
// the shares come. With carriesError the error below a band's last row
// starts the next band; without it the last row gives nothing below and
// every band starts clean.
//
// A band's rows are diffused by several threads at once, as a wavefront: a
// thread takes the next group of dot rows, converts its pixel rows, and
// halftones them a chunk of dots at a time, each chunk once the group above
// has finished the dots the chunk's values depend on (the row above's dot
// x + 1 completes what dot x receives from it). The wavefront runs on from
// band to band: the groups of a band queued while the one above is still
// being halftoned start as soon as that one's last group has gone far
// enough. The dots are the same for any number of threads.
#include "engine/raster/BandConversion.h"
#include "platform/graphics/PixelAccess.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tw {

// The constant tables of the conversion, built once for the process.
struct InkTables {
    // T[v]: the first u of 0.1, 0.2, ... with u^1.5 >= v sqrt(255), rounded
    // (about 255 (v/255)^(2/3)); 0 for v = 0.
    std::array<uint8_t, 256> tone;
    // B[v]: the first u with u^0.2 >= v 255^-0.8, rounded (about
    // 255 (v/255)^5); 0 for v = 0.
    std::array<uint8_t, 256> black;
    // [k][n]: trunc(n 255 / (255 - k)) for k < 255 and n <= 255 - k.
    std::array<std::array<uint8_t, 256>, 256> ratio;

    static const InkTables &shared();
};

class InkRaster {
public:
    enum Plane { Yellow, Cyan, Magenta, Black, PlaneCount };
    enum class Rounding {
        Shares, // each share truncated, then added
        EachSum, // each share added, the sum truncated (one bit a dot, undoubled)
    };
    // The printers' number of each plane's colour.
    static constexpr uint8_t kColourNumber[PlaneCount] = {4, 2, 1, 0};

    struct Layout {
        int width = 0; // pixels a printed row
        int bandRows = 0; // printed rows a band, at most
        bool doubled = false; // every pixel becomes 2 x 2 dots
        int bitsPerDot = 1; // 1: eight dots a byte; 2: four, a dot as binary 01
        bool carriesError = false; // see above
        bool colour = false; // four planes; else black alone
        bool sepia = false; // colour pixels inside the spans given are toned sepia
        Rounding rounding = Rounding::Shares;
        bool operator==(const Layout &) const = default;
    };

    // threads: groups of rows halftoned at once; 0 for one a processor (at
    // most kMaxThreads). With more than one, that many threads of its own
    // do the halftoning; with one, the caller does. lanes: values diffused
    // at once, 8, 16 where the processor has AVX2 or 32 where it has
    // AVX-512; 0 for the most it has.
    explicit InkRaster(int threads = 0, int lanes = 0);
    ~InkRaster();
    InkRaster(const InkRaster &) = delete;
    InkRaster &operator=(const InkRaster &) = delete;
    static constexpr int kMaxThreads = 8;
    // Bands queued and not yet finished, at most: queue() waits for the
    // oldest to be finished before it takes one more.
    static constexpr int kBandsInHand = 4;

    // Takes the layout for the next page, allocating when it changed; the
    // planes start clean. No band may be in hand. False when the memory is
    // not there.
    bool setUp(const Layout &layout);

    // Queues rows 0 .. rows - 1 of a drawn band (printed rows, read with
    // printedRow) to be converted and halftoned after the bands queued
    // before it, and answers its ticket for finish(). spans: the image
    // rectangles' spans of those rows, or null. Its dot rows go to
    // `placed`: (*placed)[plane * dotRowsPerBand() + row], lineBytes()
    // each, or null (or no `placed`) for a row kept here. The pixels, spans
    // and placed rows stay as they are until finish(). Bands are queued in
    // page order, one caller at a time; only one band in hand may keep its
    // rows here. With carriesError, a band with no white rows at its top
    // follows on from the band before it; any other band waits here until
    // the one before it is halftoned.
    int queue(const PixelAccess &band, bool turned, int rows, const ImageRectSpans *spans,
              const std::vector<uint8_t *> *placed = nullptr);
    // Waits until the band is halftoned, its dot rows past the band's up to
    // the band height empty. Answers whether every pixel was skipped as white.
    bool finish(int ticket);
    // Queues a band and waits for it.
    bool convert(const PixelAccess &band, bool turned, int rows, const ImageRectSpans *spans)
    {
        return finish(queue(band, turned, rows, spans));
    }

    // The planes in use, in sending order (yellow, cyan, magenta, black; black alone).
    int firstPlane() const { return m_layout.colour ? Yellow : Black; }
    // Dots a printed row holds, and the bytes of a packed dot row: the dots
    // rounded up to 8, packed.
    int dotsWide() const { return m_dotsWide; }
    int lineBytes() const { return m_lineBytes; }
    // Dot row `row` of a plane (0 the band's top) kept here, lineBytes()
    // long and readable as whole 8-byte words up to lineBytes() rounded up
    // to 8.
    const uint8_t *dots(int plane, int row) const
    {
        return m_dots.get() + (std::size_t(plane) * std::size_t(m_dotRows) + std::size_t(row)) * m_dotStride;
    }
    int dotRowsPerBand() const { return m_dotRows; }

private:
    struct FreeDeleter {
        void operator()(void *p) const { std::free(p); }
    };
    template <class T> using Buffer = std::unique_ptr<T[], FreeDeleter>;
    // How far a group's diffusion has gone: the values its last row gives
    // the next row are final at positions below `done`; `sleepers`: threads
    // asleep until it grows. One cache line each.
    struct alignas(64) Progress {
        std::atomic<int> done{0};
        std::atomic<int> sleepers{0};
    };
    // A band in hand. Groups are numbered on from band to band and page to
    // page (`firstGroup`: the band's first), and each takes the error its
    // first row is given from the group before it, whichever band that one
    // is in (none for the page's first group).
    struct Band {
        const PixelAccess *pixels = nullptr;
        bool turned = false;
        const ImageRectSpans *spans = nullptr; // sepia spans, or null
        const std::vector<uint8_t *> *placed = nullptr;
        int rows = 0; // pixel rows drawn
        int firstRow = 0, firstColumn = 0; // the first pixel not skipped as white
        int startRow = 0; // the first pixel row halftoned
        int firstGroup = 0, groups = 0; // groups of dot rows halftoned together
        bool replacesCarry = false; // row 0's pixels replace the error carried into it
        bool givesError = false; // error leaves its last row for the next band
        bool inHand = false; // queued, not finished
        std::atomic<int> left{0}; // groups not finished
    };

    int planes() const { return PlaneCount - firstPlane(); }
    std::size_t valuesWide() const { return std::size_t(m_dotsWide) * std::size_t(planes()); }
    // The error given to the first dot row of group g (g + 1: below its
    // last row): a ring of kRing rows, each with room before and after it.
    int16_t *errors(int group) const;
    Band &bandOf(int ticket) { return m_bands[std::size_t(ticket % kBandsInHand)]; }
    // Finds the band's first pixel that is not skipped as white.
    void findFirstPixel(Band &band) const;
    // Waits until the band queued before `ticket` (if any) is halftoned.
    void waitForBandBefore(int ticket);
    // A halftoning thread: takes groups as they are queued (lane: whose buffers).
    void work(int lane);
    // The next group queued, or -1 when none is (or the threads stop).
    int takeGroup(bool wait);
    // Halftones the group, then counts it finished in its band.
    void runGroup(int lane, int group);
    // Converts the pixel rows of a group of dot rows and halftones them.
    template <int P, int Scale, int Bits, Rounding R> void halftoneGroup(Band &band, int lane, int group);
    static void (InkRaster::*halftoneGroupFor(const Layout &layout))(Band &, int, int);
    void convertPixelRow(const Band &band, int row, int16_t *out) const;
    uint8_t *dotRow(const Band &band, int plane, int row);
    void clearDotRows(const Band &band, int from, int to);

    static constexpr int kRing = 4;
    static constexpr int kChunk = 128; // steps diffused between looks at the group above
    Layout m_layout;
    bool m_ready = false;
    int m_threads = 1;
    int m_scale = 1; // dots a pixel, each way
    int m_dotsWide = 0;
    int m_lineBytes = 0;
    int m_dotRows = 0; // dot rows a band, at most
    std::size_t m_dotStride = 0;
    std::size_t m_errorStride = 0;
    std::size_t m_errorRoom = 0;
    std::size_t m_stageSteps = 0;
    std::size_t m_laneValues = 0; // of m_pixels a thread
    std::size_t m_wordsPerLane = 0; // of m_words a thread
    int m_laneCount = 8; // lanes of the vectors diffused (a step takes one or two)
    Buffer<int16_t> m_errors;
    Buffer<int16_t> m_pixels; // a thread's converted pixel row and staged group
    Buffer<uint16_t> m_words; // a thread's group's dots, a bit a step
    void (InkRaster::*m_halftoneGroup)(Band &, int, int) = nullptr;
    Buffer<uint8_t> m_dots;
    std::unique_ptr<Progress[]> m_progress; // group g's at g % m_progressCount
    int m_progressCount = 0;
    std::unique_ptr<int[]> m_bandOfGroup; // group g's ticket at g % m_progressCount
    Band m_bands[kBandsInHand];
    int m_tickets = 0; // bands queued, ever
    int m_pageGroup = 0; // the page's first group
    // Groups queued and taken, ever: numbered on from page to page, so that
    // a thread waiting for the next one never sees the count go back.
    std::atomic<int> m_queuedGroups{0};
    std::atomic<int> m_queueSleepers{0};
    std::atomic<int> m_nextGroup{0};
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex; // guards Band::inHand
    std::condition_variable m_released;
    std::vector<std::thread> m_workers; // kept from page to page
};

} // namespace tw
