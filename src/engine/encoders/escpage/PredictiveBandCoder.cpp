#include "engine/encoders/escpage/PredictiveBandCoder.h"

#include "engine/raster/ByteRuns.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tw {

namespace {

struct Code {
    uint64_t value;
    unsigned bits;
};

// Code b sent right after code a.
constexpr Code then(Code a, Code b) { return {a.value | b.value << a.bits, a.bits + b.bits}; }

// The difference code of every byte value, read as a signed difference: the
// code's value in the low 16 bits, its length above.
struct CodeTable {
    uint32_t code[256];
};

// The prefix of each difference class (the bit length of |d|, 8 for -128).
constexpr uint8_t kPrefixValue[9] = {5, 0, 2, 1, 3, 7, 15, 31, 63};
constexpr uint8_t kPrefixBits[9] = {3, 2, 2, 3, 3, 4, 5, 6, 7};

constexpr CodeTable makeDifferenceCodes()
{
    CodeTable t{};
    for (int v = 0; v < 256; ++v) {
        const int d = v < 128 ? v : v - 256;
        const int magnitude = d < 0 ? -d : d;
        int c = 0;
        while ((magnitude >> c) != 0)
            ++c;
        unsigned code = kPrefixValue[c];
        unsigned bits = kPrefixBits[c];
        if (c >= 1 && c <= 7) {
            code |= (unsigned(d < 0 ? d - 1 : d) & ((1u << c) - 1)) << bits;
            bits += unsigned(c);
        }
        t.code[v] = code | bits << 16;
    }
    return t;
}

constexpr CodeTable kDifference = makeDifferenceCodes();
constexpr Code kEndMark = {127, 7};

constexpr uint32_t codeValue(uint32_t code) { return code & 0xFFFF; }
constexpr unsigned codeBits(uint32_t code) { return code >> 16; }
Code differenceCode(uint8_t d) { return {codeValue(kDifference.code[d]), codeBits(kDifference.code[d])}; }

// The signed value a run length is sent as (0 stands for -128).
constexpr uint8_t lengthValue(int length)
{
    if (length == 0)
        return 128;
    return (length & 1) ? uint8_t(length >> 1) : uint8_t(-(length >> 1));
}

// The codes of run lengths 0 to 254, as the difference table holds them.
constexpr CodeTable makeLengthCodes()
{
    CodeTable t{};
    for (int length = 0; length < 255; ++length)
        t.code[length] = kDifference.code[lengthValue(length)];
    return t;
}

constexpr CodeTable kLength = makeLengthCodes();

// The difference codes behind the one-bit prefix "0".
constexpr CodeTable makeZeroPrefixedCodes()
{
    CodeTable t{};
    for (int v = 0; v < 256; ++v)
        t.code[v] = codeValue(kDifference.code[v]) << 1 | (codeBits(kDifference.code[v]) + 1) << 16;
    return t;
}

constexpr CodeTable kZeroPrefixed = makeZeroPrefixedCodes();

// Codes gathered least significant bit first in a 64-bit word; every put
// stores the whole word and moves on by its whole bytes, so that fewer than
// 8 bits wait after it. A put takes at most 56 bits, and the stores reach
// up to 7 bytes past the code written so far (maxRowBytes allows for them).
struct BitSink {
    uint8_t *at;
    uint64_t word = 0;
    unsigned bits = 0;
};

[[gnu::always_inline]] inline void putBits(BitSink &sink, uint64_t value, unsigned bits)
{
    sink.word |= value << sink.bits;
    sink.bits += bits;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(sink.at, &sink.word, 8);
    } else {
        for (int k = 0; k < 8; ++k)
            sink.at[k] = uint8_t(sink.word >> (8 * k));
    }
    const unsigned bytes = sink.bits / 8;
    sink.at += bytes;
    sink.word >>= 8 * bytes; // at most 56
    sink.bits %= 8;
}

using byteruns::firstSetByte;
using byteruns::load64;
using byteruns::matchOf;
using byteruns::runOf;

