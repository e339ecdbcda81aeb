// Packed files written by an independent implementation of the format: the encoder must give
// the same bytes, which holds only if the match tree's tie rule and splay are exact.
#include <cstring>
#include <string>

#include "codec/codec.h"
#include "codec/match_tree.h"
#include "codec/stretch_plan.h"
#include "fileutil/fileutil.h"
#include "tests/support/each_decoder.h"
#include "tests/support/test_files.h"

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

// The encoder's threads share out its trees: the bytes and the splays are the same with any
// number of them, and helpers replayed some of them (each source is several stretches of
// varied bytes).
TEST(CodecGolden, PackOnThreadsGivesTheGoldenBytes) {
    for (const GoldenRow& row : Rows) {
        const Bytes source = ReadFile(TestData(std::string("golden/") + row.Source));
        const Bytes expected = ReadFile(TestData(std::string("golden/") + row.Packed));
        for (unsigned threads : {2u, 3u, 4u, 8u}) {
            SCOPED_TRACE(std::string(row.Source) + " on " + std::to_string(threads) + " threads");
            TempDir dir;
            WriteFile(dir / "src", source);
            FileHandle in = FileOpen((dir / "src").c_str(), 0);
            FileHandle out = FileCreate((dir / "out.inf").c_str(), 0);
            ASSERT_NE(in, BadHandle);
            ASSERT_NE(out, BadHandle);
            ErrorCode result = PackStream(in, out, row.Source, nullptr, threads);
            FileClose(in);
            FileClose(out);
            ASSERT_EQ(result, 0);
            EXPECT_GT(HelperReplays(), 0u) << "no helper replayed";
            EXPECT_EQ(ThreadedEncoderTree().Splays(), row.Splays);
            EXPECT_EQ(ThreadedEncoderTree().DeepestSplay(), row.DeepestSplay);
            Bytes actual = ReadFile(dir / "out.inf");
            ExpectSameHeader(expected, actual);
            EXPECT_TRUE(SameBytes(Bytes(expected.begin() + 21, expected.end()),
                                  Bytes(actual.begin() + 21, actual.end())));
        }
    }
}

// Every form of the decoder, through both calls.
class CodecGoldenDecoder : public EachDecoder {};
INSTANTIATE_TEST_SUITE_P(, CodecGoldenDecoder, EachDecoderCase(), DecoderCaseName);

TEST_P(CodecGoldenDecoder, UnpackRestoresTheSources) {
    for (const GoldenRow& row : Rows) {
        SCOPED_TRACE(row.Packed);
        ErrorCode rc = -1;
        Bytes restored = Restore(ReadFile(TestData(std::string("golden/") + row.Packed)), &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_TRUE(SameBytes(ReadFile(TestData(std::string("golden/") + row.Source)), restored));
    }
}

// Looking inside without restoring: the name field, both sizes, and whether the end is whole.
TEST(CodecGolden, ScanTellsNameSizesAndACutReference) {
    for (const GoldenRow& row : Rows) {
        SCOPED_TRACE(row.Packed);
        std::string packedPath = TestData(std::string("golden/") + row.Packed);
        Bytes packed = ReadFile(packedPath);
        TempDir dir;
        // Whole, then cut inside its last reference (if it has one), then cut after a whole item.
        WriteFile(dir / "whole", packed);
        FileHandle in = FileOpen((dir / "whole").c_str(), 0);
        ASSERT_NE(in, BadHandle);
        PackedSummary summary;
        ASSERT_EQ(ScanPacked(in, summary), 0);
        FileClose(in);
        EXPECT_STREQ(summary.Name, reinterpret_cast<const char*>(packed.data()) + 8);
        EXPECT_EQ(summary.PackedSize, packed.size());
        EXPECT_EQ(summary.RestoredSize,
                  ReadFile(TestData(std::string("golden/") + row.Source)).size());
        EXPECT_FALSE(summary.CutInReference);
    }
    const struct {
        const char* Body;
        std::uint64_t Restored;
        bool Cut;
    } cuts[] = {
        {"07 61 62 63 EE F6", 12, false},  // abcabcabcabc
        {"07 61 62 63 EE", 3, true},       // its reference without the second byte
        {"07 61 62", 2, false},            // the group cut after a literal
        {"", 0, false},                    // an empty source
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.Body);
        TempDir dir;
        Bytes file = ToBytes("YALLZSS1abc.txt");
        file.resize(21, 0);
        Bytes body = FromHex(cut.Body);
        file.insert(file.end(), body.begin(), body.end());
        WriteFile(dir / "f", file);
        FileHandle in = FileOpen((dir / "f").c_str(), 0);
        PackedSummary summary;
        ASSERT_EQ(ScanPacked(in, summary), 0);
        FileClose(in);
        EXPECT_STREQ(summary.Name, "abc.txt");
        EXPECT_EQ(summary.RestoredSize, cut.Restored);
        EXPECT_EQ(summary.CutInReference, cut.Cut);
    }
    for (const char* notPacked : {"YALLZSS1short", "yALLZSS1abc.txt\0\0\0\0\0\0"}) {
        TempDir dir;
        WriteFile(dir / "f", ToBytes(notPacked));
        FileHandle in = FileOpen((dir / "f").c_str(), 0);
        PackedSummary summary;
        EXPECT_EQ(ScanPacked(in, summary), InvalidFormat) << notPacked;
        FileClose(in);
    }
}

}  // namespace
