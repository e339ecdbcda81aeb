// Files past 4 GiB: nothing in the codec counts the whole file, so nothing may wrap. The
// files are made up on the fly and never stored.
#include <algorithm>
#include <cstring>

#include "codec/codec.h"
#include "tests/support/memory_files.h"
#include "tests/support/test_files.h"

namespace {

constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;

// A packed file of groups that each copy 8 x 18 spaces from the initial ring: 144 bytes out
// for every 17 bytes in.
void PackedSpaces(std::uint64_t offset, std::uint8_t* out, std::size_t count) {
    static const char Header[] = "YALLZSS1spaces.txt\0\0";
    static const std::uint8_t Group[17] = {0x00, 0xEE, 0xFF, 0xEE, 0xFF, 0xEE, 0xFF, 0xEE, 0xFF,
                                           0xEE, 0xFF, 0xEE, 0xFF, 0xEE, 0xFF, 0xEE, 0xFF};
    for (; count > 0 && offset < 21; --count, ++offset)
        *out++ = static_cast<std::uint8_t>(Header[offset]);
    std::size_t at = static_cast<std::size_t>((offset - 21) % 17);
    while (count > 0) {
        std::size_t n = std::min<std::size_t>(17 - at, count);
        std::memcpy(out, Group + at, n);
        out += n;
        count -= n;
        at = 0;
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

// 4.5 GiB of zeros pack into some 540 MB kept in memory, which restore to as many zeros.
TEST(CodecLargeFile, PackAndRestorePast4GiB) {
    const std::uint64_t size = 4 * GiB + GiB / 2;
    MemoryFiles files;
    files.AddGenerated("big.bin", size, [](std::uint64_t, std::uint8_t* out, std::size_t count) {
        std::memset(out, 0, count);
    });
    ASSERT_EQ(PackFile("big.bin", "big.inf"), 0);
    const Bytes& packed = files.Content("big.inf");
    EXPECT_LT(packed.size(), size / 8);
    std::uint64_t restored = 0;
    bool allZeros = true;
    files.AddSink("restored", [&](const std::uint8_t* bytes, std::size_t count) {
        restored += count;
        for (std::size_t i = 0; i < count; ++i) allZeros &= bytes[i] == 0;
    });
    ASSERT_EQ(UnpackFile("big.inf", "restored"), 0);
    EXPECT_EQ(restored, size);
    EXPECT_TRUE(allZeros);
}

}  // namespace
