#pragma once
// What the processor offers beyond the build's baseline, asked once; the
// hot loops built for more (target attributes) run only when it is there.

namespace tw {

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

} // namespace tw
