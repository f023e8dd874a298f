#include "engine/encoders/pcl/PclRaster.h"

#include "platform/core/CFormat.h"
#include "platform/core/CpuFeatures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tw::pcl {

namespace {

// Eight dots a tile, grown in step, then the white blocks closing in.
constexpr uint8_t kThreshold[kCellSize][kCellSize] = {
    {41, 33, 57, 97, 105, 81, 45, 37, 61, 101, 109, 85},  {25, 1, 9, 113, 137, 129, 29, 5, 13, 117, 141, 133},
    {49, 17, 65, 89, 121, 73, 53, 21, 69, 93, 125, 77},   {103, 111, 87, 43, 35, 59, 99, 107, 83, 47, 39, 63},
    {119, 143, 135, 27, 3, 11, 115, 139, 131, 31, 7, 15}, {95, 127, 79, 51, 19, 67, 91, 123, 75, 55, 23, 71},
    {46, 38, 62, 102, 110, 86, 42, 34, 58, 98, 106, 82},  {30, 6, 14, 118, 142, 134, 26, 2, 10, 114, 138, 130},
    {54, 22, 70, 94, 126, 78, 50, 18, 66, 90, 122, 74},   {100, 108, 84, 48, 40, 64, 104, 112, 88, 44, 36, 60},
    {116, 140, 132, 32, 8, 16, 120, 144, 136, 28, 4, 12}, {92, 124, 75, 56, 24, 72, 96, 128, 80, 52, 20, 68},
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
inline uint8_t halftoneByte(const uint8_t *grey, const uint8_t *thresholds, const uint8_t *level, int count, unsigned &allWhite)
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

// Writes those bytes for an offset of 31 or more, `rest` being the offset less
// 31: 255s, then what is left; answers the byte after them.
inline uint8_t *writeContinuationBytes(uint8_t *out, int rest)
{
    for (; rest >= 255; rest -= 255)
        *out++ = 255;
    *out++ = uint8_t(rest);
    return out;
}

} // namespace

int pageSizeNumber(unsigned paperCode)
{
    switch (paperCode) {
    case 1:
        return 2; // Letter
    case 2:
        return 27; // A3
    case 3:
        return 25; // A5
    case 4:
        return 46; // B4
    case 5:
        return 45; // B5
    case 6:
        return 101; // Half Letter, no custom dimensions
    case 7:
        return 3; // Legal
    default:
        return 26; // A4
    }
}

QByteArray jobHeader(const RasterJobSettings &s, bool colorMode)
{
    QByteArray out("\x1b%-12345X@PJL ENTER LANGUAGE=PCL\r\n\x1b"
                   "E");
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
    return QByteArray("\x1b"
                      "E\x1b%-12345X@PJL EOJ\n\x1b%-12345X");
}

QByteArray cursorPosition(int x, int y) { return cformat("\x1b*p%dx%dY", std::max(x, 0), std::max(y, 0)); }

namespace {

__attribute__((always_inline)) inline int deltaRow(const uint8_t *row, const uint8_t *seed, uint8_t *buffer, int length)
{
    int pos = 0;
    int offset = 0; // unchanged bytes since the last run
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
            if (offset >= 31)
                pos = int(writeContinuationBytes(buffer + pos, offset - 31) - buffer);
            const uint8_t *bytes = row + j + k;
            if (pos + 8 <= length && j + k + 8 <= length)
                std::memcpy(buffer + pos, bytes, 8); // the run and what follows, overwritten later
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
#define TW_WIDE __attribute__((target("avx2,bmi,bmi2,popcnt")))

// Bit i set when byte i of the 64 from `row` differs from the seed.
TW_WIDE inline uint64_t changedWord(const uint8_t *row, const uint8_t *seed)
{
    const auto *r = reinterpret_cast<const __m256i *>(row);
    const auto *s = reinterpret_cast<const __m256i *>(seed);
    const uint32_t low = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(r), _mm256_loadu_si256(s))));
    const uint32_t high = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(r + 1), _mm256_loadu_si256(s + 1))));
    return ~(uint64_t(high) << 32 | low);
}

// The changed bytes of one word of the row (64 bytes, fewer at its end)
// and the bytes where runs start: the first changed byte after an unchanged
// one, and every eighth byte on while the bytes stay changed.
struct RunWord {
    uint64_t changed = 0;
    uint64_t starts = 0;
};

