#pragma once
// The predictive run-and-difference coder of the page printers' raster
// bands: one component of one row at a time, each sample predicted from its
// neighbours, runs taken from the row above, from the last value or from a
// cached value, and everything else sent as variable-length differences.
//
// Codes, bits packed least significant first:
//   difference d (-128..127, a byte seen as signed): its class c is the bit
//     length of |d| (8 for -128); class prefix c0 5/3, c1 0/2, c2 2/2,
//     c3 1/3, c4 3/3, c5 7/4, c6 15/5, c7 31/6, c8 63/7 (value/bits), then
//     for classes 1 to 7 the low c bits of d (of d - 1 when negative);
//   literal end mark: 127 in 7 bits;
//   run length L: the difference code of L >> 1 (L odd) or of -(L >> 1)
//     (L even), 0 as -128; a run reaching the row's end is sent as length 0;
//     a length of 255 or more goes out as 255s and then the rest (a run of
//     exactly 255 is 255 and then 0).
//
// Prediction: on a band's first row the first sample predicts 0 and any
// other its left neighbour; on later rows the first sample predicts the one
// above, any other (left + above) >> 1.
//
// State per component, kept from row to row and started afresh for every
// band: S 2, E 255 (the last sample value), C 0 (the value before E),
// R1 and R2 1 (the last two run lengths). At each position the first that
// applies:
//   vertical run (not on a band's first row, not right after a literal):
//     samples equal to the ones above; prefix "0" in S 2, else 3/3; C takes
//     E when the run ends on another value;
//   horizontal run: samples equal to E; no prefix right after a literal,
//     else 3/3 in S 2, 7/4 otherwise; sets R1 and R2;
//   cache run: samples equal to C, which differs from E by more than 7;
//     prefix 1/2 in S 2, else 15/5; swaps C and E, sets R1 and R2, S 2;
//   literal: samples up to the end of the row or until the next two equal
//     the current one. A literal whose second sample equals its first (or
//     that is the row's last sample) is a held-back one-sample literal,
//     sent with the horizontal run that follows: in S 4 with that run's
//     length equal to R2 as "0" and the difference, the run itself left
//     out (R1 takes its length); otherwise as 7/4 (S 2) or 1/2 and the
//     difference, S 4, then the run without prefix; C takes E (a literal
//     whose samples never changed). Longer literals: prefix "0" (S 3),
//     15/5 (S 2) or 31 in the literal-prefix width (S 4), the differences,
//     the end mark unless the row ended; C takes the value before the
//     literal's last change, S 3.
// Every component row starts on a byte boundary and ends with its partial
// byte.
#include "platform/core/CpuFeatures.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tw {

class PredictiveBandCoder {
public:
    // The width in bits of the state-4 literal prefix (the value 31): 5 for
    // the colour page bands, 6 for the host-based planes. The fastest path
    // codes long literals sixteen differences at a time.
    explicit PredictiveBandCoder(int literalPrefixBits = 5, CoderPath path = CoderPath::Fastest);

    // S 2, E 255, C 0, R1 1, R2 1: the state at the start of a band.
    void reset();
    // Codes `width` samples of one component; `above` is the same
    // component's row above, null on the band's first row. Writes at most
    // maxRowBytes(width) bytes into `out` (the bytes past the answer are
    // scratch) and answers how many make the code.
    size_t codeRow(const uint8_t *row, const uint8_t *above, int width, uint8_t *out);
    // No row of `width` samples codes longer (16 bits a sample at worst,
    // one held-back literal of 17 bits and the last partial byte), with 8
    // bytes more for the coder's whole-word stores.
    static size_t maxRowBytes(int width) { return 2 * size_t(width) + 2 + 8; }

private:
    class BitWriter;
    template <bool kAbove> size_t codeRow(const uint8_t *row, const uint8_t *above, int width, uint8_t *out);
    template <bool kAbove>
    static int codeSteadyPairs(const uint8_t *row, const uint8_t *above, int i, int n, unsigned &e, unsigned &c, int &r1,
                               BitWriter &w);
    struct State {
        int s = 2;
        uint8_t e = 255;
        uint8_t c = 0;
        int r1 = 1;
        int r2 = 1;
    };
    int m_literalPrefixBits;
    bool m_wide;
    State m_state;
};

// Fills row y of a band as its component planes, one after the other
// (components x width bytes from `planes`).
using BandPlaneRows = std::function<void(int y, uint8_t *planes)>;

// A band of `width` x `height` pixels of `components` components, coded row
// by row (top to bottom), in each row component by component, every
// component with a coder of its own started afresh. `rows` hands over each
// row as planes, into `work`, which holds 2 x width x components bytes (the
// row and the one above); `out` holds codedBandCapacity(...) bytes. Answers
// the bytes written.
size_t codePlanarBand(const BandPlaneRows &rows, int width, int height, int components, int literalPrefixBits, uint8_t *work,
                      uint8_t *out, CoderPath path = CoderPath::Fastest);
// The same for a band of interleaved bytes (`components` bytes a pixel,
// rows one after the other), taken apart row by row.
size_t codeInterleavedBand(const uint8_t *pixels, int width, int height, int components, int literalPrefixBits, uint8_t *work,
                           uint8_t *out, CoderPath path = CoderPath::Fastest);
size_t codedBandCapacity(int width, int height, int components);

} // namespace tw
