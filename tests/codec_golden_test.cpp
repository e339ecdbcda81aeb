// Packed files written by an independent implementation of the format: the encoder must give
// the same bytes, which holds only if the match tree's tie rule and splay are exact.
#include <cstring>
#include <string>

#include "codec.h"
#include "match_tree.h"
#include "test_files.h"

namespace {

struct GoldenRow {
    const char* Source;
    const char* Packed;
    unsigned Splays;        // how often the tree splayed while packing it
    unsigned DeepestSplay;  // the deepest placement among them
};

const GoldenRow Rows[] = {
    {"numbers.txt", "numbers.inf", 3618, 35},
    {"loglines.txt", "loglines.inf", 2329, 33},
    {"mixed.bin", "mixed.inf", 0, 0},
};

// The name field is compared up to its zero byte; what follows it carries no meaning.
void ExpectSameHeader(const Bytes& expected, const Bytes& actual) {
    ASSERT_GE(expected.size(), 21u);
    ASSERT_GE(actual.size(), 21u);
    EXPECT_EQ(std::memcmp(expected.data(), actual.data(), 8), 0) << "magic";
    std::string expectedName(reinterpret_cast<const char*>(expected.data()) + 8);
    std::string actualName(reinterpret_cast<const char*>(actual.data()) + 8);
    EXPECT_EQ(expectedName, actualName) << "name field";
}

TEST(CodecGolden, PackGivesTheGoldenBytes) {
    for (const GoldenRow& row : Rows) {
        SCOPED_TRACE(row.Source);
        TempDir dir;
        WriteFile(dir / row.Source, ReadFile(TestData(std::string("golden/") + row.Source)));
        ASSERT_EQ(PackFile((dir / row.Source).c_str(), (dir / "out.inf").c_str()), 0);
        EXPECT_EQ(EncoderTree().Splays(), row.Splays);
        EXPECT_EQ(EncoderTree().DeepestSplay(), row.DeepestSplay);

        Bytes expected = ReadFile(TestData(std::string("golden/") + row.Packed));
        Bytes actual = ReadFile(dir / "out.inf");
        ExpectSameHeader(expected, actual);
        EXPECT_TRUE(SameBytes(Bytes(expected.begin() + 21, expected.end()),
                              Bytes(actual.begin() + 21, actual.end())));
    }
}

TEST(CodecGolden, UnpackRestoresTheSources) {
    for (const GoldenRow& row : Rows) {
        SCOPED_TRACE(row.Packed);
        TempDir dir;
        ASSERT_EQ(UnpackFile(TestData(std::string("golden/") + row.Packed).c_str(),
                             (dir / "restored").c_str()),
                  0);
        EXPECT_TRUE(SameBytes(ReadFile(TestData(std::string("golden/") + row.Source)),
                              ReadFile(dir / "restored")));
    }
}

}  // namespace