// The last sample of a literal that goes on at `from`: the first sample
// that the next two repeat, or the row's last. Eight positions at a time:
// a zero byte of (a ^ b) | (a ^ c) marks a sample equal to the next two.
int literalEnd(const uint8_t *row, int from, int n)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    int k = from;
    for (; k + 10 <= n; k += 8) {
        const uint64_t a = load64(row + k);
        const uint64_t t = (a ^ load64(row + k + 1)) | (a ^ load64(row + k + 2));
        if (const uint64_t zero = (t - kOnes) & ~t & kHighs)
            return k + firstSetByte(zero);
    }
    for (; k + 2 < n; ++k) {
        if (row[k + 1] == row[k] && row[k + 2] == row[k])
            return k;
    }
    return n - 1;
}

// Splits `width` RGB pixels into three planes.
void splitRgb(const uint8_t *source, int width, uint8_t *r, uint8_t *g, uint8_t *b, int from = 0)
{
    for (int x = from; x < width; ++x) {
        r[x] = source[3 * size_t(x)];
        g[x] = source[3 * size_t(x) + 1];
        b[x] = source[3 * size_t(x) + 2];
    }
}

#if defined(__x86_64__)
// The same sixteen pixels at a time with byte shuffles, chosen at run time.
__attribute__((target("ssse3"))) void splitRgbShuffled(const uint8_t *source, int width, uint8_t *r, uint8_t *g, uint8_t *b)
{
    // Which byte of each 16-byte third goes where in a plane's 16 bytes (-1: none).
    const __m128i r0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i r1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i r2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    const __m128i g0 = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i g1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
    const __m128i g2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
    const __m128i b0 = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i b1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
    const __m128i b2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const uint8_t *p = source + 3 * size_t(x);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
        const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32));
        const __m128i red = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, r0), _mm_shuffle_epi8(m, r1)), _mm_shuffle_epi8(z, r2));
        const __m128i green =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, g0), _mm_shuffle_epi8(m, g1)), _mm_shuffle_epi8(z, g2));
        const __m128i blue =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, b0), _mm_shuffle_epi8(m, b1)), _mm_shuffle_epi8(z, b2));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(r + x), red);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(g + x), green);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(b + x), blue);
    }
    splitRgb(source, width, r, g, b, x);
}

// A table of the nine difference classes for a byte shuffle.
template <class Entry> constexpr std::array<uint8_t, 16> classTable(Entry entry)
{
    std::array<uint8_t, 16> t{};
    for (int c = 0; c <= 8; ++c)
        t[size_t(c)] = uint8_t(entry(c));
    return t;
}

constexpr bool hasPayload(int c) { return c >= 1 && c <= 7; }
constexpr auto kClassPrefix = classTable([](int c) { return kPrefixValue[c]; });
constexpr auto kClassScale = classTable([](int c) { return hasPayload(c) ? 1 << kPrefixBits[c] : 0; });
constexpr auto kClassMask = classTable([](int c) { return hasPayload(c) ? (1 << c) - 1 : 0; });
constexpr auto kClassBits = classTable([](int c) { return kPrefixBits[c] + (hasPayload(c) ? c : 0); });

__attribute__((target("avx2"))) inline __m128i loadTable(const std::array<uint8_t, 16> &t)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.data()));
}

template <bool kAbove>
__attribute__((target("avx2"))) inline __m128i differences16(const uint8_t *row, const uint8_t *above, int k)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + k));
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + k - 1));
    if constexpr (!kAbove)
        return _mm_sub_epi8(v, left);
    // (left + above) >> 1: the rounded-up average less the dropped half.
    const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + k));
    const __m128i half = _mm_and_si128(_mm_xor_si128(left, up), _mm_set1_epi8(1));
    return _mm_sub_epi8(v, _mm_sub_epi8(_mm_avg_epu8(left, up), half));
}

// Joins the codes of each pair of lanes into one lane twice as wide.
__attribute__((target("avx2"))) inline void joinPairs32(__m256i &value, __m256i &bits)
{
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    const __m256i first = _mm256_and_si256(bits, low);
    value = _mm256_or_si256(_mm256_and_si256(value, low), _mm256_sllv_epi32(_mm256_srli_epi32(value, 16), first));
    bits = _mm256_add_epi32(first, _mm256_srli_epi32(bits, 16));
}

