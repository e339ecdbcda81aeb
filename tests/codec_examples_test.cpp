// The worked examples of the format, packed and restored through whole files, and the
// decoder's rules for bodies that the encoder never writes.
#include <cstring>
#include <string>

#include "codec/codec.h"
#include "codec/format.h"
#include "fileutil/fileutil.h"
#include "tests/support/each_decoder.h"
#include "tests/support/fault_seam.h"
#include "tests/support/ring_decoder.h"
#include "tests/support/test_files.h"

namespace {

// Eight bytes of magic and a 13-byte name field: at most twelve characters of an 8.3 name and a
// zero. The body begins at offset 21.
constexpr std::size_t Header = 21;

// Packs source, stored under name, and returns the whole packed file.
Bytes Pack(const Bytes& source, const std::string& name = "source.txt") {
    // PackFile takes the header's name from the source path, so the source must lie on disk under
    // the wanted name.
    TempDir dir;
    WriteFile(dir / name, source);
    EXPECT_EQ(PackFile((dir / name).c_str(), (dir / "packed.inf").c_str()), 0);
    return ReadFile(dir / "packed.inf");
}

// A file shorter than the header gives an empty body instead of iterators past its end, so callers
// check the size first to tell the two apart.
Bytes BodyOf(const Bytes& packed) {
    return packed.size() < Header ? Bytes{} : Bytes(packed.begin() + Header, packed.end());
}

// Builds the header by hand, so the decoder is tested without the encoder. The name must have
// exactly twelve characters: 8 + 12 + 1 is the header's 21 bytes, and any other length would shift
// the body.
Bytes WithHeader(const Bytes& body) {
    Bytes file = ToBytes("YALLZSS1");
    Bytes name = ToBytes("anything.txt");
    name.push_back(0);
    file.insert(file.end(), name.begin(), name.end());
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Restores a packed file; rc receives the result.
Bytes Unpack(const Bytes& packed, ErrorCode* rc) {
    TempDir dir;
    WriteFile(dir / "in.bin", packed);
    *rc = UnpackFile((dir / "in.bin").c_str(), (dir / "out.exe").c_str());
    // A missing output and an empty one both come back as no bytes; only rc tells them apart.
    return Exists(dir / "out.exe") ? ReadFile(dir / "out.exe") : Bytes{};
}

// Writes bodies item by item, with the flag bytes in their places.
class BodyBuilder {
public:
    BodyBuilder& Literal(char c) { return Item(true, {static_cast<std::uint8_t>(c)}); }
    BodyBuilder& Literals(const std::string& text) {
        for (char c : text) Literal(c);
        return *this;
    }
    // The position's low eight bits go in the first byte, its high four in the top half of the
    // second, and the length less 3 in the bottom half. Position 4078 (FEE hex) with length 18
    // gives EE FF. Nothing is checked here: the caller keeps positions to 0..4095 and lengths to
    // 3..18.
    BodyBuilder& Reference(unsigned position, unsigned length) {
        return Item(false, {static_cast<std::uint8_t>(position & 0xFF),
                            static_cast<std::uint8_t>(((position >> 4) & 0xF0) | (length - 3))});
    }
    Bytes Done() const { return Body; }

private:
    // A flag byte stands before its eight items, so it is pushed as zero and gets its bits as the
    // items arrive. FlagAt is an index and not a pointer because the vector may move as it grows.
    BodyBuilder& Item(bool literal, Bytes bytes) {
        // A group is opened by its first item, so a body of exactly eight items has no lone flag
        // byte after it, unlike one from the encoder.
        if (Count % 8 == 0) {
            FlagAt = Body.size();
            Body.push_back(0);
        }
        // The first item has the lowest bit, and a set bit means a literal: three literals and
        // then a reference give 07.
        if (literal) Body[FlagAt] = static_cast<std::uint8_t>(Body[FlagAt] | (1u << (Count % 8)));
        Body.insert(Body.end(), bytes.begin(), bytes.end());
        ++Count;
        return *this;
    }
    Bytes Body;
    std::size_t FlagAt = 0;
    unsigned Count = 0;
};

struct PackRow {
    const char* What;
    std::string Source;
    const char* Body;
};

// Read both ways: the encoder must give Body from Source, the decoder Source from Body. The ring
// starts as spaces with the write position r at 4078. DC FF thus means position 4060, length 18:
// the 18 spaces just before r. In the hello row, ED FA is position 4077, length 13: one initial
// space, then "hello, hello", partly read from what the same reference has just written.
const PackRow PackRows[] = {
    {"empty source: the header alone", "", ""},
    {"one literal", "a", "01 61"},
    {"eight letters fill a group; a lone flag byte closes the body", "abcdefgh",
     "FF 61 62 63 64 65 66 67 68 00"},
    {"a group of eight, then a group of one", "abcdefghi", "FF 61 62 63 64 65 66 67 68 01 69"},
    {"18 spaces: all from the initial ring", std::string(18, ' '), "00 DC FF"},
    {"19 x: a reference to r - 1 repeats the literal", std::string(19, 'x'), "01 78 EE FF"},
    {"a reference that copies what it writes", "abcabcabcabc", "07 61 62 63 EE F6"},
    {"a reference reaching into the initial spaces, overlapping itself", "hello, hello, hello!",
     "BF 68 65 6C 6C 6F 2C ED FA 21 00"},
};

TEST(CodecExamples, PackGivesTheExampleBodies) {
    for (const PackRow& row : PackRows) {
        SCOPED_TRACE(row.What);
        Bytes packed = Pack(ToBytes(row.Source));
        // Without this, a truncated file would pass the first row, whose expected body is empty
        // too.
        ASSERT_GE(packed.size(), Header);
        EXPECT_TRUE(SameBytes(FromHex(row.Body), BodyOf(packed)));
    }
}

// A test may ask for any form the build and the processor have, and for no other (a portable
// build has only the portable form); the best is the first of vector, scalar assembly and
// portable that is there.
TEST(CodecDecoderForms, OnlyAFormThatIsThereIsTaken) {
    EXPECT_TRUE(HasDecoderForm(DecoderForm::Portable));
    for (DecoderForm form : {DecoderForm::Vector, DecoderForm::ScalarAsm, DecoderForm::Portable}) {
        SCOPED_TRACE(DecoderFormName(form));
        // Starting each round from the portable form makes a refusal visible: the form in use must
        // then still be portable.
        ASSERT_TRUE(UseDecoderForm(DecoderForm::Portable));
        EXPECT_EQ(UseDecoderForm(form), HasDecoderForm(form));
        EXPECT_EQ(DecoderFormInUse(), HasDecoderForm(form) ? form : DecoderForm::Portable);
    }
    // The choice outlives the call, so the test ends on the best form and not on the last one
    // tried.
    ASSERT_TRUE(UseDecoderForm(DecoderForm::Best));
    const DecoderForm best = HasDecoderForm(DecoderForm::Vector)      ? DecoderForm::Vector
                             : HasDecoderForm(DecoderForm::ScalarAsm) ? DecoderForm::ScalarAsm
                                                                      : DecoderForm::Portable;
    EXPECT_EQ(DecoderFormInUse(), best);
}

// The decoding side of the examples, and the decoder's rules, for every form of the decoder
// through both calls.
class CodecExamplesDecoder : public EachDecoder {};
INSTANTIATE_TEST_SUITE_P(, CodecExamplesDecoder, EachDecoderCase(), DecoderCaseName);

TEST_P(CodecExamplesDecoder, ExampleBodiesRestore) {
    for (const PackRow& row : PackRows) {
        SCOPED_TRACE(row.What);
        // Not a result the test accepts, so a Restore that leaves rc alone fails.
        ErrorCode rc = -1;
        EXPECT_TRUE(SameBytes(ToBytes(row.Source), Restore(WithHeader(FromHex(row.Body)), &rc)));
        EXPECT_EQ(rc, 0);
    }
}

// The part before the first dot is cut to eight characters and the part after it to three, so
// "x.tar.gz" keeps "tar".
TEST(CodecExamples, HeaderHoldsMagicAndCutName) {
    struct {
        const char* File;
        const char* Field;
    } rows[] = {
        {"readme.txt", "readme.txt"},
        {"a", "a"},
        {"LONGFILENAME.TEXT", "LONGFILE.TEX"},
        {"x.tar.gz", "x.tar"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.File);
        Bytes packed = Pack(ToBytes("data"), row.File);
        ASSERT_GE(packed.size(), Header);
        EXPECT_EQ(std::memcmp(packed.data(), "YALLZSS1", 8), 0);
        std::size_t length = std::strlen(row.Field);
        EXPECT_EQ(std::string(packed.begin() + 8, packed.begin() + 8 + length), row.Field);
        EXPECT_EQ(packed[8 + length], 0) << "the name ends with a zero byte";
        // The unused rest of the field must be zeros as well: for "readme.txt", bytes 18 to 20.
        for (std::size_t i = 8 + length; i < Header; ++i) EXPECT_EQ(packed[i], 0) << i;
    }
}

// Body is held as bytes, not hex text, so that a row can come from FromHex or from BodyBuilder.
struct UnpackRow {
    const char* What;
    Bytes Body;
    std::string Restored;
};

TEST_P(CodecExamplesDecoder, DecoderRules) {
    // Ring positions 4094 and 4095 and then 0 and 1 hold W X Y Z after 22 literals.
    std::string wrapLead = std::string(16, '.') + "WXYZ";
    // In the wrapping row the 16 dots fill positions 4078 to 4093, so W and X take 4094 and 4095,
    // and Y and Z take 0 and 1. The reference of 4 from 4094 must cross the ring's end to read
    // them all.
    const UnpackRow rows[] = {
        {"header alone: empty output", {}, ""},
        {"first item a reference to 4078 of 8: initial spaces", FromHex("00 EE F5"),
         std::string(8, ' ')},
        {"a literal, then a reference to its own position of 5",
         BodyBuilder().Literal('a').Reference(4078, 5).Done(), "aaaaaa"},
        {"a reference past 4095 continues at 0",
         BodyBuilder().Literals(wrapLead).Reference(4094, 4).Done(), wrapLead + "WXYZ"},
        {"a reference to r - 1 of 18 after one literal",
         BodyBuilder().Literal('x').Reference(4078, 18).Done(), std::string(19, 'x')},
        {"ends right after a flag byte", FromHex("03 61 62 FF"), "ab"},
        {"ends in the middle of a group", FromHex("FF 61 62"), "ab"},
        {"ends after the first byte of a reference: that byte is dropped", FromHex("01 61 EE"),
         "a"},
        {"a trailing lone flag byte adds nothing", FromHex("FF 61 62 63 64 65 66 67 68 00"),
         "abcdefgh"},
    };
    for (const UnpackRow& row : rows) {
        SCOPED_TRACE(row.What);
        ErrorCode rc = -1;
        Bytes restored = Restore(WithHeader(row.Body), &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_TRUE(SameBytes(ToBytes(row.Restored), restored));
    }
}

// Groups of any flags, with references of every length at every distance, most of them short
// (a reference that overlaps itself), some all literals or all references.
Bytes ArbitraryBody(std::size_t groups, std::uint32_t seed) {
    // A plain generator of its own, so a seed gives the same body on every platform. The low eight
    // bits of the state are dropped because they repeat after short periods.
    std::uint32_t state = seed;
    auto next = [&state](std::uint32_t range) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    };
    Bytes body;
    // Follows the decoder's write position, so that a chosen distance can be turned into a ring
    // position.
    unsigned r = 4078;
    for (std::size_t g = 0; g < groups; ++g) {
        const std::uint32_t kind = next(8);
        // One kind in eight is all literals and one is all references; the others take random
        // flags.
        const auto flags = static_cast<std::uint8_t>(kind == 0 ? 0xFF : kind == 1 ? 0 : next(256));
        body.push_back(flags);
        for (int k = 0; k < 8; ++k) {
            if ((flags >> k) & 1) {
                body.push_back(static_cast<std::uint8_t>(next(256)));
                r = (r + 1) & 4095;
                continue;
            }
            // Half the distances are 1 to 40, where overlap with lengths of 3 to 18 is common; the
            // others span the ring. A distance of 4096 gives p equal to r, the oldest byte held.
            const unsigned distance = next(2) ? 1 + next(40) : 1 + next(4096);
            // The mask brings a wrapped subtraction back into the ring: r = 2 and distance 5 give
            // 4093.
            const unsigned length = 3 + next(16), p = (r - distance) & 4095;
            body.push_back(static_cast<std::uint8_t>(p));
            body.push_back(static_cast<std::uint8_t>(((p >> 4) & 0xF0) | (length - 3)));
            r = (r + length) & 4095;
        }
    }
    return body;
}

TEST_P(CodecExamplesDecoder, AnyBodyRestoresAsTheRingDefinesIt) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        // Many blocks' worth of either size, ending inside the last group.
        Bytes body = ArbitraryBody(20000, seed);
        // Cuts one to four bytes, so the seeds end at different places. A group has at least nine
        // bytes, so the cut stays within the last one.
        body.resize(body.size() - seed);
        ErrorCode rc = -1;
        Bytes restored = Restore(WithHeader(body), &rc);
        EXPECT_EQ(rc, 0);
        // RingDecode serves as the yardstick, as random bodies have no source text to compare
        // with.
        EXPECT_TRUE(SameBytes(RingDecode(body), restored));
    }
}

