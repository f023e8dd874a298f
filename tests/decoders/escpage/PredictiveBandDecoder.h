#pragma once
// The predictive bit-level band code of ESC/Page-Color bands (and the planes
// of ESC/Page-S, with a wider state-4 literal prefix), decoded for tests.
//
// A band is `rows` rows of `width` samples in each of `components`
// components (R, G, B for colour bands). It is coded row by row, each row
// component by component, every component row starting on a byte boundary
// (the unused high bits of its last byte are 0). Bits are read least
// significant first; a code of value V and length N is the N bits of V,
// low bit first.
//
// Samples. Each sample is predicted: on the band's first row the first
// sample from 0 and the others from the sample to the left; on later rows
// the first sample from the sample above, the others from (left + above) >> 1.
// A coded difference d (-128..127) gives the sample (prediction + d) mod 256.
//
// Difference code: a class prefix, then for classes 1-7 the c low bits of d
// (of d - 1 when d is negative). Prefixes, as bits in reading order: 101 class
// 0 (d = 0), 00 class 1, 01 class 2, 100 class 3, 110 class 4, 1110 class 5,
// 11110 class 6, 111110 class 7, 1111110 class 8 (d = -128); 1111111 is the
// literal end mark.
//
// Run length: one difference code d per part, read as 2d + 1 for d >= 0,
// -2d for d < 0, 0 for -128. A first part of 0 means "to the end of the row";
// a part of 255 adds 255 and another part follows (a later 0 adds nothing).
//
// State per component, kept from row to row and fresh for every band: S (2),
// the last sample E (255), the cached value C (0), run lengths R1 and R2
// (1, 1). Steps along a row, chosen by a prefix that depends on S:
//
//   step                          S 2      S 3      S 4
//   vertical run                  0        110      110
//   horizontal run                110      1110     1110
//   cache run                     10       11110    11110
//   literal                       11110    0        11111 (+ 0s)
//   one-sample literal            1110     10       10
//   one-sample literal + R2 run   -        -        0
//
//   The state-4 literal prefix is the value 31 in the literal-prefix width:
//   11111 in 5 bits (ESC/Page-Color), 111110 in 6 bits (ESC/Page-S).
//
//   vertical run: a length; samples copied from the row above (never on the
//     band's first row); C becomes E unless the run's last sample is E.
//   horizontal run: a length; samples equal to E.
//   cache run: a length; samples equal to C; C becomes E; S becomes 2.
//   literal: difference codes, one sample each, until the end mark or the
//     end of the row; C becomes the value the samples last changed from (E
//     for a single sample); S becomes 3. After an end mark a horizontal run
//     length follows at once, without a prefix.
//   one-sample literal: one difference code; C becomes E; S becomes 4; then,
//     unless the row has ended, a horizontal run length without a prefix.
//   one-sample literal + R2 run: one difference code, then R2 samples equal
//     to it with no length written.
//   After a horizontal or cache run (the R2 run too) of length L: R2 becomes
//     L when L equals R1, and R1 becomes L. After every step E is the last
//     sample.
//
// Rejected, with a text naming the row, component and sample: prefixes and
// codes that do not exist, runs past the end of the row, an end mark where a
// length is due, a vertical run on the first row, padding bits that are not
// 0, and a block that ends early or holds bytes after the last row.
#include <QString>

#include <cstdint>
#include <vector>

namespace tw::decoders {

struct PredictiveBand {
    int width = 0;
    int rows = 0;
    int components = 3;
    int literalPrefixBits = 5; // state-4 literal prefix: 5 for ESC/Page-Color, 6 for ESC/Page-S
};

// Decodes `size` bytes into band.rows x band.width x band.components samples
// (components interleaved per pixel). Returns an error text, or an empty string.
QString decodePredictiveBand(const uint8_t *data, qsizetype size, const PredictiveBand &band, std::vector<uint8_t> *samples);

} // namespace tw::decoders