__attribute__((target("avx2"))) inline void joinPairs64(__m256i &value, __m256i &bits)
{
    const __m256i low = _mm256_set1_epi64x(0xFFFFFFFF);
    const __m256i first = _mm256_and_si256(bits, low);
    value = _mm256_or_si256(_mm256_and_si256(value, low), _mm256_sllv_epi64(_mm256_srli_epi64(value, 32), first));
    bits = _mm256_add_epi64(first, _mm256_srli_epi64(bits, 32));
}

// The difference codes of sixteen samples from k on, each one's class from
// the bit lengths of the nibbles of its magnitude, its code from the class
// (prefix, then the low bits of the difference, less one when negative),
// the codes of lanes from `count` on left out (no bits) when `kTail`, then
// pairs and pairs of pairs joined by variable shifts into four groups of
// four codes (52 bits at most), each one put.
template <bool kAbove, bool kTail>
__attribute__((target("avx2,bmi2"))) inline void putSixteenDifferences(const uint8_t *row, const uint8_t *above, int k, int count,
                                                                       BitSink &out)
{
    const __m128i nibble = _mm_set1_epi8(15);
    const __m128i highClass = _mm_setr_epi8(0, 5, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8);
    const __m128i lowClass = _mm_setr_epi8(0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4);
    const __m128i d = differences16<kAbove>(row, above, k);
    const __m128i magnitude = _mm_abs_epi8(d);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(magnitude, 4), nibble);
    const __m128i cls =
        _mm_max_epu8(_mm_shuffle_epi8(highClass, high), _mm_shuffle_epi8(lowClass, _mm_and_si128(magnitude, nibble)));
    const __m128i lessOne = _mm_add_epi8(d, _mm_cmpgt_epi8(_mm_setzero_si128(), d));
    const __m128i payload = _mm_and_si128(lessOne, _mm_shuffle_epi8(loadTable(kClassMask), cls));
    __m256i value = _mm256_add_epi16(
        _mm256_cvtepu8_epi16(_mm_shuffle_epi8(loadTable(kClassPrefix), cls)),
        _mm256_mullo_epi16(_mm256_cvtepu8_epi16(payload), _mm256_cvtepu8_epi16(_mm_shuffle_epi8(loadTable(kClassScale), cls))));
    __m256i bits = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(loadTable(kClassBits), cls));
    if constexpr (kTail) {
        const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m256i inside = _mm256_cmpgt_epi16(_mm256_set1_epi16(int16_t(count)), lane);
        value = _mm256_and_si256(value, inside);
        bits = _mm256_and_si256(bits, inside);
    }
    joinPairs32(value, bits);
    joinPairs64(value, bits);
    putBits(out, uint64_t(_mm256_extract_epi64(value, 0)), unsigned(_mm256_extract_epi64(bits, 0)));
    putBits(out, uint64_t(_mm256_extract_epi64(value, 1)), unsigned(_mm256_extract_epi64(bits, 1)));
    putBits(out, uint64_t(_mm256_extract_epi64(value, 2)), unsigned(_mm256_extract_epi64(bits, 2)));
    putBits(out, uint64_t(_mm256_extract_epi64(value, 3)), unsigned(_mm256_extract_epi64(bits, 3)));
}

// Writes the difference codes of samples `from` to `last` of a literal,
// sixteen at a time while sixteen lie in the row (of n samples); only the
// last, partial step leaves codes out. Answers the samples coded.
template <bool kAbove>
__attribute__((target("avx2,bmi2"))) int putWideDifferences(const uint8_t *row, const uint8_t *above, int from, int last, int n,
                                                            BitSink &sink)
{
    BitSink out = sink;
    int k = from;
    for (; k + 16 <= last + 1 && k + 16 <= n; k += 16)
        putSixteenDifferences<kAbove, false>(row, above, k, 16, out);
    if (k <= last && k + 16 <= n) {
        putSixteenDifferences<kAbove, true>(row, above, k, last + 1 - k, out);
        k = last + 1;
    }
    sink = out;
    return k - from;
}

#endif

