// The ASCII case helpers change A to Z and a to z only: the neighbours of the two ranges and
// the bytes above 127 (a code page's letters, UTF-8) stay as they are.
#include <string>

#include "platform/system/ascii.h"
#include "tests/support/test_files.h"

namespace {

TEST(AsciiCase, OnlyTheTwentySixLetters) {
    const struct {
        char Byte, Upper, Lower;
        bool Letter;
    } rows[] = {
        {'A', 'A', 'a', true},
        {'Z', 'Z', 'z', true},
        {'a', 'A', 'a', true},
        {'z', 'Z', 'z', true},
        {'m', 'M', 'm', true},
        {'@', '@', '@', false},
        {'[', '[', '[', false},
        {'`', '`', '`', false},
        {'{', '{', '{', false},
        {'0', '0', '0', false},
        {'\0', '\0', '\0', false},
        // 1252's À and à, and a UTF-8 lead byte: never folded by a locale's rules.
        {'\xC0', '\xC0', '\xC0', false},
        {'\xE0', '\xE0', '\xE0', false},
        {'\xC3', '\xC3', '\xC3', false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(row.Byte)));
        EXPECT_EQ(AsciiUpper(row.Byte), row.Upper);
        EXPECT_EQ(AsciiLower(row.Byte), row.Lower);
        EXPECT_EQ(IsAsciiLetter(row.Byte), row.Letter);
    }
}

TEST(AsciiCase, WholeStringsKeepTheirOtherBytes) {
    const std::string mixed = "Read Me \xC3\x89t\xC3\xA9.TxT";  // "Read Me Été.TxT" in UTF-8
    EXPECT_EQ(AsciiUpper(mixed), "READ ME \xC3\x89T\xC3\xA9.TXT");
    EXPECT_EQ(AsciiLower(mixed), "read me \xC3\x89t\xC3\xA9.txt");
}

}  // namespace
