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

// The codec's inner loops have x86-64 assembly forms for GCC and clang; YAL_PORTABLE_CODEC
// builds their C++ forms instead, which every other target uses.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(YAL_PORTABLE_CODEC)
#define YAL_X86_64_ASM 1
#else
#define YAL_X86_64_ASM 0
#endif
