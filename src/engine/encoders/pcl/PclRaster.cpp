#include "engine/encoders/pcl/PclRaster.h"

#include "platform/core/CFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tw::pcl {

namespace {

// Eight dots a tile, grown in step, then the white blocks closing in.
constexpr uint8_t kThreshold[kCellSize][kCellSize] = {
    {41, 33, 57, 97, 105, 81, 45, 37, 61, 101, 109, 85},
    {25, 1, 9, 113, 137, 129, 29, 5, 13, 117, 141, 133},
    {49, 17, 65, 89, 121, 73, 53, 21, 69, 93, 125, 77},
    {103, 111, 87, 43, 35, 59, 99, 107, 83, 47, 39, 63},
    {119, 143, 135, 27, 3, 11, 115, 139, 131, 31, 7, 15},
    {95, 127, 79, 51, 19, 67, 91, 123, 75, 55, 23, 71},
    {46, 38, 62, 102, 110, 86, 42, 34, 58, 98, 106, 82},
    {30, 6, 14, 118, 142, 134, 26, 2, 10, 114, 138, 130},
    {54, 22, 70, 94, 126, 78, 50, 18, 66, 90, 122, 74},
    {100, 108, 84, 48, 40, 64, 104, 112, 88, 44, 36, 60},
    {116, 140, 132, 32, 8, 16, 120, 144, 136, 28, 4, 12},
    {92, 124, 75, 56, 24, 72, 96, 128, 80, 52, 20, 68},
};

constexpr int kPatternWidth = HalftoneMatrix::kPatternWidth;

struct LevelTable {
    std::array<uint8_t, 256> level{};
    LevelTable()
    {
        for (int g = 0; g < 256; ++g)
            level[size_t(g)] = uint8_t(double(255 - g) / 1.77);
    }
};

const LevelTable &levels()
{
    static const LevelTable t;
    return t;
}

// Eight pixels from `grey` into one byte; `thresholds` are those of the eight columns.
inline uint8_t halftoneByte(const uint8_t *grey, const uint8_t *thresholds, const uint8_t *level, int count,
                            unsigned &allWhite)
{
    unsigned byte = 0;
    for (int b = 0; b < count; ++b) {
        const uint8_t g = grey[b];
        allWhite &= g;
        byte |= unsigned(level[g] >= thresholds[b]) << (7 - b);
    }
    return uint8_t(byte);
}

// Bit i set when byte i of the `n` bytes (at most 64) differs from the seed.
__attribute__((always_inline)) inline uint64_t changedBytes(const uint8_t *row, const uint8_t *seed, int n)
{
    uint64_t same = 0;
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(seed + i));
        same |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)))) << i;
    }
#endif
    for (; i < n; ++i)
        same |= uint64_t(row[i] == seed[i]) << i;
    const uint64_t inside = n == 64 ? ~0ull : (1ull << n) - 1;
    return ~same & inside;
}

// Continuation bytes after the command byte for an offset.
inline int continuationBytes(int offset) { return offset >= 31 ? (offset - 31) / 255 + 1 : 0; }

} // namespace

int pageSizeNumber(unsigned paperCode)
{
    switch (paperCode) {
    case 1: return 2;     // Letter
    case 2: return 27;    // A3
    case 3: return 25;    // A5
    case 4: return 46;    // B4
    case 5: return 45;    // B5
    case 6: return 101;   // Half Letter, no custom dimensions
    case 7: return 3;     // Legal
    default: return 26;   // A4
    }
}

QByteArray jobHeader(const RasterJobSettings &s, bool colorMode)
{
    QByteArray out("\x1b%-12345X@PJL ENTER LANGUAGE=PCL\r\n\x1b" "E");
    out += cformat("\x1b*t%dR", s.resolution);
    out += cformat("\x1b&u%dD", s.resolution);
    out += "\x1b*r0F";
    out += cformat("\x1b&l1x%da%do%dS", pageSizeNumber(s.paperCode), s.orientation ? 1 : 0, s.duplex ? 1 : 0);
    if (colorMode)
        out += cformat("\x1b&b%dM", s.color ? 0 : 1);
    out += "\x1b&l1c10E\x1b&a10L";
    return out;
}

QByteArray jobTrailer()
{
    return QByteArray("\x1b" "E\x1b%-12345X@PJL EOJ\n\x1b%-12345X");
}

QByteArray cursorPosition(int x, int y)
{
    return cformat("\x1b*p%dx%dY", std::max(x, 0), std::max(y, 0));
}

