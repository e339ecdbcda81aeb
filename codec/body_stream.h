// The body of a packed file alone, between two open handles: what the codec's whole-file and
// stream calls (codec.h) run once the header is done. Inside the codec, and for its tests.
#pragma once

#include <cstdint>

#include "codec/codec.h"

// With a caller's work block of PackWorkSize or UnpackWorkSize bytes (format.h). Returns 0 or
// the DOS error of a read or write (5 for a short write), or 8 when the encoder's own state
// can't be had. The header is the caller's. The encoder may use up to threads threads (1: none
// is started), those of helpers when given; its output is the same whatever their number.
ErrorCode EncodeStream(FileHandle source, FileHandle destination, std::uint8_t* workBlock,
                       StreamMeter* meter = nullptr, unsigned threads = 1,
                       PackHelpers* helpers = nullptr);
ErrorCode DecodeStream(FileHandle source, FileHandle destination, std::uint8_t* workBlock,
                       StreamMeter* meter = nullptr);
