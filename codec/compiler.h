// The few portability macros of the hot loops.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define FORCE_INLINE inline __attribute__((always_inline))
#define NOINLINE __attribute__((noinline))
#define LIKELY(x) __builtin_expect(!!(x), 1)
#define UNLIKELY(x) __builtin_expect(!!(x), 0)
#elif defined(_MSC_VER)
#define FORCE_INLINE __forceinline
#define NOINLINE __declspec(noinline)
#define LIKELY(x) (x)
#define UNLIKELY(x) (x)
#else
#define FORCE_INLINE inline
#define NOINLINE
#define LIKELY(x) (x)
#define UNLIKELY(x) (x)
#endif

#include <cstdint>

// Trailing zero bits of x, which is not 0.
FORCE_INLINE unsigned TrailingZeros(std::uint32_t x) {
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<unsigned>(__builtin_ctz(x));
#else
    unsigned n = 0;
    for (; (x & 1) == 0; x >>= 1) ++n;
    return n;
#endif
}