TEST(CodecExamples, AnyNameFieldIsAccepted) {
    Bytes file = ToBytes("YALLZSS1");
    // With no zero among the 13 bytes, a decoder that looked for the name's end would run into the
    // body; the field must be skipped by its fixed length.
    for (int i = 0; i < 13; ++i) file.push_back(static_cast<std::uint8_t>(0xF0 + i));  // no zero
    Bytes body = FromHex("01 61");
    file.insert(file.end(), body.begin(), body.end());
    ErrorCode rc;
    EXPECT_TRUE(SameBytes(ToBytes("a"), Unpack(file, &rc)));
    EXPECT_EQ(rc, 0);
}

TEST(CodecExamples, NotAPackedFileGives11AndNoOutput) {
    Bytes good = WithHeader(FromHex("01 61"));
    Bytes lowerMagic = good;
    lowerMagic[7] = 's';  // "YALLZSs1"
    const struct {
        const char* What;
        Bytes File;
    } rows[] = {
        {"empty file", {}},
        {"shorter than the magic", ToBytes("YALL")},
        {"the magic and part of the name field", ToBytes("YALLZSS1abc")},
        {"20 bytes", Bytes(good.begin(), good.begin() + 20)},
        {"magic differs in letter case", lowerMagic},
        {"another format", ToBytes("PK\x03\x04 and the rest of a zip file")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        // A new directory for each row, so no output of an earlier row can be mistaken for this
        // one's.
        TempDir dir;
        WriteFile(dir / "in.bin", row.File);
        EXPECT_EQ(UnpackFile((dir / "in.bin").c_str(), (dir / "out").c_str()), InvalidFormat);
        EXPECT_EQ(LastError, InvalidFormat);
        EXPECT_FALSE(Exists(dir / "out")) << "the empty destination is removed";
    }
}

// Sources of random bytes are almost all literals; their body length is 9 per full group plus
// the last group. Searching a few lengths finds one whose body is exactly one block.
TEST(CodecExamples, ExactlyOneBlockIsOneFullWriteAndNoEmptyOne) {
    TempDir dir;
    bool found = false;
    // A group of eight literals takes nine bytes, so 7281 literals make 910 groups (8190 bytes)
    // and then a flag byte and one literal: 8192. A chance reference shifts this a little, hence
    // the range.
    for (std::size_t size = 7270; size < 7300 && !found; ++size) {
        Bytes source = RandomBytes(size, 7);
        WriteFile(dir / "src", source);
        // Counting starts after the source is written, so only PackFile's writes are counted.
        FaultScope count;
        ASSERT_EQ(PackFile((dir / "src").c_str(), (dir / "packed").c_str()), 0);
        if (ReadFile(dir / "packed").size() != Header + 8192) continue;
        found = true;
        EXPECT_EQ(count.Calls(Call::Write), 2) << "the header, then one block of 8192 bytes";
    }
    // Otherwise the test could pass without having checked a single write.
    ASSERT_TRUE(found) << "no source length gave a body of 8192 bytes";

    // The other direction: here the restored output, not the body, is exactly one block.
    WriteFile(dir / "block", RandomBytes(8192, 9));
    ASSERT_EQ(PackFile((dir / "block").c_str(), (dir / "packed").c_str()), 0);
    FaultScope count;
    ASSERT_EQ(UnpackFile((dir / "packed").c_str(), (dir / "out").c_str()), 0);
    EXPECT_EQ(count.Calls(Call::Write), 1) << "one block of 8192 bytes";
    EXPECT_TRUE(SameBytes(ReadFile(dir / "block"), ReadFile(dir / "out")));
}

// UnpackStream reads and writes blocks of its own sizes, the header with the first block.
TEST(CodecExamples, StreamBlocksAreWholeReadsAndWrites) {
    TempDir dir;
    const Bytes source = RandomBytes(2 * StreamBlockSize, 9);
    WriteFile(dir / "blocks", source);
    ASSERT_EQ(PackFile((dir / "blocks").c_str(), (dir / "packed").c_str()), 0);
    const std::size_t packed = ReadFile(dir / "packed").size();
    // Makes sure the input spans more than two blocks, so that the read count below means
    // something.
    ASSERT_GT(packed, 2 * StreamInputBlockSize) << "random bytes grow as they are packed";
    FileHandle in = FileOpen((dir / "packed").c_str(), 0);
    FileHandle out = FileCreate((dir / "out").c_str(), 0);
    FaultScope count;
    EXPECT_EQ(UnpackStream(in, out), 0);
    EXPECT_EQ(count.Calls(Call::Write), 2) << "two full blocks, and no empty write after them";
    // Division rounded up, as the last block may be partial, plus one read that returns nothing:
    // two and a quarter blocks take 3 + 1 reads.
    const std::size_t reads = (packed + StreamInputBlockSize - 1) / StreamInputBlockSize + 1;
    EXPECT_EQ(count.Calls(Call::Read), static_cast<int>(reads))
        << "whole blocks from the header on, then the read that finds the end";
    // Both handles are closed before the output is read back and compared.
    FileClose(out);
    FileClose(in);
    EXPECT_TRUE(SameBytes(source, ReadFile(dir / "out")));
}

}  // namespace
