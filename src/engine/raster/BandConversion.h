#pragma once
// Per-row conversions shared by the raster encoders that send 8-bit grey or
// 24-bit RGB rows, and the image-rectangle spans that say where the sepia
// effect applies.
#include "platform/core/CpuFeatures.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/PixelAccess.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tw {

// The columns of each row of a band that lie inside the page's image
// rectangles. A rectangle is given in page coordinates (y up from the bottom
// of the content rectangle) and flipped about floor(content height); pixel
// (column, row), row counted from the top of the page, lies inside when
// minX <= column < maxX and minY <= row < maxY. On a quarter-turned page the
// flip is followed by the turn of turnedRect, and rows and columns are those
// of the printed raster. Built once per band, so the per-pixel work is a walk
// along a few spans.
class ImageRectSpans {
public:
    struct Span {
        int begin, end; // columns [begin, end)
    };

    // Spans of page rows firstRow .. firstRow + rows - 1, columns 0 .. width - 1.
    void build(const CGRect *rects, unsigned count, CGRect contentRect, int width, int firstRow, int rows, bool turned = false);
    // Spans of band row i, sorted, not overlapping.
    const Span *begin(int i) const { return m_spans.data() + m_rowStart[size_t(i)]; }
    const Span *end(int i) const { return m_spans.data() + m_rowStart[size_t(i) + 1]; }
    bool empty() const { return m_spans.empty(); }

private:
    // A rectangle as columns [x0, x1) and page rows [y0, y1).
    struct Box {
        int x0, x1, y0, y1;
    };
    std::vector<Box> m_boxes;
    std::vector<Span> m_spans;
    std::vector<int> m_rowStart;
    std::vector<Span> m_scratch;
};

// The grey level of a colour as the ink-jet encoder and the print preview
// take it: (299 R + 587 G + 114 B) / 1000 in integers, so that white and
// every grey stay themselves (single precision turns some greys one darker).
inline int exactGrey(int r, int g, int b) { return (299 * r + 587 * g + 114 * b) / 1000; }

// A flipped image rectangle (rows from the top of the page) on the printed
// raster of a quarter-turned page: page column x is printed row x, page row y
// printed column floor(content height) - y, so that the page's left edge
// prints first and its bottom edge at the left (the turn 0, 1, -1, 0).
CGRect turnedRect(CGRect flipped, CGRect contentRect);

// One printed row of a drawn band as a walk through the bitmap: a band's row
// as it is; on a quarter-turned page, a strip's column read from the strip's
// bottom row up (the turn of turnedRect).
struct PixelRun {
    const uint8_t *first;
    std::ptrdiff_t step; // bytes from one pixel to the next
};
PixelRun printedRow(const PixelAccess &band, bool turned, int row);
// Pixels a printed row of the band holds.
inline int printedWidth(const PixelAccess &band, bool turned) { return turned ? band.height() : band.width(); }

// Sepia tone of a colour: grey g = 0.299 R + 0.587 G + 0.114 B in single
// precision, then trunc(g 240/255), trunc(g 200/255), trunc(g 145/255).
void sepiaTone(uint8_t r, uint8_t g, uint8_t b, uint8_t out[3]);

// Copies row y of an RGB band into R, G, B bytes; pixels inside the spans
// are toned sepia. Answers whether the row came out white with nothing toned.
bool convertRgbRow(const PixelAccess &band, int y, uint8_t *out, const ImageRectSpans::Span *spans,
                   const ImageRectSpans::Span *spansEnd);

// The same into three planes of `width` bytes each, R, G and B one after
// the other from `planes`: one pass from the drawn row to the band coders'
// planes. The plain loop is taken where the processor lacks byte shuffles,
// or when asked for, to compare the two.
bool convertRgbRowToPlanes(const PixelAccess &band, int y, uint8_t *planes, const ImageRectSpans::Span *spans,
                           const ImageRectSpans::Span *spansEnd, CoderPath path = CoderPath::Fastest);

// Whether row y of an RGB band is white in R, G and B (the top byte of an
// RGB32 word is no colour): convertRgbRow's answer without spans, found
// without converting the row.
bool isRgbRowWhite(const PixelAccess &band, int y);

// Row y of a grey band copied as it is. Answers whether the row was white.
bool copyGreyRow(const PixelAccess &band, int y, uint8_t *out);

// Row y of a grey band as ink bytes (255 - g). Answers whether the row was white.
bool invertGreyRow(const PixelAccess &band, int y, uint8_t *out);

} // namespace tw
