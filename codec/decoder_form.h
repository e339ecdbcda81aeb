// Which form of the group decoder the codec runs, for the tests and the benchmark, which run
// every form that the build and the processor have against the same expectations.
//
//   Vector     the eight items of a group side by side in SSSE3 registers (x86-64 builds
//              with GCC or clang, on a processor with SSSE3)
//   ScalarAsm  one item at a time, its source and length picked in x86-64 assembly: what an
//              x86-64 build runs on a processor without SSSE3
//   Portable   one item at a time in C++ alone: what every other build runs (and a
//              YAL_PORTABLE_CODEC build); an x86-64 build has it too
//   Best       the fastest of those the build and the processor have; what the codec runs
//              unless told otherwise
//
// The choice holds for the whole process. Change it only while no call of the codec is under
// way on any thread.
#pragma once

enum class DecoderForm { Best, Vector, ScalarAsm, Portable };

// Whether this build, on this processor, has the form (Best: always).
bool HasDecoderForm(DecoderForm form);

// The calls that follow decode with form. Returns false, and changes nothing, when the build
// or the processor lacks it.
bool UseDecoderForm(DecoderForm form);

// The form that decodes now: Vector, ScalarAsm or Portable, never Best.
DecoderForm DecoderFormInUse();

// "best", "vector", "scalar_asm", "portable": for test names and reports.
const char* DecoderFormName(DecoderForm form);
