// Every kind of data, and the sizes around the ring and the blocks, restores byte for byte
// through every form of the decoder and both calls.
#include <algorithm>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/crew.h"
#include "codec/format.h"
#include "codec/stretch_plan.h"
#include "fileutil/fileutil.h"
#include "tests/support/each_decoder.h"
#include "tests/support/test_files.h"

namespace {

Bytes RunsAndPhrases(std::size_t size) {
    Bytes data;
    std::uint32_t state = 12345;
    while (data.size() < size) {
        state = state * 1103515245u + 12345u;
        switch ((state >> 16) % 4) {
            case 0:
                data.insert(data.end(), (state >> 8) % 40 + 1, static_cast<std::uint8_t>(state));
                break;
            case 1:
                for (char c : std::string("repeated phrase "))
                    data.push_back(static_cast<std::uint8_t>(c));
                break;
            case 2:
                data.push_back(static_cast<std::uint8_t>(state >> 24));
                break;
            default:
                if (data.size() > 300) {
                    std::size_t from = data.size() - 1 - (state >> 4) % 300;
                    for (std::size_t i = 0; i < (state >> 12) % 30; ++i)
                        data.push_back(data[from + i]);
                }
        }
    }
    data.resize(size);
    return data;
}

// Restores packed through every case, expecting data.
void ExpectEachDecoderRestores(const Bytes& packed, const Bytes& data) {
    for (const DecoderCase& decoder : DecoderCases()) {
        SCOPED_TRACE(DecoderCaseText(decoder));
        DecoderFormScope form(decoder.Form);
        ErrorCode rc = -1;
        Bytes restored = UnpackThrough(decoder.Call, packed, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_TRUE(SameBytes(data, restored));
    }
}

TEST(CodecRoundTrip, EveryKindOfData) {
    const struct {
        const char* What;
        Bytes Data;
    } rows[] = {
        {"empty", {}},
        {"one byte", {0x00}},
        {"one byte 0xFF", {0xFF}},
        {"two bytes", {'a', 'b'}},
        {"one repeated byte", Bytes(100000, 'z')},
        {"zeros", Bytes(70000, 0)},
        {"spaces, as the ring starts", Bytes(9000, ' ')},
        {"random", RandomBytes(100000, 1)},
        {"text", EnglishLikeText(300000, 2)},
        {"line numbers (the tree splays)", LineNumbers(40000)},
        {"runs and phrases", RunsAndPhrases(120000)},
        {"all byte values",
         [] {
             Bytes b;
             for (int r = 0; r < 40; ++r)
                 for (int i = 0; i < 256; ++i) b.push_back(static_cast<std::uint8_t>(i * (r + 1)));
             return b;
         }()},
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        WriteFile(dir / "src", row.Data);
        ASSERT_EQ(PackFile((dir / "src").c_str(), (dir / "packed").c_str()), 0);
        ExpectEachDecoderRestores(ReadFile(dir / "packed"), row.Data);
    }
}

TEST(CodecRoundTrip, SizesAroundTheRingAndTheBlocks) {
    constexpr std::size_t stream = StreamBlockSize;  // UnpackStream's blocks
    // clang-format off
    const std::size_t sizes[] = {17, 18, 19, 35, 36, 37, 4077, 4078, 4079, 4095, 4096, 4097,
                                 8191, 8192, 8193, 12288, 16383, 16384, 16385, 65535, 65536, 65537,
                                 stream - 1, stream, stream + 1, 2 * stream - 1, 2 * stream,
                                 2 * stream + 1};
    // clang-format on
    Bytes text = EnglishLikeText(2 * stream + 1, 3);
    Bytes random = RandomBytes(2 * stream + 1, 4);
    TempDir dir;
    for (std::size_t size : sizes) {
        for (const Bytes* kind : {&text, &random}) {
            SCOPED_TRACE(std::to_string(size) + (kind == &text ? " text" : " random"));
            Bytes data(kind->begin(), kind->begin() + static_cast<std::ptrdiff_t>(size));
            WriteFile(dir / "src", data);
            ASSERT_EQ(PackFile((dir / "src").c_str(), (dir / "packed").c_str()), 0);
            ExpectEachDecoderRestores(ReadFile(dir / "packed"), data);
        }
    }
}

Bytes ShiftedEvery5000(Bytes data) {
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(data[i] + 16 * ((i / 5000) % 8));
    return data;
}

// The encoder works on stretches of positions (StretchSize) and shares their trees out between
// its threads: every kind of data, sized around the stretches, packs to the same bytes on one
// thread and on several. Where the data has work to share over many stretches, helpers did some
// of it: a build whose helpers never run gives the same bytes too.
TEST(CodecRoundTrip, ThreadsGiveTheSameBytes) {
    auto pack = [](const std::string& dir, const Bytes& data, unsigned threads) {
        WriteFile(dir + "/src", data);
        FileHandle in = FileOpen((dir + "/src").c_str(), 0);
        FileHandle out = FileCreate((dir + "/packed").c_str(), 0);
        EXPECT_EQ(PackStream(in, out, "src", nullptr, threads), 0);
        FileClose(in);
        FileClose(out);
        return ReadFile(dir + "/packed");
    };
    const struct {
        const char* What;
        Bytes Data;
        bool Shared;  // whole, its trees' work is shared between the threads
    } rows[] = {
        {"text", EnglishLikeText(200000, 7), true},
        {"line numbers", LineNumbers(30000), true},
        {"zeros", Bytes(100000, 0), false},  // one tree: coded in order
        {"random", RandomBytes(60000, 8), true},
        {"runs and phrases", RunsAndPhrases(150000), true},
        // Text whose bytes are shifted by another amount every 5000 bytes, back to the first
        // after eight: the trees' work moves from stretch to stretch, so trees change thread
        // with nodes of the ring in them, and come back to a thread that had them before.
        {"shifting alphabets", ShiftedEvery5000(EnglishLikeText(200000, 9)), true},
    };
    const std::size_t stretch = StretchSize;
    TempDir dir;
    for (const auto& row : rows) {
        for (std::size_t size : {stretch + 18, stretch + 19, 2 * stretch, 2 * stretch + 17,
                                 3 * stretch + 4096, row.Data.size()}) {
            SCOPED_TRACE(std::string(row.What) + ", " + std::to_string(size) + " bytes");
            Bytes data(row.Data.begin(), row.Data.begin() + static_cast<std::ptrdiff_t>(
                                                                std::min(size, row.Data.size())));
            const Bytes one = pack(dir.Path(), data, 1);
            for (unsigned threads : {2u, 3u, 5u, 16u}) {
                EXPECT_TRUE(SameBytes(one, pack(dir.Path(), data, threads)))
                    << threads << " threads";
                if (row.Shared && size >= row.Data.size()) {
                    EXPECT_GT(HelperReplays(), 0u)
                        << "no helper replayed, " << threads << " threads";
                }
            }
        }
    }
}

// Packs one after another with the same helpers keep their threads: each pack finds trees
// and results of the one before in the helpers' states, and must pack as one thread does all
// the same. A pack that asks for another count starts a crew of that size.
TEST(CodecRoundTrip, KeptHelpersPackTheNextSourceAsOneThreadDoes) {
    TempDir dir;
    PackHelpers helpers;
    auto pack = [&](const Bytes& data, unsigned threads) {
        WriteFile(dir / "src", data);
        FileHandle in = FileOpen((dir / "src").c_str(), 0);
        FileHandle out = FileCreate((dir / "packed").c_str(), 0);
        EXPECT_EQ(PackStream(in, out, "src", nullptr, threads, &helpers), 0);
        FileClose(in);
        FileClose(out);
        return ReadFile(dir / "packed");
    };
    const Bytes sources[] = {EnglishLikeText(120000, 3),
                             ShiftedEvery5000(EnglishLikeText(90000, 4)), RunsAndPhrases(100000),
                             EnglishLikeText(60000, 5)};
    Bytes one[4];
    for (int i = 0; i < 4; ++i) one[i] = pack(sources[i], 1);
    pack(sources[0], 4);
    const std::uint64_t started = Crew::ThreadsStarted();
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(SameBytes(one[i], pack(sources[i], 4))) << "source " << i;
            EXPECT_GT(HelperReplays(), 0u) << "source " << i << ": no helper replayed";
        }
    EXPECT_EQ(Crew::ThreadsStarted(), started) << "the helpers were started again";
    EXPECT_TRUE(SameBytes(one[1], pack(sources[1], 3)));
    EXPECT_EQ(Crew::ThreadsStarted(), started + 2) << "a crew of two for three threads";
    EXPECT_TRUE(SameBytes(one[2], pack(sources[2], 3)));
    EXPECT_EQ(Crew::ThreadsStarted(), started + 2);
}

TEST(CodecRoundTrip, PackingTwiceGivesTheSameBytes) {
    TempDir dir;
    WriteFile(dir / "src", EnglishLikeText(50000, 5));
    ASSERT_EQ(PackFile((dir / "src").c_str(), (dir / "a").c_str()), 0);
    WriteFile(dir / "other", RandomBytes(30000, 6));  // leaves different state behind
    ASSERT_EQ(PackFile((dir / "other").c_str(), (dir / "b").c_str()), 0);
    ASSERT_EQ(PackFile((dir / "src").c_str(), (dir / "b").c_str()), 0);
    EXPECT_TRUE(SameBytes(ReadFile(dir / "a"), ReadFile(dir / "b")));
}

}  // namespace
