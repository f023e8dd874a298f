#pragma once
// The x86 vector intrinsics, for the loops built for more than the build's
// baseline (CpuFeatures.h says whether they may run).
#if defined(__SSE2__)
// GCC 12 takes the AVX-512 headers' undefined starting values for uninitialised ones.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
