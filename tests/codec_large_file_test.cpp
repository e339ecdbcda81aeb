// Files past 4 GiB: nothing in the codec counts the whole file, so nothing may wrap. The
// files are made up on the fly and never stored.
#include <cstring>

#include "codec.h"
#include "memory_files.h"
#include "test_files.h"

namespace {

constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;

// A packed file of groups that each copy 8 x 18 spaces from the initial ring: 144 bytes out
// for every 17 bytes in.
void PackedSpaces(std::uint64_t offset, std::uint8_t* out, std::size_t count) {
    static const char Header[] = "YALLZSS1spaces.txt\0\0";
    for (std::size_t i = 0; i < count; ++i, ++offset) {
        if (offset < 21) {
            out[i] = static_cast<std::uint8_t>(Header[offset]);
            continue;
        }
        std::uint64_t at = (offset - 21) % 17;
        out[i] = at == 0 ? 0x00 : (at % 2 == 1 ? 0xEE : 0xFF);
    }
}

TEST(CodecLargeFile, UnpackPast4GiB) {
    const std::uint64_t groups = (4 * GiB + 4 * GiB / 8) / 144 + 1;
    MemoryFiles files;
    files.AddGenerated("big.inf", 21 + groups * 17, PackedSpaces);
    std::uint64_t restored = 0;
    bool allSpaces = true;
    files.AddSink("big.out", [&](const std::uint8_t* bytes, std::size_t count) {
        restored += count;
        for (std::size_t i = 0; i < count; ++i) allSpaces &= bytes[i] == ' ';
    });
    ASSERT_EQ(UnpackFile("big.inf", "big.out"), 0);
    EXPECT_EQ(restored, groups * 144);
    EXPECT_GT(restored, 4 * GiB);
    EXPECT_TRUE(allSpaces);
}

}  // namespace
