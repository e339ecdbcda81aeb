// The decompress side: UnpackFile and the decoder.
//
// The body is untrusted. Every byte comes through InputBlocks::Fetch, which reports the end
// instead of reading past its block; ring positions are masked, and output goes through the
// bounded block. So no input can steer a read or a write out of bounds, and every input
// ends: each item consumes input.
#include <cstring>

#include "block_io.h"
#include "codec.h"
#include "file_call.h"
#include "fileutil.h"

namespace {

bool ReadHeader(FileHandle handle) {
    char header[HeaderSize];
    if (FileRead(handle, header, MagicSize) != static_cast<int>(MagicSize)) return false;
    if (std::memcmp(header, Magic, MagicSize) != 0) return false;
    // The name field is not looked at: the caller names the output.
    return FileRead(handle, header + MagicSize, NameFieldSize) == static_cast<int>(NameFieldSize);
}

}  // namespace

ErrorCode DecodeStream(FileHandle source, FileHandle destination, std::uint8_t* workBlock) {
    InputBlocks in(source, workBlock);
    OutputBlocks out(destination, workBlock + BlockSize);
    std::uint8_t* ring = Text;
    std::memset(Text, RingFill, TextSize);
    unsigned r = RingStart;
    unsigned flags = 0;
    for (;;) {
        flags >>= 1;
        if ((flags & 0xFF00) == 0) {
            int c = in.Fetch();
            if (UNLIKELY(c < 0)) break;
            flags = 0xFF00u | static_cast<unsigned>(c);
        }
        if (flags & 1) {
            int c = in.Fetch();
            if (UNLIKELY(c < 0)) break;
            ring[r] = static_cast<std::uint8_t>(c);
            r = (r + 1) & RingMask;
            if (ErrorCode error = out.Put(static_cast<std::uint8_t>(c))) return error;
        } else {
            int b1 = in.Fetch();
            if (UNLIKELY(b1 < 0)) break;
            int b2 = in.Fetch();
            if (UNLIKELY(b2 < 0)) break;  // the reference's first byte is dropped
            unsigned p = static_cast<unsigned>(b1) | (static_cast<unsigned>(b2 & 0xF0) << 4);
            unsigned length = static_cast<unsigned>(b2 & 0x0F) + MinMatch;
            // One byte at a time: a range that reaches r repeats what this copy writes.
            for (unsigned k = 0; k < length; ++k) {
                std::uint8_t c = ring[(p + k) & RingMask];
                ring[r] = c;
                r = (r + 1) & RingMask;
                if (ErrorCode error = out.Put(c)) return error;
            }
        }
    }
    // A failed read is not the end of the data: the restored file would be short.
    if (in.EndCode() != 0) return in.EndCode();
    return out.Flush();
}

namespace {

ErrorCode UnpackStep(FileHandle source, FileHandle destination, std::uint8_t* workBlock,
                     const char*) {
    if (!ReadHeader(source)) return InvalidFormat;
    return DecodeStream(source, destination, workBlock);
}

}  // namespace

ErrorCode UnpackFile(const char* source, const char* destination) {
    return RunFileCall(source, destination, UnpackWorkSize, UnpackStep);
}
