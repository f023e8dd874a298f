#pragma once
// The pieces of the PCL raster encoders that do not need a page source: the
// job header and trailer, the page size numbers, delta-row compression
// (method 3) and the 12 x 12 clustered-dot halftone.
#include "engine/raster/RasterJobSettings.h"
#include "platform/core/CpuFeatures.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tw::pcl {

// A band's commands and rows, written into memory the encoder keeps from
// page to page (after its lane's rows in the lane's output) and sent at once.
struct BandStream {
    uint8_t *data = nullptr;
    size_t size = 0;

    void append(const void *bytes, size_t n)
    {
        std::memcpy(data + size, bytes, n);
        size += n;
    }
    void append(const QByteArray &text) { append(text.constData(), size_t(text.size())); }
};

// PCL page size number of a paper code (A4 for codes without their own).
int pageSizeNumber(unsigned paperCode);
// With colorMode, the monochrome-print-mode command (ESC &b#M) is sent.
QByteArray jobHeader(const RasterJobSettings &settings, bool colorMode);
QByteArray jobTrailer();
// ESC *p#x#Y: absolute cursor position in dots. PCL reads a signed value as
// a relative move, so positions above or left of the origin are sent as 0.
QByteArray cursorPosition(int x, int y);

// Delta-row compression of `length` bytes of `row` against `seed` into
// `buffer` (all at least `length` bytes). Answers the compressed size when it
// is below `length`; otherwise `buffer` holds the row as it is and the answer
// is `length`. -1 when a buffer is missing.
int compressDeltaRow(const uint8_t *row, const uint8_t *seed, uint8_t *buffer, int length, CoderPath path = CoderPath::Fastest);

// A 12 x 12 threshold matrix: a pixel of level L is black when
// threshold(row, column) <= L. Its rows are kept repeated to 24 columns, a
// whole number of bytes and of cells, for halftoneRow; and, for its wide
// path, as the lightest grey still black at each of 96 columns, the eight
// columns of each byte in reverse order.
inline constexpr int kCellSize = 12;
class HalftoneMatrix {
public:
    explicit HalftoneMatrix(const uint8_t (&thresholds)[kCellSize][kCellSize]);
    uint8_t threshold(int row, int column) const { return m_pattern[row % kCellSize][column % kCellSize]; }
    static constexpr int kPatternWidth = 24;
    const uint8_t *patternRow(int row) const { return m_pattern[row % kCellSize]; }

    static constexpr int kLimitWidth = 96;
    // Null when some threshold is above every level: no grey is black there.
    const uint8_t *limitRow(int row) const { return m_reachable ? m_limits[row % kCellSize] : nullptr; }

private:
    uint8_t m_pattern[kCellSize][kPatternWidth];
    uint8_t m_limits[kCellSize][kLimitWidth];
    bool m_reachable = true;
};
// The PCL grey encoder's clustered-dot matrix.
const HalftoneMatrix &clusteredDotMatrix();

uint8_t threshold(int row, int column); // of the clustered-dot matrix
// Halftone level of a grey byte: trunc((255 - g) / 1.77), 0 (white) to 144.
uint8_t halftoneLevel(uint8_t grey);

// Halftones `width` grey pixels of one row into one bit a pixel (most
// significant bit first, 1 = black), ORing into `out`, which the caller has
// zeroed. pageRow selects the matrix row. Answers whether every grey byte
// was 255.
bool halftoneRow(const uint8_t *grey, int width, int pageRow, uint8_t *out, const HalftoneMatrix &matrix = clusteredDotMatrix(),
                 CoderPath path = CoderPath::Fastest);

} // namespace tw::pcl