// `before` is the word before (zero at the row's start): its last bits
// carry the run that goes on into this word.
TW_WIDE inline RunWord runWord(uint64_t changed, const RunWord &before)
{
    // Bit p set when bytes p-7..p are all changed, counting the word before.
    using Wide = unsigned __int128;
    const Wide both = Wide(changed) << 64 | before.changed;
    Wide all = both & both << 1;
    all &= all << 2;
    all &= all << 4;
    const uint64_t eight = uint64_t(all >> 64);
    // A run starts 8 bytes after another while all 8 bytes between are
    // changed: spread the starts by 8, 16 and 32 bytes over such stretches.
    uint64_t starts = (changed & ~(changed << 1 | before.changed >> 63)) | ((before.starts >> 56) & eight);
    starts |= (starts << 8) & eight;
    const uint64_t sixteen = eight & eight << 8;
    starts |= (starts << 16) & sixteen;
    starts |= (starts << 32) & (sixteen & sixteen << 16);
    return {changed, starts};
}

// The same, quickly for a word without changes, as most are on a page of
// text and every one on a white row.
TW_WIDE inline RunWord nextWord(uint64_t changed, const RunWord &before)
{
    return changed ? runWord(changed, before) : RunWord();
}

// The changed bytes of word w of the row: whole words compared 64 bytes at
// once, the last one reading nothing past the row.
TW_WIDE inline uint64_t changedAt(const uint8_t *row, const uint8_t *seed, int w, int length)
{
    const int at = 64 * w;
    return at + 64 <= length ? changedWord(row + at, seed + at) : changedBytes(row + at, seed + at, length - at);
}

// The run codes of the row's words in turn: a command byte with (count - 1)
// and the offset (31 and continuation bytes from 31 on), then the run's
// bytes. `budget` is what the offsets' continuation bytes may still take
// before the code grows as long as the row.
class RunWriter {
public:
    TW_WIDE RunWriter(const uint8_t *row, uint8_t *buffer, int length, int budget)
        : m_row(row), m_buffer(buffer), m_out(buffer), m_length(length), m_budget(budget)
    {
    }

    // The runs starting in the word at `base`; `next` is the word after's
    // changed bytes, for a run that reaches into it. False when the
    // continuation bytes use up the budget.
    TW_WIDE bool write(const RunWord &word, uint64_t next, int base)
    {
        // Away from the row's end and the buffer's, each run goes with an
        // eight-byte store that runs on past it, to be overwritten by what
        // follows. A word's runs write at most 64 command bytes, 71 bytes of
        // the row, 7 bytes past them, the continuation bytes of the first
        // offset and one for each of at most two offsets of 31 or more
        // inside the word.
        const int firstOffset = base + int(_tzcnt_u64(word.starts)) - m_end;
        const bool roomy = base + 72 <= m_length && size() + 160 + firstOffset / 255 <= m_length;
        return roomy ? writeRuns<true>(word, next, base) : writeRuns<false>(word, next, base);
    }

    int size() const { return int(m_out - m_buffer); }

private:
    template <bool kRoomy> TW_WIDE bool writeRuns(const RunWord &word, uint64_t next, int base)
    {
        // Locals, so that the byte stores cannot be taken to change them.
        const uint8_t *bytes = m_row + base;
        const uint64_t changed = word.changed, after = next << 1;
        uint8_t *out = m_out;
        int end = m_end - base;
        for (uint64_t starts = word.starts; starts; starts = _blsr_u64(starts)) {
            const int p = int(_tzcnt_u64(starts));
            const uint64_t ahead = (changed >> p) | (after << (63 - p));
            const int run = int(_tzcnt_u64(~ahead | 0x100));
            const int offset = p - end;
            *out++ = uint8_t((run - 1) << 5 | (offset & 31));
            if (offset >= 31) [[unlikely]] {
                if (!writeContinuation(out, offset - 31))
                    return false;
            }
            if (kRoomy)
                std::memcpy(out, bytes + p, 8);
            else
                std::memcpy(out, bytes + p, size_t(run));
            out += run;
            end = p + run;
        }
        m_out = out;
        m_end = base + end;
        return true;
    }

    // Sets the offset of the command byte just written to 31 and writes the
    // rest of the offset after it.
    bool writeContinuation(uint8_t *&out, int rest)
    {
        out[-1] |= 31;
        m_budget -= continuationBytes(rest + 31);
        if (m_budget <= 0)
            return false;
        out = writeContinuationBytes(out, rest);
        return true;
    }

    const uint8_t *m_row;
    uint8_t *m_buffer;
    uint8_t *m_out;
    int m_length;
    int m_budget;
    int m_end = 0; // the byte after the last run
};

