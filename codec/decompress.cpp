// The decompress side: UnpackFile and the decoder.
//
// The decoder keeps its ring as a window: the output block is preceded by the 4096 bytes that
// were output before it, so ring position x is always the byte at distance (r - x) mod 4096
// (4096 for x = r) behind the write position. A reference then copies from the window
// straight into the block, and a copy that does not overlap itself moves in 16-byte pieces.
// When the block is full it is written, and its last 4096 bytes move in front of the next.
// The window starts as 4096 spaces, as the ring does.
//
// The body is untrusted. Groups are decoded without end checks only while a whole group (17
// bytes) is in the input buffer and the block has room for a whole group's output (144
// bytes); otherwise every byte comes through InputBlocks::Fetch, which reports the end instead
// of reading past its block. Distances are masked to the window, so no input can steer a read
// or a write out of bounds, and every item consumes input, so every input ends.
#include <cstring>

#include "block_io.h"
#include "codec.h"
#include "file_call.h"
#include "fileutil.h"

namespace {

constexpr unsigned MaxGroupIn = 1 + 2 * ItemsPerGroup;      // 17
constexpr unsigned MaxGroupOut = MaxMatch * ItemsPerGroup;  // 144
constexpr unsigned CopySlack = 16;  // a 16-byte piece may run past the end of a copy

// Layout of the decoder's part of the work block, after the input block.
constexpr std::size_t WindowOffset = BlockSize;
constexpr std::size_t OutputOffset = WindowOffset + RingSize;
static_assert(OutputOffset + BlockSize + MaxGroupOut + CopySlack <= UnpackWorkSize,
              "window, block and slack fit the decoder's work block");

FORCE_INLINE void Copy16(std::uint8_t* to, const std::uint8_t* from) {
    std::uint8_t piece[16];
    std::memcpy(piece, from, 16);
    std::memcpy(to, piece, 16);
}

class Window {
public:
    explicit Window(FileHandle handle, std::uint8_t* workBlock)
        : Handle(handle),
          Start(workBlock + WindowOffset),
          Block(workBlock + OutputOffset),
          BlockEnd(Block + BlockSize),
          Out(Block) {
        std::memset(Start, RingFill, RingSize);
    }

    bool HasRoomForGroup() const { return Out + MaxGroupOut <= BlockEnd; }

    FORCE_INLINE void Literal(std::uint8_t c) { *Out++ = c; }

    // count (1 to 8) literals from bytes, which has 8 bytes to read.
    FORCE_INLINE void Literals(const std::uint8_t* bytes, unsigned count) {
        std::memcpy(Out, bytes, 8);
        Out += count;
    }

    // Copies length bytes from ring position p. The slack after the block lets the last
    // piece run past the copy's end; those bytes are overwritten before they count.
    FORCE_INLINE void Reference(unsigned p, unsigned length) {
        // The write position r follows from the place in the block: a block is a whole
        // number of rings long, so r is RingStart plus the bytes before Out in this block.
        unsigned r = static_cast<unsigned>(Out - Block) + RingStart;
        unsigned distance = ((r - p - 1) & RingMask) + 1;  // 1 to 4096
        const std::uint8_t* from = Out - distance;
        std::uint8_t* to = Out;
        Out += length;
        if (LIKELY(distance >= CopySlack || distance >= length)) {
            // The source lies wholly before the destination: what the pieces read past the
            // copy's source is written past its end, as slack.
            Copy16(to, from);
            if (length > 16) Copy16(to + 16, from + 16);
        } else if (distance >= 8) {
            // The copy reads what it writes, but 8 bytes behind at least: 8-byte pieces.
            for (unsigned k = 0; k < length; k += 8) std::memcpy(to + k, from + k, 8);
        } else {
            for (unsigned k = 0; k < length; ++k) to[k] = from[k];
        }
    }

    // Writes the block once it is full, and keeps its last 4096 bytes as the window of the
    // next, with whatever the last group wrote past the block's end.
    FORCE_INLINE ErrorCode FlushIfFull() {
        if (LIKELY(Out < BlockEnd)) return 0;
        return WriteFullBlock();
    }

    // Writes what is waiting.
    ErrorCode Flush() { return Write(Block, static_cast<unsigned>(Out - Block)); }

private:
    NOINLINE ErrorCode WriteFullBlock() {
        if (ErrorCode error = Write(Block, BlockSize)) return error;
        std::size_t carried = static_cast<std::size_t>(Out - BlockEnd);
        std::memmove(Start, BlockEnd - RingSize, RingSize + carried);
        Out = Block + carried;
        return 0;
    }

