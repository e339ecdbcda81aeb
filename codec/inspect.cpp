// Looking inside a packed file without restoring it: the name field, the sizes, and whether
// the body ends on a whole item. The restored size is the sum of the items' lengths, which is
// what the decoder would write.
#include <cstring>

#include "codec/block_io.h"
#include "codec/codec.h"
#include "fileutil/fileutil.h"

ErrorCode ReadPackedName(FileHandle source, char (&name)[NameFieldSizeWithNul]) {
    std::uint8_t header[HeaderSize];
    ErrorCode error = 0;
    unsigned got = ReadFully(source, header, HeaderSize, &error);
    if (error != 0) return error;
    if (got < HeaderSize || std::memcmp(header, Magic, MagicSize) != 0) return InvalidFormat;
    std::size_t length = 0;
    while (length < NameFieldSize && header[MagicSize + length] != 0) ++length;
    std::memcpy(name, header + MagicSize, length);
    name[length] = '\0';
    return 0;
}

ErrorCode ScanPacked(FileHandle source, PackedSummary& summary) {
    summary = PackedSummary{};
    if (ErrorCode error = ReadPackedName(source, summary.Name)) return error;

    auto* block = static_cast<std::uint8_t*>(Dos.AllocBlock(BlockSize));
    if (block == nullptr) return NotEnoughMemory;
    InputBlocks input(source, block);
    std::uint64_t packed = HeaderSize, restored = 0;
    bool cut = false;
    for (int flags; (flags = input.Fetch()) >= 0;) {
        ++packed;
        for (int item = 0; item < static_cast<int>(ItemsPerGroup); ++item, flags >>= 1) {
            int first = input.Fetch();
            if (first < 0) break;
            ++packed;
            if (flags & 1) {
                ++restored;
                continue;
            }
            int second = input.Fetch();
            if (second < 0) {
                cut = true;
                break;
            }
            ++packed;
            restored += static_cast<unsigned>(second & 0x0F) + MinMatch;
        }
    }
    ErrorCode error = input.EndCode();
    Dos.FreeBlock(block);
    if (error != 0) return error;
    summary.PackedSize = packed;
    summary.RestoredSize = restored;
    summary.CutInReference = cut;
    return 0;
}