// One row of `width` interleaved pixels taken apart into its planes.
void splitInterleavedRow(const uint8_t *source, int width, int components, uint8_t *planes)
{
    if (components == 3) {
        uint8_t *r = planes, *g = planes + width, *b = planes + 2 * size_t(width);
#if defined(__x86_64__)
        if (hasSsse3())
            return splitRgbShuffled(source, width, r, g, b);
#endif
        return splitRgb(source, width, r, g, b);
    }
    for (int c = 0; c < components; ++c) {
        uint8_t *plane = planes + size_t(c) * size_t(width);
        for (int x = 0; x < width; ++x)
            plane[x] = source[size_t(x) * size_t(components) + size_t(c)];
    }
}

} // namespace

// The coder's bits, with the codes it writes.
class PredictiveBandCoder::BitWriter {
public:
    explicit BitWriter(uint8_t *out) : m_start(out), m_sink{out} {}

    [[gnu::always_inline]] void put(uint64_t value, unsigned bits) { putBits(m_sink, value, bits); }
    BitSink &sink() { return m_sink; }
    void put(Code code) { put(code.value, code.bits); }
    void putDifference(uint8_t d) { put(differenceCode(d)); }
    // The difference codes of samples from to last (inclusive), four codes
    // a write (52 bits at most).
    template <class Difference> void putDifferences(int from, int last, const Difference &difference)
    {
        int k = from;
        for (; k + 3 <= last; k += 4) {
            uint64_t value = 0;
            unsigned bits = 0;
            for (int j = 0; j < 4; ++j) {
                const uint32_t code = kDifference.code[difference(k + j)];
                value |= uint64_t(codeValue(code)) << bits;
                bits += codeBits(code);
            }
            put(value, bits);
        }
        for (; k <= last; ++k)
            putDifference(difference(k));
    }
    // `code`, then a run's length; a run reaching the row's end goes out as
    // 0. A length below 255, the common one, goes out with the code in one
    // write.
    [[gnu::always_inline]] void putWithLength(Code code, int length, bool reachesEnd)
    {
        if (reachesEnd)
            length = 0;
        if (length < 255) {
            const uint32_t l = kLength.code[length];
            put(then(code, {codeValue(l), codeBits(l)}));
            return;
        }
        put(code);
        for (; length >= 255; length -= 255)
            putDifference(lengthValue(255));
        putDifference(lengthValue(length));
    }
    // Writes the last partial byte; answers the bytes written in all.
    size_t finish()
    {
        if (m_sink.bits > 0)
            *m_sink.at++ = uint8_t(m_sink.word);
        return size_t(m_sink.at - m_start);
    }

private:
    uint8_t *m_start;
    BitSink m_sink;
};

PredictiveBandCoder::PredictiveBandCoder(int literalPrefixBits, CoderPath path)
    : m_literalPrefixBits(literalPrefixBits), m_wide(path == CoderPath::Fastest && hasAvx2Bits())
{
    reset();
}

void PredictiveBandCoder::reset() { m_state = State(); }

size_t PredictiveBandCoder::codeRow(const uint8_t *row, const uint8_t *above, int n, uint8_t *out)
{
    return above ? codeRow<true>(row, above, n, out) : codeRow<false>(row, nullptr, n, out);
}

