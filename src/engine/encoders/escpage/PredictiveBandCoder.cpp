#include "engine/encoders/escpage/PredictiveBandCoder.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace tw {

namespace {

struct Code {
    uint32_t value;
    unsigned bits;
};

// The difference code of every byte value, read as a signed difference.
struct CodeTable {
    uint16_t value[256];
    uint8_t bits[256];
};

constexpr CodeTable makeDifferenceCodes()
{
    constexpr uint8_t prefixValue[9] = {5, 0, 2, 1, 3, 7, 15, 31, 63};
    constexpr uint8_t prefixBits[9] = {3, 2, 2, 3, 3, 4, 5, 6, 7};
    CodeTable t{};
    for (int v = 0; v < 256; ++v) {
        const int d = v < 128 ? v : v - 256;
        const int magnitude = d < 0 ? -d : d;
        int c = 0;
        while ((magnitude >> c) != 0)
            ++c;
        unsigned code = prefixValue[c];
        unsigned bits = prefixBits[c];
        if (c >= 1 && c <= 7) {
            code |= (unsigned(d < 0 ? d - 1 : d) & ((1u << c) - 1)) << bits;
            bits += unsigned(c);
        }
        t.value[v] = uint16_t(code);
        t.bits[v] = uint8_t(bits);
    }
    return t;
}

constexpr CodeTable kDifference = makeDifferenceCodes();
constexpr Code kEndMark = {127, 7};

// The signed value a run length is sent as (0 stands for -128).
constexpr uint8_t lengthValue(int length)
{
    if (length == 0)
        return 128;
    return (length & 1) ? uint8_t(length >> 1) : uint8_t(-(length >> 1));
}

uint64_t load64(const uint8_t *p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// The index of the first non-zero byte of a word loaded from memory.
int firstSetByte(uint64_t w)
{
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(w) / 8;
    else
        return std::countl_zero(w) / 8;
}

// How many samples from p on (at most n) equal v, eight at a time.
int runOf(const uint8_t *p, int n, uint8_t v)
{
    const uint64_t pattern = 0x0101010101010101ull * v;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        if (const uint64_t x = load64(p + i) ^ pattern)
            return i + firstSetByte(x);
    }
    while (i < n && p[i] == v)
        ++i;
    return i;
}

// How many samples from a on (at most n) equal those from b on.
int matchOf(const uint8_t *a, const uint8_t *b, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        if (const uint64_t x = load64(a + i) ^ load64(b + i))
            return i + firstSetByte(x);
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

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

// Sample i less its prediction, modulo 256.
uint8_t difference(const uint8_t *row, const uint8_t *above, int i)
{
    if (!above)
        return uint8_t(row[i] - (i ? row[i - 1] : 0));
    return uint8_t(row[i] - (i ? (row[i - 1] + above[i]) >> 1 : above[0]));
}

} // namespace

// Gathers codes least significant bit first in a 64-bit word and stores
// them four bytes at a time.
class PredictiveBandCoder::BitWriter {
public:
    explicit BitWriter(uint8_t *out) : m_start(out), m_at(out) {}

    void put(uint32_t value, unsigned bits)
    {
        m_word |= uint64_t(value) << m_bits;
        m_bits += bits;
        if (m_bits >= 32) {
            const uint32_t low = uint32_t(m_word);
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(m_at, &low, 4);
            } else {
                for (int k = 0; k < 4; ++k)
                    m_at[k] = uint8_t(low >> (8 * k));
            }
            m_at += 4;
            m_word >>= 32;
            m_bits -= 32;
        }
    }
    void putDifference(uint8_t d) { put(kDifference.value[d], kDifference.bits[d]); }
    // The difference codes of samples from to last (inclusive), two codes a
    // write (26 bits at most).
    template <class Difference>
    void putDifferences(int from, int last, const Difference &difference)
    {
        int k = from;
        for (; k < last; k += 2) {
            const uint8_t a = difference(k), b = difference(k + 1);
            put(kDifference.value[a] | uint32_t(kDifference.value[b]) << kDifference.bits[a],
                unsigned(kDifference.bits[a]) + kDifference.bits[b]);
        }
        if (k == last)
            putDifference(difference(k));
    }
    // A run's length; a run reaching the row's end goes out as 0.
    void putLength(int length, bool reachesEnd)
    {
        if (reachesEnd) {
            putDifference(lengthValue(0));
            return;
        }
        for (; length >= 255; length -= 255)
            putDifference(lengthValue(255));
        putDifference(lengthValue(length));
    }
    void putPrefixed(Code prefix, uint8_t d)
    {
        put(prefix.value | uint32_t(kDifference.value[d]) << prefix.bits, prefix.bits + kDifference.bits[d]);
    }
    // Writes the last partial byte; answers the bytes written in all.
    size_t finish()
    {
        for (; m_bits > 0; m_bits = m_bits > 8 ? m_bits - 8 : 0) {
            *m_at++ = uint8_t(m_word);
            m_word >>= 8;
        }
        return size_t(m_at - m_start);
    }

private:
    uint8_t *m_start;
    uint8_t *m_at;
    uint64_t m_word = 0;
    unsigned m_bits = 0;
};

PredictiveBandCoder::PredictiveBandCoder(int literalPrefixBits) : m_literalPrefixBits(literalPrefixBits)
{
    reset();
}

void PredictiveBandCoder::reset()
{
    m_s = 2;
    m_e = 255;
    m_c = 0;
    m_r1 = 1;
    m_r2 = 1;
}

