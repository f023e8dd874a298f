#pragma once
// Equal bytes found eight at a time: how far a row repeats one value, or
// another row. For the band coders and the colour engine's reuse of rows.
#include <bit>
#include <cstdint>
#include <cstring>

namespace tw::byteruns {

inline uint64_t load64(const uint8_t *p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// The index of the first non-zero byte of a word loaded from memory.
inline int firstSetByte(uint64_t w)
{
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(w) / 8;
    else
        return std::countl_zero(w) / 8;
}

// How many bytes from p on (at most n) equal v.
inline int runOf(const uint8_t *p, int n, uint8_t v)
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

// How many bytes from a on (at most n) equal those from b on.
inline int matchOf(const uint8_t *a, const uint8_t *b, int n)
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

} // namespace tw::byteruns