// The row's code, compiled apart for a band's first row (no row above) and
// the others.
template <bool kAbove> size_t PredictiveBandCoder::codeRow(const uint8_t *row, const uint8_t *above, int n, uint8_t *out)
{
    // The state in plain locals, each a whole register: the coder's stores
    // could otherwise alias it, and byte-wide fields kept in memory would
    // be reloaded wider than they were stored.
    unsigned s = unsigned(m_state.s), e = m_state.e, c = m_state.c;
    int r1 = m_state.r1, r2 = m_state.r2;
    const auto noteRun = [&r1, &r2](int length) {
        r2 = length == r1 ? length : r2;
        r1 = length;
    };
    BitWriter w(out);
    bool afterLiteral = false; // a literal's end mark implies a horizontal run
    int i = 0;
    while (i < n) {
        if (s == 4 && r2 == 1 && i > 0) {
            i = codeSteadyPairs<kAbove>(row, above, i, n, e, c, r1, w);
            if (i == n)
                break;
        }
        const unsigned v = row[i];
        if (kAbove && !afterLiteral && v == above[i]) {
            const int length = matchOf(row + i, above + i, n - i);
            w.putWithLength(s == 2 ? Code{0, 1} : Code{3, 3}, length, i + length == n);
            const unsigned last = row[i + length - 1];
            if (last != e) {
                c = e;
                e = last;
            }
            i += length;
            continue;
        }
        if (v == e) {
            const int length = runOf(row + i, n - i, uint8_t(v));
            const Code prefix = afterLiteral ? Code{0, 0} : s == 2 ? Code{3, 3} : Code{7, 4};
            w.putWithLength(prefix, length, i + length == n);
            noteRun(length);
            afterLiteral = false;
            i += length;
            continue;
        }
        if (v == c && std::abs(int(v) - int(e)) > 7) {
            const int length = runOf(row + i, n - i, uint8_t(v));
            w.putWithLength(s == 2 ? Code{1, 2} : Code{15, 5}, length, i + length == n);
            noteRun(length);
            c = e;
            e = v;
            s = 2;
            i += length;
            continue;
        }
        // The sample less its prediction, modulo 256.
        const uint8_t first =
            kAbove ? uint8_t(v - (i ? (row[i - 1] + above[i]) >> 1 : above[0])) : uint8_t(v - (i ? row[i - 1] : 0));
        if (i + 1 == n || row[i + 1] == v) {
            // A one-sample literal, sent with the horizontal run after it.
            const int length = i + 1 == n ? 0 : i + 2 < n && row[i + 2] != v ? 1 : runOf(row + i + 1, n - i - 1, uint8_t(v));
            if (s == 4 && length > 0 && length == r2) {
                w.put(then({0, 1}, differenceCode(first)));
                r1 = length;
            } else {
                const Code code = then(s == 2 ? Code{7, 4} : Code{1, 2}, differenceCode(first));
                s = 4;
                if (length > 0) {
                    w.putWithLength(code, length, i + 1 + length == n);
                    noteRun(length);
                } else {
                    w.put(code);
                }
            }
            c = e;
            e = v;
            i += 1 + length;
            continue;
        }
        // A literal of two or more samples, up to the row's end or to a
        // sample that the next two repeat.
        const int last = literalEnd(row, i + 1, n);
        const Code prefix = s == 3 ? Code{0, 1} : s == 2 ? Code{15, 5} : Code{31, unsigned(m_literalPrefixBits)};
        w.put(then(prefix, differenceCode(first)));
        int from = i + 1;
#if defined(__x86_64__)
        if (m_wide) {
            if (last - from >= 3)
                from += putWideDifferences<kAbove>(row, above, from, last, n, w.sink());
        }
#endif
        if constexpr (kAbove) {
            w.putDifferences(from, last, [&](int k) { return uint8_t(row[k] - ((row[k - 1] + above[k]) >> 1)); });
        } else {
            w.putDifferences(from, last, [&](int k) { return uint8_t(row[k] - row[k - 1]); });
        }
        const bool reachesEnd = last + 1 == n;
        if (!reachesEnd)
            w.put(kEndMark);
        int change = last;
        while (change > i && row[change] == row[change - 1])
            --change;
        c = change > i ? row[change - 1] : e;
        e = row[last];
        s = 3;
        afterLiteral = !reachesEnd;
        i = last + 1;
    }
    m_state = State{int(s), uint8_t(e), uint8_t(c), r1, r2};
    return w.finish();
}

