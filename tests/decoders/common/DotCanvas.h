#pragma once
// The ink planes of a dot printer's page: rows of one-bit dots gathered per
// ink while a stream is read, then painted onto one canvas shared by every
// plane, so that a position means the same dot in each plane.
#include "common/DecodedRaster.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tw::decoders {

// Planes in the order of the colour codes 0, 1, 2 and 4 of the ink-jet
// languages: black, magenta, cyan, yellow.
enum Ink { Black, Magenta, Cyan, Yellow, inkCount };

// The ink of colour code 0 (black), 1 (magenta), 2 (cyan) or 4 (yellow);
// -1 for any other code.
int inkOfColourCode(int code);
const char *inkName(int ink);

// One page's planes. Each plane is a grey raster in which a printed dot is 0
// and an empty one 255, so DecodedRaster::coverage() gives the share of dots
// printed in a cell. A plane that no row reached stays empty (width 0) and
// `used` is false for it.
struct InkPlanes {
    std::array<DecodedRaster, inkCount> planes;
    std::array<bool, inkCount> used{};
};

class DotCanvas {
public:
    // Bits kept for rows, and bytes of the painted planes, at most.
    static constexpr long long maxBytes = RasterComposer::maxBytes;

    // `count` dots of `ink` from stream position (x, y) to the right; `bits`
    // holds them first dot in the high bit of the first byte, 1 = printed.
    // Returns an error text, or an empty string.
    QString addRow(int ink, int x, int y, std::vector<uint8_t> bits, int count);
    // The planes on a canvas holding position (0, 0) and every row; the
    // rows are then forgotten.
    std::optional<InkPlanes> compose(int resolution, QString *error);

private:
    struct Row {
        int ink, x, y, count;
        std::vector<uint8_t> bits;
    };
    std::vector<Row> m_rows;
    long long m_bytes = 0;
};

} // namespace tw::decoders