// Delta-row coding in two passes over the words of the row. The first
// counts the code's length without the offsets' continuation bytes (the
// changed bytes and a command byte a run); a row whose code would not be
// shorter, as most rows of a photograph are, goes as it is at once. The
// second (for a row that changed at all) writes the runs, the changed
// bytes of the word after at hand for a run that reaches into it.
TW_WIDE int deltaRowWide(const uint8_t *row, const uint8_t *seed, uint8_t *buffer, int length)
{
    const int words = (length + 63) / 64;
    int size = 0;
    RunWord word;
    for (int w = 0; w < words; ++w) {
        word = nextWord(changedAt(row, seed, w, length), word);
        size += std::popcount(word.changed) + std::popcount(word.starts);
    }
    if (size == 0)
        return 0;
    if (size >= length) {
        std::memcpy(buffer, row, size_t(length));
        return length;
    }
    RunWriter writer(row, buffer, length, length - size);
    word = RunWord();
    RunWord next = nextWord(changedAt(row, seed, 0, length), word);
    for (int w = 0; w < words; ++w) {
        word = next;
        next = w + 1 < words ? nextWord(changedAt(row, seed, w + 1, length), word) : RunWord();
        if (word.starts && !writer.write(word, next.changed, 64 * w)) {
            std::memcpy(buffer, row, size_t(length));
            return length;
        }
    }
    return writer.size();
}

// Halftones whole runs of 96 pixels (12 output bytes) of a row, 32 at a
// time: a pixel is black when its grey is at most its column's limit. The
// pixels of each byte are reversed first so that the compare's bits come
// out most significant first. Answers the pixels done; ANDs the greys into
// allWhite.
__attribute__((target("avx2"))) int halftoneWide(const uint8_t *grey, int width, const uint8_t *limits, uint8_t *out,
                                                 unsigned &allWhite)
{
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14,
                                             13, 12, 11, 10, 9, 8);
    constexpr int kStep = HalftoneMatrix::kLimitWidth;
    __m256i all = _mm256_set1_epi8(-1);
    int x = 0;
    for (; x + kStep <= width; x += kStep, out += kStep / 8) {
        for (int k = 0; k < kStep; k += 32) {
            const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(grey + x + k));
            const __m256i limit = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(limits + k));
            const __m256i reversed = _mm256_shuffle_epi8(g, reverse);
            const __m256i black = _mm256_cmpeq_epi8(_mm256_min_epu8(reversed, limit), reversed);
            const uint32_t bits = uint32_t(_mm256_movemask_epi8(black));
            uint32_t before;
            std::memcpy(&before, out + k / 8, 4);
            before |= bits;
            std::memcpy(out + k / 8, &before, 4);
            all = _mm256_and_si256(all, g);
        }
    }
    if (uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(all, _mm256_set1_epi8(-1)))) != 0xFFFFFFFFu)
        allWhite = 0;
    return x;
}
#endif

} // namespace

int compressDeltaRow(const uint8_t *row, const uint8_t *seed, uint8_t *buffer, int length, CoderPath path)
{
    if (!row || !seed || !buffer)
        return -1;
#if defined(__x86_64__)
    if (path == CoderPath::Fastest && hasAvx2Bits())
        return deltaRowWide(row, seed, buffer, length);
#endif
    return deltaRow(row, seed, buffer, length);
}

HalftoneMatrix::HalftoneMatrix(const uint8_t (&thresholds)[kCellSize][kCellSize])
{
    const std::array<uint8_t, 256> &level = levels().level;
    for (int r = 0; r < kCellSize; ++r) {
        for (int c = 0; c < kPatternWidth; ++c)
            m_pattern[r][c] = thresholds[r][c % kCellSize];
        // Levels fall as the grey rises: a pixel is black up to a last grey.
        for (int c = 0; c < kLimitWidth; ++c) {
            const uint8_t t = thresholds[r][c % kCellSize];
            int last = -1;
            while (last < 255 && level[size_t(last + 1)] >= t)
                ++last;
            m_reachable = m_reachable && last >= 0;
            m_limits[r][c / 8 * 8 + 7 - c % 8] = uint8_t(std::max(last, 0));
        }
    }
}

const HalftoneMatrix &clusteredDotMatrix()
{
    static const HalftoneMatrix m(kThreshold);
    return m;
}

uint8_t threshold(int row, int column) { return clusteredDotMatrix().threshold(row, column); }

uint8_t halftoneLevel(uint8_t grey) { return levels().level[grey]; }

bool halftoneRow(const uint8_t *grey, int width, int pageRow, uint8_t *out, const HalftoneMatrix &matrix, CoderPath path)
{
    const uint8_t *pattern = matrix.patternRow(pageRow);
    const uint8_t *level = levels().level.data();
    unsigned allWhite = 255;
    int x = 0;
#if defined(__x86_64__)
    const uint8_t *limits = matrix.limitRow(pageRow);
    if (path == CoderPath::Fastest && limits && hasAvx2()) {
        x = halftoneWide(grey, width, limits, out, allWhite);
        out += x / 8;
    }
#endif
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
