#pragma once
// What the processor offers beyond the build's baseline, asked once; the
// hot loops built for more (target attributes) run only when it is there.

namespace tw {

// Which way a coder with a wide path takes: the plain one, or the fastest
// the processor runs. Both give the same bytes; the plain one stays for
// processors without the wide instructions and for the tests that compare
// the two.
enum class CoderPath { Plain, Fastest };

// Whether the processor runs the SSSE3 byte shuffles.
inline bool hasSsse3()
{
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
#else
    return false;
#endif
}

// Whether the processor runs AVX2 instructions.
inline bool hasAvx2()
{
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

// Whether it also runs the bit manipulation instructions (BMI1, BMI2) and
// POPCNT, which every processor with AVX2 but a few early ones has.
inline bool hasAvx2Bits()
{
#if defined(__x86_64__)
    static const bool has =
        hasAvx2() && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return has;
#else
    return false;
#endif
}

// Whether the processor runs the AVX-512 instructions on bytes and words
// (foundation, BW and VL).
inline bool hasAvx512()
{
#if defined(__x86_64__)
    static const bool has =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return has;
#else
    return false;
#endif
}

// Whether it also runs the AVX-512 byte permutes (VBMI).
inline bool hasAvx512Vbmi()
{
#if defined(__x86_64__)
    static const bool has = hasAvx512() && __builtin_cpu_supports("avx512vbmi");
    return has;
#else
    return false;
#endif
}

} // namespace tw
