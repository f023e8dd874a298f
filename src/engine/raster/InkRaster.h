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
// trunc(5e/16) to the right, trunc(3e/16) below-left, trunc(5e/16) below and
// trunc(3e/16) below-right (none past either end of the row). With
// carriesError the error below a band's last row starts the next band;
// without it the last row gives nothing below and every band starts clean.
#include "engine/raster/BandConversion.h"
#include "platform/graphics/PixelAccess.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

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
    // The printers' number of each plane's colour.
    static constexpr uint8_t kColourNumber[PlaneCount] = {4, 2, 1, 0};

    struct Layout {
        int width = 0;               // pixels a printed row
        int bandRows = 0;            // printed rows a band, at most
        bool doubled = false;        // every pixel becomes 2 x 2 dots
        int bitsPerDot = 1;          // 1: eight dots a byte; 2: four, a dot as binary 01
        bool carriesError = false;   // see above
        bool colour = false;         // four planes; else black alone
        bool sepia = false;          // colour pixels inside the spans given are toned sepia
        bool operator==(const Layout &) const = default;
    };

    // Takes the layout for the next page, allocating when it changed; the
    // planes start clean. False when the memory is not there.
    bool setUp(const Layout &layout);

    // Converts and halftones rows 0 .. rows - 1 of a drawn band (printed rows,
    // read with printedRow), spans: the image rectangles' spans of those rows,
    // or null. Dot rows past the band's up to the band height are empty.
    // Answers whether every pixel was skipped as white.
    bool convert(const PixelAccess &band, bool turned, int rows, const ImageRectSpans *spans);

    // The planes in use, in sending order (yellow, cyan, magenta, black; black alone).
    int firstPlane() const { return m_layout.colour ? Yellow : Black; }
    // Dots a printed row holds, and the bytes of a packed dot row: the dots
    // rounded up to 8, packed.
    int dotsWide() const { return m_dotsWide; }
    int lineBytes() const { return m_lineBytes; }
    // Dot row `row` of a plane (0 the band's top), lineBytes() long and
    // readable as whole 8-byte words up to lineBytes() rounded up to 8.
    const uint8_t *dots(int plane, int row) const
    {
        return m_dots.get() + (std::size_t(plane) * std::size_t(m_dotRows) + std::size_t(row)) * m_dotStride;
    }

private:
    struct FreeDeleter {
        void operator()(void *p) const { std::free(p); }
    };
    template <class T>
    using Buffer = std::unique_ptr<T[], FreeDeleter>;

    // The values of output row r, the planes in use interleaved: a ring of four rows.
    int slot(int r) const { return (m_ringBase + r) & 3; }
    std::size_t valuesWide() const { return std::size_t(m_dotsWide) * std::size_t(PlaneCount - firstPlane()); }
    int16_t *values(int r) { return m_values.get() + std::size_t(slot(r)) * valuesWide(); }
    void convertRow(const PixelAccess &band, bool turned, int row, const ImageRectSpans *spans);
    void halftoneRow(int r, bool last);
    uint8_t *dotRow(int plane, int row) { return const_cast<uint8_t *>(dots(plane, row)); }

    Layout m_layout;
    bool m_ready = false;
    int m_scale = 1;          // dots a pixel, each way
    int m_dotsWide = 0;
    int m_lineBytes = 0;
    int m_dotRows = 0;        // dot rows a band, at most
    std::size_t m_dotStride = 0;
    Buffer<int16_t> m_values;
    Buffer<uint8_t> m_dots;
    int m_ringBase = 0;
    std::array<bool, 4> m_dirty{};   // a slot holds a value other than 0
    bool m_skipping = true;
};

} // namespace tw