// A smoothed photograph's planes come in pairs of equal samples: every
// other row repeats the one above it, and the rows between are mostly
// pairs, each a held-back one-sample literal with a run of 1. Once the
// state is S 4 with R2 1, such a pair goes out as "0" and the difference
// and leaves the state as it was, as does a pair on the cache value close
// to E; a run of the row above, and a longer run after one sample that does
// not set R2, keep S 4 and R2 1 too. This loop codes those from i (not the
// row's first sample) on, as codeRow would, in a loop small enough to stay
// in registers, and stops at anything else (a horizontal or cache run, a
// longer literal, a run that sets R2, the row's last two samples), where
// codeRow goes on. Its branches stay: they let the processor run ahead on
// the likely pair, where a branch-free step would wait for each load.
template <bool kAbove>
int PredictiveBandCoder::codeSteadyPairs(const uint8_t *row, const uint8_t *above, int i, int n, unsigned &eState,
                                         unsigned &cState, int &r1State, BitWriter &writer)
{
    // Locals, so that the coder's byte stores cannot be taken to change them.
    unsigned e = eState, c = cState;
    int r1 = r1State;
    BitWriter w = writer;
    while (i + 2 < n) {
        const unsigned v = row[i];
        if (kAbove && v == above[i]) {
            const int length = matchOf(row + i, above + i, n - i);
            w.putWithLength({3, 3}, length, i + length == n);
            const unsigned last = row[i + length - 1];
            c = last != e ? e : c;
            e = last;
            i += length;
            continue;
        }
        if (v == e || (v == c && std::abs(int(v) - int(e)) > 7) || row[i + 1] != v)
            break;
        const uint8_t d = kAbove ? uint8_t(v - ((row[i - 1] + above[i]) >> 1)) : uint8_t(v - row[i - 1]);
        if (row[i + 2] != v) {
            const uint32_t code = kZeroPrefixed.code[d];
            r1 = 1;
            i += 2;
            // The next pair too, in the same write, when it is one (E is now
            // v, C the E before).
            const unsigned next = row[i];
            if (i + 2 < n && !(kAbove && next == above[i]) && !(next == e && std::abs(int(next) - int(v)) > 7) &&
                row[i + 1] == next && row[i + 2] != next) {
                const uint8_t d2 = kAbove ? uint8_t(next - ((v + above[i]) >> 1)) : uint8_t(next - v);
                const uint32_t second = kZeroPrefixed.code[d2];
                w.put(codeValue(code) | uint64_t(codeValue(second)) << codeBits(code), codeBits(code) + codeBits(second));
                c = v;
                e = next;
                i += 2;
                continue;
            }
            w.put(codeValue(code), codeBits(code));
        } else {
            const int length = runOf(row + i + 1, n - i - 1, uint8_t(v));
            if (length == r1)
                break;
            w.putWithLength(then({1, 2}, differenceCode(d)), length, i + 1 + length == n);
            r1 = length;
            i += 1 + length;
        }
        c = e;
        e = v;
    }
    eState = e;
    cState = c;
    r1State = r1;
    writer = w;
    return i;
}

size_t codedBandCapacity(int width, int height, int components)
{
    return size_t(height) * size_t(components) * PredictiveBandCoder::maxRowBytes(width);
}

size_t codePlanarBand(const BandPlaneRows &rows, int width, int height, int components, int literalPrefixBits, uint8_t *work,
                      uint8_t *out, CoderPath path)
{
    constexpr int kMaxComponents = 4;
    if (components < 1 || components > kMaxComponents || width <= 0)
        return 0;
    PredictiveBandCoder coders[kMaxComponents] = {
        PredictiveBandCoder(literalPrefixBits, path), PredictiveBandCoder(literalPrefixBits, path),
        PredictiveBandCoder(literalPrefixBits, path), PredictiveBandCoder(literalPrefixBits, path)};
    const size_t rowSamples = size_t(width) * size_t(components);
    uint8_t *at = out;
    for (int y = 0; y < height; ++y) {
        uint8_t *current = work + size_t(y & 1) * rowSamples;
        const uint8_t *previous = y ? work + size_t((y + 1) & 1) * rowSamples : nullptr;
        rows(y, current);
        for (int c = 0; c < components; ++c) {
            const size_t offset = size_t(c) * size_t(width);
            at += coders[c].codeRow(current + offset, previous ? previous + offset : nullptr, width, at);
        }
    }
    return size_t(at - out);
}

size_t codeInterleavedBand(const uint8_t *pixels, int width, int height, int components, int literalPrefixBits, uint8_t *work,
                           uint8_t *out, CoderPath path)
{
    const size_t rowSamples = size_t(width) * size_t(std::max(components, 0));
    const auto split = [&](int y, uint8_t *planes) {
        splitInterleavedRow(pixels + size_t(y) * rowSamples, width, components, planes);
    };
    return codePlanarBand(split, width, height, components, literalPrefixBits, work, out, path);
}

} // namespace tw