namespace {

__attribute__((always_inline)) inline int deltaRow(const uint8_t *row, const uint8_t *seed, uint8_t *buffer,
                                                    int length)
{
    int pos = 0;
    int offset = 0;   // unchanged bytes since the last run
    // The row in chunks of 64 bytes, one bit a byte: a run of up to eight
    // changed bytes is taken from the bits when all eight bits after its
    // start lie in the chunk (or the row ends there); else the next chunk
    // starts at the run.
    for (int j = 0; j < length;) {
        const int n = std::min(64, length - j);
        const bool last = j + n == length;
        const uint64_t changed = changedBytes(row + j, seed + j, n);
        int k = 0;
        while (k < n) {
            const uint64_t rest = changed >> k;
            if (rest == 0) {
                offset += n - k;
                k = n;
                break;
            }
            const int skip = std::countr_zero(rest);
            k += skip;
            offset += skip;
            if (!last && k > n - 8)
                break;
            // A run: command byte with (count - 1) and the offset (31 and
            // continuation bytes from 31 on), then the bytes. The output must
            // stay shorter than the row, else the row goes as it is.
            const int run = std::min(8, std::countr_one(changed >> k));
            if (pos + 1 + continuationBytes(offset) + run >= length) {
                std::memcpy(buffer, row, size_t(length));
                return length;
            }
            buffer[pos++] = uint8_t((run - 1) << 5 | std::min(offset, 31));
            if (offset >= 31) {
                int rest255 = offset - 31;
                for (; rest255 >= 255; rest255 -= 255)
                    buffer[pos++] = 255;
                buffer[pos++] = uint8_t(rest255);
            }
            const uint8_t *bytes = row + j + k;
            if (pos + 8 <= length && j + k + 8 <= length)
                std::memcpy(buffer + pos, bytes, 8);   // the run and what follows, overwritten later
            else
                std::memcpy(buffer + pos, bytes, size_t(run));
            pos += run;
            k += run;
            offset = 0;
        }
        j += k;
    }
    return pos;
}

#if defined(__x86_64__)
// The same with the bit scans and wide compares of processors from 2013 on
// (no zero test around each scan), chosen at run time.
__attribute__((target("avx2,bmi,bmi2,lzcnt"))) int deltaRowWide(const uint8_t *row, const uint8_t *seed,
                                                                 uint8_t *buffer, int length)
{
    return deltaRow(row, seed, buffer, length);
}

bool hasWideBitScans()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")
                            && __builtin_cpu_supports("bmi2");
    return has;
}
#endif

} // namespace

int compressDeltaRow(const uint8_t *row, const uint8_t *seed, uint8_t *buffer, int length)
{
    if (!row || !seed || !buffer)
        return -1;
#if defined(__x86_64__)
    if (hasWideBitScans())
        return deltaRowWide(row, seed, buffer, length);
#endif
    return deltaRow(row, seed, buffer, length);
}

HalftoneMatrix::HalftoneMatrix(const uint8_t (&thresholds)[kCellSize][kCellSize])
{
    for (int r = 0; r < kCellSize; ++r)
        for (int c = 0; c < kPatternWidth; ++c)
            m_pattern[r][c] = thresholds[r][c % kCellSize];
}

const HalftoneMatrix &clusteredDotMatrix()
{
    static const HalftoneMatrix m(kThreshold);
    return m;
}

uint8_t threshold(int row, int column)
{
    return clusteredDotMatrix().threshold(row, column);
}

uint8_t halftoneLevel(uint8_t grey)
{
    return levels().level[grey];
}

bool halftoneRow(const uint8_t *grey, int width, int pageRow, uint8_t *out, const HalftoneMatrix &matrix)
{
    const uint8_t *pattern = matrix.patternRow(pageRow);
    const uint8_t *level = levels().level.data();
    unsigned allWhite = 255;
    int x = 0;
    for (; x + kPatternWidth <= width; x += kPatternWidth, out += 3) {
        out[0] |= halftoneByte(grey + x, pattern, level, 8, allWhite);
        out[1] |= halftoneByte(grey + x + 8, pattern + 8, level, 8, allWhite);
        out[2] |= halftoneByte(grey + x + 16, pattern + 16, level, 8, allWhite);
    }
    for (int p = 0; x < width; x += 8, p += 8, ++out)
        *out |= halftoneByte(grey + x, pattern + p, level, std::min(8, width - x), allWhite);
    return allWhite == 255;
}

} // namespace tw::pcl