    ErrorCode Write(const std::uint8_t* bytes, unsigned count) {
        if (count == 0) return 0;
        ErrorCode error = 0;
        long n = Dos.Write(Handle, bytes, count, &error);
        if (n < 0) return error;
        return static_cast<unsigned long>(n) < count ? ShortWriteError : 0;
    }

    FileHandle Handle;
    std::uint8_t* Start;
    std::uint8_t* Block;
    std::uint8_t* BlockEnd;
    std::uint8_t* Out;
};
static_assert(BlockSize % RingSize == 0, "the write position follows from the place in the block");

// A whole group, with no end checks: the caller made sure of the input and the room. A run
// of literals moves in one 8-byte piece: what it writes past the run is overwritten by the
// items that follow, and what it reads past the group (up to 7 bytes) lies in the work block,
// whose window follows the input block.
FORCE_INLINE void DecodeGroup(const std::uint8_t*& in, Window& window) {
    unsigned flags = *in++;
    for (unsigned k = 0; k < ItemsPerGroup;) {
        if (flags & 1) {
            // Above the group's items ~flags has ones, so a run ends at the group's end.
            unsigned run = TrailingZeros(~flags);
            window.Literals(in, run);
            in += run;
            flags >>= run;
            k += run;
        } else {
            unsigned p = in[0] | (static_cast<unsigned>(in[1] & 0xF0) << 4);
            window.Reference(p, (in[1] & 0x0Fu) + MinMatch);
            in += 2;
            flags >>= 1;
            ++k;
        }
    }
}

// One group near the end of the input or of the block, byte by byte. Returns false at the end
// of the body (a missing flag byte or item ends it, and a reference without its second byte is
// dropped) or when a write failed, with its code in *error.
bool DecodeGroupCarefully(InputBlocks& input, Window& window, ErrorCode* error) {
    int flags = input.Fetch();
    if (flags < 0) return false;
    for (unsigned k = 0; k < ItemsPerGroup; ++k, flags >>= 1) {
        if (flags & 1) {
            int c = input.Fetch();
            if (c < 0) return false;
            window.Literal(static_cast<std::uint8_t>(c));
        } else {
            int b1 = input.Fetch();
            if (b1 < 0) return false;
            int b2 = input.Fetch();
            if (b2 < 0) return false;
            unsigned p = static_cast<unsigned>(b1) | (static_cast<unsigned>(b2 & 0xF0) << 4);
            window.Reference(p, static_cast<unsigned>(b2 & 0x0F) + MinMatch);
        }
        if ((*error = window.FlushIfFull()) != 0) return false;
    }
    return true;
}

// A file that gives fewer bytes than asked has ended, as DOS has it; a stream (a pipe) may
// give the header in parts, and is read on until it ends.
bool ReadHeader(FileHandle handle, bool stream) {
    char header[HeaderSize];
    ErrorCode error = 0;
    auto read = [&](char* into, unsigned count) {
        if (stream) return ReadFully(handle, into, count, &error) == count;
        return FileRead(handle, into, count) == static_cast<int>(count);
    };
    if (!read(header, MagicSize)) return false;
    if (std::memcmp(header, Magic, MagicSize) != 0) return false;
    // The name field is not looked at: the caller names the output.
    return read(header + MagicSize, NameFieldSize);
}

ErrorCode UnpackStep(FileHandle source, FileHandle destination, std::uint8_t* workBlock,
                     const char*) {
    if (!ReadHeader(source, false)) return InvalidFormat;
    return DecodeStream(source, destination, workBlock);
}

}  // namespace

ErrorCode DecodeStream(FileHandle source, FileHandle destination, std::uint8_t* workBlock) {
    InputBlocks input(source, workBlock);
    Window window(destination, workBlock);
    for (;;) {
        if (input.Available() >= MaxGroupIn && window.HasRoomForGroup()) {
            DecodeGroup(input.Cursor(), window);
            if (ErrorCode error = window.FlushIfFull()) return error;
            continue;
        }
        ErrorCode error = 0;
        bool more = DecodeGroupCarefully(input, window, &error);
        if (error != 0) return error;
        if (!more) break;
    }
    // A failed read is not the end of the data: the restored file would be short.
    if (input.EndCode() != 0) return input.EndCode();
    return window.Flush();
}

ErrorCode UnpackStream(FileHandle source, FileHandle destination) {
    auto* workBlock = static_cast<std::uint8_t*>(Dos.AllocBlock(UnpackWorkSize));
    if (workBlock == nullptr) return NotEnoughMemory;
    ErrorCode result =
        ReadHeader(source, true) ? DecodeStream(source, destination, workBlock) : InvalidFormat;
    Dos.FreeBlock(workBlock);
    return result;
}

ErrorCode UnpackFile(const char* source, const char* destination) {
    return RunFileCall(source, destination, UnpackWorkSize, UnpackStep);
}
