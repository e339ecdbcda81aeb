// The constants of the packed file format, once.
//
// A packed file is a 21-byte header (the magic and a 13-byte name field) and an LZSS body: a
// sequence of groups, each a flag byte and up to eight items. Flag bit k set: item k is a
// literal byte; clear: a reference of two bytes, a 12-bit absolute ring position and a length
// of 3 to 18. Both sides keep a 4096-byte ring that starts full of spaces with the write
// position at 4078. There is no length field, end marker or check value.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr unsigned RingSize = 4096;
constexpr unsigned RingMask = RingSize - 1;
constexpr unsigned MaxMatch = 18;  // longest reference, and the encoder's look-ahead
constexpr unsigned MinMatch = 3;   // shortest reference
constexpr unsigned RingStart = RingSize - MaxMatch;  // 4078: the first write position
constexpr std::uint8_t RingFill = 0x20;              // the ring starts full of spaces
constexpr unsigned ItemsPerGroup = 8;

constexpr char Magic[] = "YALLZSS1";
constexpr std::size_t MagicSize = 8;
constexpr std::size_t NameFieldSize = 13;  // up to 12 characters and a zero byte
constexpr std::size_t HeaderSize = MagicSize + NameFieldSize;

// The ring followed by a mirror of its first MaxMatch - 1 bytes, so that the 18 bytes of the
// string at any ring position lie side by side.
constexpr std::size_t TextSize = RingSize + MaxMatch - 1;

// Both sides read and write in blocks of this size, from one heap work block per call.
constexpr unsigned BlockSize = 8192;
constexpr std::size_t PackWorkSize = 2 * BlockSize;  // input block, output block
constexpr std::size_t UnpackWorkSize = 35384;        // the two blocks and a reserve

// The stream calls' decoder (UnpackStream) is not bound to the file calls' blocks: it reads
// blocks of StreamInputBlockSize and writes blocks of StreamBlockSize, the sizes that restored
// fastest from end to end (doc/stream_block_sizes.md), with a work block of its own: the two
// blocks, the 4096-byte window and a reserve. Larger blocks were no faster: their work block is
// past the size from which the C library maps fresh pages for every call.
constexpr unsigned StreamInputBlockSize = 32768;
constexpr unsigned StreamBlockSize = 65536;
constexpr std::size_t StreamUnpackWorkSize =
    StreamInputBlockSize + StreamBlockSize + RingSize + 256;

static_assert((RingSize & (RingSize - 1)) == 0, "ring index is masked");
static_assert(RingSize == 4096 && MaxMatch - MinMatch == 15, "a reference is 12 + 4 bits");
static_assert(sizeof Magic - 1 == MagicSize, "the magic has no terminator in the file");
static_assert(HeaderSize == 21, "header layout");
static_assert(UnpackWorkSize >= 2 * BlockSize, "the decoder's blocks fit its work block");
static_assert(StreamBlockSize % RingSize == 0 && StreamBlockSize >= BlockSize,
              "a stream block is a whole number of rings");
