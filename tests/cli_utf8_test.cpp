// The one reading of UTF-8: strict decoding, its encoding, and the checks and counts built on
// it. Every row of bytes that is not well-formed is one that a lenient decoder takes.
#include <string>
#include <string_view>

#include "cli/utf8.h"
#include "tests/support/test_files.h"

namespace {

using namespace std::string_literals;

TEST(Utf8Decode, EachLengthAtItsBounds) {
    const struct {
        std::string Bytes;
        char32_t Character;
    } rows[] = {
        {"\0"s, 0x0000},
        {"\x7F", 0x007F},
        {"\xC2\x80", 0x0080},
        {"\xDF\xBF", 0x07FF},
        {"\xE0\xA0\x80", 0x0800},
        {"\xED\x9F\xBF", 0xD7FF},  // just below the surrogates
        {"\xEE\x80\x80", 0xE000},  // just above them
        {"\xEF\xBF\xBF", 0xFFFF},
        {"\xF0\x90\x80\x80", 0x10000},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<unsigned long>(row.Character));
        // Between other characters: the length is the sequence's, not the rest of the text's.
        const std::string text = "a" + row.Bytes + "\xC3\xA9";
        char32_t c = 0xFFFF'FFFF;
        std::size_t length = 0;
        ASSERT_TRUE(utf8::Decode(text, 1, c, length));
        EXPECT_EQ(c, row.Character);
        EXPECT_EQ(length, row.Bytes.size());
    }
}

TEST(Utf8Decode, RefusesWhatIsNotWellFormed) {
    const struct {
        const char* What;
        std::string Bytes;
    } rows[] = {
        {"a continuation byte alone", "\x80"},
        {"the last continuation byte alone", "\xBF"},
        {"overlong 2-byte slash", "\xC0\xAF"},
        {"overlong 2-byte U+007F", "\xC1\xBF"},
        {"overlong 3-byte U+07FF", "\xE0\x9F\xBF"},
        {"overlong 4-byte U+FFFF", "\xF0\x8F\xBF\xBF"},
        {"the first surrogate", "\xED\xA0\x80"},
        {"the last surrogate", "\xED\xBF\xBF"},
        {"U+110000", "\xF4\x90\x80\x80"},
        {"a lead byte beyond U+10FFFF", "\xF5\x80\x80\x80"},
        {"a 5-byte form", "\xF8\x88\x80\x80\x80"},
        {"FE", "\xFE"},
        {"FF", "\xFF"},
        {"a 2-byte sequence cut", "\xC3"},
        {"a 3-byte sequence cut", "\xE2\x82"},
        {"a 4-byte sequence cut", "\xF0\x9F\x98"},
        {"an ASCII byte for the second", "\xE2\x28\xA1"},
        {"an ASCII byte for the third", "\xE2\x82\x28"},
        {"a lead byte for the fourth", "\xF0\x9F\x98\xC3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        char32_t c;
        std::size_t length = 0;
        EXPECT_FALSE(utf8::Decode(row.Bytes, 0, c, length));
        EXPECT_EQ(length, 1u);  // the reader goes on at the next byte
    }
}

TEST(Utf8Decode, ReadsNothingBeyondTheText) {
    const char euro[] = "\xE2\x82\xAC";  // whole in memory, cut by the view
    char32_t c;
    std::size_t length;
    EXPECT_FALSE(utf8::Decode(std::string_view(euro, 2), 0, c, length));
    EXPECT_TRUE(utf8::Decode(std::string_view(euro, 3), 0, c, length));
    EXPECT_EQ(c, U'\u20AC');
}

TEST(Utf8Append, EveryScalarReadsBackInItsShortestForm) {
    std::string bytes;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (!utf8::IsScalar(c)) continue;
        bytes.clear();
        utf8::Append(bytes, c);
        const std::size_t shortest = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        ASSERT_EQ(bytes.size(), shortest) << std::hex << c;
        char32_t back;
        std::size_t length;
        ASSERT_TRUE(utf8::Decode(bytes, 0, back, length)) << std::hex << c;
        ASSERT_EQ(back, c);
        ASSERT_EQ(length, shortest);
    }
}

TEST(Utf8, ScalarsAndC1ControlsAtTheirBounds) {
    EXPECT_TRUE(utf8::IsScalar(0xD7FF));
    EXPECT_FALSE(utf8::IsScalar(0xD800));
    EXPECT_FALSE(utf8::IsScalar(0xDFFF));
    EXPECT_TRUE(utf8::IsScalar(0xE000));
    EXPECT_TRUE(utf8::IsScalar(0x10FFFF));
    EXPECT_FALSE(utf8::IsScalar(0x110000));
    EXPECT_FALSE(utf8::IsC1Control(0x7F));
    EXPECT_TRUE(utf8::IsC1Control(0x80));
    EXPECT_TRUE(utf8::IsC1Control(0x9F));
    EXPECT_FALSE(utf8::IsC1Control(0xA0));
}

// A byte that starts no well-formed sequence is a character of its own, one byte long, for the
// check, the count and the cut alike.
TEST(Utf8Text, WellFormedAndCounted) {
    const struct {
        std::string Text;
        bool WellFormed;
        std::size_t Characters;
    } rows[] = {
        {"", true, 0},
        {"README.TXT", true, 10},
        {"\303\211CRAN", true, 5},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", true, 2},
        {"a\0b"s, true, 3},
        {"caf\xE9", false, 4},  // Latin-1
        {"\xE2\x82", false, 2},
        {"a\200\200b", false, 4},
        {"\xED\xA0\x80", false, 3},
        {"x\xC0\xAF", false, 3},
        {"\xC3\xA9\xF0\x9F\x98", false, 4},  // a cut sequence at the end
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Text);
        EXPECT_EQ(utf8::IsWellFormed(row.Text), row.WellFormed);
        EXPECT_EQ(utf8::CountCharacters(row.Text), row.Characters);
    }
}

TEST(Utf8Text, PrefixEndsOnAWholeCharacter) {
    const struct {
        std::string Text;
        std::size_t Characters, Bytes;
    } rows[] = {
        {"\303\211CRAN", 0, 0},
        {"\303\211CRAN", 1, 2},
        {"\303\211CRAN", 3, 4},
        {"\303\211CRAN", 9, 6},  // fewer characters than asked: the whole text
        {"ab\342\202\254c", 2, 2},
        {"ab\342\202\254c", 3, 5},
        {"\342\202c", 1, 1},  // a cut sequence: one character a byte
        {"a\200b", 2, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Text + " / " + std::to_string(row.Characters));
        EXPECT_EQ(utf8::PrefixOfCharacters(row.Text, row.Characters), row.Bytes);
    }
}

}  // namespace
