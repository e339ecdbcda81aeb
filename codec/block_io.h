// Buffered input and output of the codec, in blocks of the call's work block: 8192 bytes, or
// for the input of the stream calls' decoder StreamBlockSize (format.h).
//
// Both sides move one byte at a time through these, so the byte path is an inline compare and
// a move; the platform is met once per block, out of line. The input reads a block only when
// the last one is used up; a short block is not the end, only a read of 0 bytes (or a failed
// read) is, and once seen the end is kept, so that no read follows it (a terminal would wait).
// The output writes when a block is full, and Flush writes what is left.
//
// Reads and writes go to the DOS services directly: LastError is not touched here.
#pragma once

#include <cstdint>

#include "codec/codec.h"
#include "codec/compiler.h"
#include "codec/format.h"
#include "platform/system/dos_services.h"

// A write that stores fewer bytes than it was given (a full disk) counts as access denied.
constexpr ErrorCode ShortWriteError = 5;

// Counts bytes moved, where a caller asked for it.
inline void CountIn(StreamMeter* meter, long n) {
    if (meter != nullptr && n < 0) meter->ReadFailed = true;
    if (meter == nullptr || n <= 0) return;
    meter->BytesIn += static_cast<std::uint64_t>(n);
    if (meter->OnRead != nullptr) meter->OnRead(*meter);
}
inline void CountOut(StreamMeter* meter, long n) {
    if (meter != nullptr && n > 0) meter->BytesOut += static_cast<std::uint64_t>(n);
}

// Reads count bytes, fewer only at the end of the input or on a failed read (error set): a
// pipe may deliver a header in parts. Returns the count read.
unsigned ReadFully(FileHandle handle, void* buffer, unsigned count, ErrorCode* error);

class InputBlocks {
public:
    // Reads blocks of blockSize bytes into buffer.
    InputBlocks(FileHandle handle, std::uint8_t* buffer, StreamMeter* meter = nullptr,
                unsigned blockSize = BlockSize)
        : Handle(handle), Buffer(buffer), Pos(buffer), End(buffer), Meter(meter), Size(blockSize) {}

    // The next byte, or -1 at the end of the input (EndCode tells why).
    FORCE_INLINE int Fetch() {
        if (LIKELY(Pos < End)) return *Pos++;
        return Refill();
    }

    // Before the first byte is taken: reads on until at least count bytes (no more than a
    // block) wait, or the input ends, for a header that a pipe may give in parts. Returns the
    // bytes waiting.
    std::size_t FillAtLeast(std::size_t count);

    // Bytes that can be taken without a refill.
    std::size_t Available() const { return static_cast<std::size_t>(End - Pos); }
    const std::uint8_t*& Cursor() { return Pos; }

    // 0 when the input ended normally, the DOS error of the read that failed otherwise.
    ErrorCode EndCode() const { return Error; }

private:
    NOINLINE int Refill();

    FileHandle Handle;
    std::uint8_t* Buffer;
    const std::uint8_t* Pos;
    const std::uint8_t* End;
    StreamMeter* Meter;
    unsigned Size;
    bool Ended = false;
    ErrorCode Error = 0;
};

class OutputBlocks {
public:
    OutputBlocks(FileHandle handle, std::uint8_t* buffer, StreamMeter* meter = nullptr)
        : Handle(handle), Buffer(buffer), Pos(buffer), End(buffer + BlockSize), Meter(meter) {}

    // Stores a byte and writes the block when it is full. Returns 0 or the write's code.
    FORCE_INLINE ErrorCode Put(std::uint8_t c) {
        *Pos++ = c;
        if (UNLIKELY(Pos == End)) return FlushFull();
        return 0;
    }

    // Room left before the block is full.
    std::size_t Room() const { return static_cast<std::size_t>(End - Pos); }
    std::uint8_t*& Cursor() { return Pos; }

    // Writes the bytes waiting, if any: 0, the DOS error of the write, or 5 when the write
    // stored fewer bytes than it was given.
    ErrorCode Flush();

private:
    NOINLINE ErrorCode FlushFull();

    FileHandle Handle;
    std::uint8_t* Buffer;
    std::uint8_t* Pos;
    std::uint8_t* End;
    StreamMeter* Meter;
};