void PredictiveBandCoder::noteRun(int length)
{
    if (length == m_r1)
        m_r2 = length;
    m_r1 = length;
}

size_t PredictiveBandCoder::codeRow(const uint8_t *row, const uint8_t *above, int n, uint8_t *out)
{
    BitWriter w(out);
    bool afterLiteral = false;   // a literal's end mark implies a horizontal run
    int i = 0;
    while (i < n) {
        const uint8_t v = row[i];
        if (above && !afterLiteral && v == above[i]) {
            const int length = matchOf(row + i, above + i, n - i);
            w.put(m_s == 2 ? 0 : 3, m_s == 2 ? 1 : 3);
            w.putLength(length, i + length == n);
            const uint8_t last = row[i + length - 1];
            if (last != m_e) {
                m_c = m_e;
                m_e = last;
            }
            i += length;
            continue;
        }
        if (v == m_e) {
            const int length = runOf(row + i, n - i, v);
            if (!afterLiteral)
                w.put(m_s == 2 ? 3 : 7, m_s == 2 ? 3 : 4);
            w.putLength(length, i + length == n);
            noteRun(length);
            afterLiteral = false;
            i += length;
            continue;
        }
        if (v == m_c && std::abs(int(v) - int(m_e)) > 7) {
            const int length = runOf(row + i, n - i, v);
            w.put(m_s == 2 ? 1 : 15, m_s == 2 ? 2 : 5);
            w.putLength(length, i + length == n);
            noteRun(length);
            m_c = m_e;
            m_e = v;
            m_s = 2;
            i += length;
            continue;
        }
        const uint8_t first = difference(row, above, i);
        if (i + 1 == n || row[i + 1] == v) {
            // A one-sample literal, sent with the horizontal run after it.
            const int length = i + 1 == n ? 0 : runOf(row + i + 1, n - i - 1, v);
            if (m_s == 4 && length > 0 && length == m_r2) {
                w.putPrefixed({0, 1}, first);
                m_r1 = length;
            } else {
                w.putPrefixed(m_s == 2 ? Code{7, 4} : Code{1, 2}, first);
                m_s = 4;
                if (length > 0) {
                    w.putLength(length, i + 1 + length == n);
                    noteRun(length);
                }
            }
            m_e = v;
            i += 1 + length;
            continue;
        }
        // A literal of two or more samples, up to the row's end or to a
        // sample that the next two repeat.
        const int last = literalEnd(row, i + 1, n);
        const Code prefix = m_s == 3 ? Code{0, 1} : m_s == 2 ? Code{15, 5} : Code{31, unsigned(m_literalPrefixBits)};
        w.putPrefixed(prefix, first);
        if (above) {
            w.putDifferences(i + 1, last, [&](int k) { return uint8_t(row[k] - ((row[k - 1] + above[k]) >> 1)); });
        } else {
            w.putDifferences(i + 1, last, [&](int k) { return uint8_t(row[k] - row[k - 1]); });
        }
        const bool reachesEnd = last + 1 == n;
        if (!reachesEnd)
            w.put(kEndMark.value, kEndMark.bits);
        int change = last;
        while (change > i && row[change] == row[change - 1])
            --change;
        m_c = change > i ? row[change - 1] : m_e;
        m_e = row[last];
        m_s = 3;
        afterLiteral = !reachesEnd;
        i = last + 1;
    }
    return w.finish();
}

size_t codedBandCapacity(int width, int height, int components)
{
    return size_t(height) * size_t(components) * PredictiveBandCoder::maxRowBytes(width);
}

size_t codeInterleavedBand(const uint8_t *pixels, int width, int height, int components, int literalPrefixBits,
                           uint8_t *work, uint8_t *out)
{
    constexpr int kMaxComponents = 4;
    if (components < 1 || components > kMaxComponents || width <= 0)
        return 0;
    PredictiveBandCoder coders[kMaxComponents] = {
        PredictiveBandCoder(literalPrefixBits), PredictiveBandCoder(literalPrefixBits),
        PredictiveBandCoder(literalPrefixBits), PredictiveBandCoder(literalPrefixBits)};
    const size_t rowSamples = size_t(width) * size_t(components);
    uint8_t *at = out;
    for (int y = 0; y < height; ++y) {
        const uint8_t *source = pixels + size_t(y) * rowSamples;
        uint8_t *current = work + size_t(y & 1) * rowSamples;
        const uint8_t *previous = y ? work + size_t((y + 1) & 1) * rowSamples : nullptr;
        if (components == 3) {
            uint8_t *r = current, *g = current + width, *b = current + 2 * size_t(width);
            for (int x = 0; x < width; ++x) {
                r[x] = source[3 * size_t(x)];
                g[x] = source[3 * size_t(x) + 1];
                b[x] = source[3 * size_t(x) + 2];
            }
        } else {
            for (int c = 0; c < components; ++c) {
                uint8_t *plane = current + size_t(c) * size_t(width);
                for (int x = 0; x < width; ++x)
                    plane[x] = source[size_t(x) * size_t(components) + size_t(c)];
            }
        }
        for (int c = 0; c < components; ++c) {
            const size_t offset = size_t(c) * size_t(width);
            at += coders[c].codeRow(current + offset, previous ? previous + offset : nullptr, width, at);
        }
    }
    return size_t(at - out);
}

} // namespace tw
