// Names between a code page and UTF-8. Every expectation here is the same for the Linux build
// (iconv) and the Windows build (Win32, run under Wine): a name must give the same result on
// either system.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "cli/code_page.h"
#include "tests/support/test_files.h"

namespace {

std::string Text(const char* hex) {
    Bytes bytes = FromHex(hex);
    return std::string(bytes.begin(), bytes.end());
}

std::string HexOf(const std::string& text) { return ToHex(ToBytes(text), 0, text.size()); }

// FNV-1a over the strings, each with its length before it.
class Digest {
public:
    void Add(const std::string& text) {
        Byte(static_cast<unsigned char>(text.size()));
        for (char c : text) Byte(static_cast<unsigned char>(c));
    }
    std::uint32_t Value() const { return Hash; }

private:
    void Byte(unsigned char b) { Hash = (Hash ^ b) * 16777619u; }
    std::uint32_t Hash = 2166136261u;
};

std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

TEST(CodePage, OpensTheWindowsAndDosPagesAndRefusesTheRest) {
    for (unsigned number : {437u, 850u, 932u, 1252u, 65001u}) {
        SCOPED_TRACE(number);
        EXPECT_TRUE(CodePage::Supported(number));
        EXPECT_TRUE(CodePage::Open(number));
    }
    // 0 to 3: whatever the system's own page is (CP_ACP, CP_OEMCP, ...); 42: symbols;
    // 37: EBCDIC, which both systems know but whose bytes are not ASCII; 1200: UTF-16;
    // 65000: UTF-7; 54936: GB18030, with four-byte characters.
    for (unsigned number : {0u, 1u, 2u, 3u, 37u, 42u, 1200u, 54936u, 65000u, 65002u, 99999u}) {
        SCOPED_TRACE(number);
        EXPECT_FALSE(CodePage::Supported(number));
        EXPECT_FALSE(CodePage::Open(number));
    }
}

TEST(CodePage, ToLocalDecodesEachCharacter) {
    const struct {
        unsigned Page;
        const char* Stored;  // hex
        std::string Local;
    } rows[] = {
        {1252, "4D DC 4C 4C 45 52", "MÜLLER"},
        {1252, "80 B9", "€¹"},
        // Undefined in 1252: iconv refuses them, Windows gives C1 controls (U+0081 ...).
        {1252, "81 8D 8F 90 9D", "_____"},
        {1252, "01 1F 7F 41",
         std::string("\x01\x1F\x7F"
                     "A")},  // C0 and DEL kept
        {437, "9A E1 9E", "Üß₧"},
        {850, "9A E1 9E D5 9B", "Üß×ıø"},
        {932, "93 FA 96 7B", "日本"},
        {932, "95 5C", "表"},  // not a backslash after a lead byte
        {932, "5C 7E", "\\~"},
        {932, "B1 DF", "ｱﾟ"},      // half-width katakana, one byte each
        {932, "41 93", "A_"},      // a lead byte at the end
        {932, "81 20 41", "_ A"},  // a lead byte before a byte that cannot follow it
        {932, "85 40", "_@"},      // an undefined pair
        // Single bytes 932 lacks: Windows gives U+0080 and private-use characters for them.
        {932, "80 A0 FD FE FF", "_____"},
        {932, "F0 40", "\uE000"},  // the user-defined area, on both
        {65001, "5A C3 BC 72 69 63 68", "Zürich"},
        {65001, "E6 97 A5 F0 9F 98 80", "日😀"},
        {65001, "C2 81", "_"},           // a C1 control
        {65001, "FF 41 C3", "_A_"},      // not UTF-8; a sequence cut short
        {65001, "C0 AF 2E", "__."},      // an overlong '/'
        {65001, "ED A0 80", "___"},      // a surrogate
        {65001, "F4 90 80 80", "____"},  // above U+10FFFF
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.Page) + ": " + row.Stored);
        auto page = CodePage::Open(row.Page);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->ToLocal(Text(row.Stored)), row.Local);
    }
}

// Every byte of the single-byte pages, as each system must decode it.
TEST(CodePage, ToLocalGivesTheSameUpperHalfOnEverySystem) {
    const struct {
        unsigned Page;
        const char* UpperHalf;  // bytes 0x80 to 0xFF
    } rows[] = {
        {1252,
         "€_‚ƒ„…†‡ˆ‰Š‹Œ_Ž_"
         "_‘’“”•–—˜™š›œ_žŸ"
         "\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯"
         "°±²³´µ¶·¸¹º»¼½¾¿"
         "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ"
         "ÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß"
         "àáâãäåæçèéêëìíîï"
         "ðñòóôõö÷øùúûüýþÿ"},
        {437,
         "ÇüéâäàåçêëèïîìÄÅ"
         "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
         "áíóúñÑªº¿⌐¬½¼¡«»"
         "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
         "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
         "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
         "αßΓπΣσµτΦΘΩδ∞φε∩"
         "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"},
        {850,
         "ÇüéâäàåçêëèïîìÄÅ"
         "ÉæÆôöòûùÿÖÜø£Ø×ƒ"
         "áíóúñÑªº¿®¬½¼¡«»"
         "░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐"
         "└┴┬├─┼ãÃ╚╔╩╦╠═╬¤"
         "ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀"
         "ÓßÔÒõÕµþÞÚÛÙýÝ¯´"
         "\u00AD±‗¾¶§÷¸°¨·¹³²■\u00A0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Page);
        auto page = CodePage::Open(row.Page);
        ASSERT_TRUE(page);
        std::string upper;
        for (int b = 0x80; b <= 0xFF; ++b) upper += static_cast<char>(b);
        EXPECT_EQ(page->ToLocal(upper), row.UpperHalf);
        std::string lower;
        for (int b = 0; b < 0x80; ++b) lower += static_cast<char>(b);
        EXPECT_EQ(page->ToLocal(lower), lower);
    }
}

// The tables too large to write out, as digests: every pair of bytes of 932, and the bytes
// that each page gives for every character of the Basic Multilingual Plane. A digest that
// differs on one system means a table that differs: dump both and compare them.
TEST(CodePage, WholeTablesAreTheSameOnEverySystem) {
    auto shiftJis = CodePage::Open(932);
    ASSERT_TRUE(shiftJis);
    Digest pairs;
    for (int lead = 0x80; lead <= 0xFF; ++lead)
        for (int trail = 0; trail <= 0xFF; ++trail)
            pairs.Add(shiftJis->ToLocal({static_cast<char>(lead), static_cast<char>(trail)}));
    EXPECT_EQ(pairs.Value(), 0xF6E7E0D7u) << "932, every pair of bytes from 0x80 0x00";

    const struct {
        unsigned Page;
        std::uint32_t Stored;
    } rows[] = {{437, 0x11526620u}, {850, 0x447DCBE4u}, {932, 0x4DADE09Au}, {1252, 0xE304B7FBu}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Page);
        auto page = CodePage::Open(row.Page);
        ASSERT_TRUE(page);
        Digest stored;
        for (char32_t c = 1; c < 0x10000; ++c)
            if (c < 0xD800 || c > 0xDFFF) stored.Add(page->StoredName(Utf8(c)));
        EXPECT_EQ(stored.Value(), row.Stored);
    }
}

TEST(CodePage, StoredNameConvertsAndCutsAsDosDid) {
    const struct {
        unsigned Page;
        std::string FileName;
        const char* Stored;  // hex
    } rows[] = {
        {1252, "MÜLLER.TXT", "4D DC 4C 4C 45 52 2E 54 58 54"},
        {1252, "MÜLLERSCHMIDT.TEXT", "4D DC 4C 4C 45 52 53 43 2E 54 45 58"},
        {1252, "Zürichsee.txt", "5A FC 72 69 63 68 73 65 2E 74 78 74"},
        {1252, "README", "52 45 41 44 4D 45"},
        {1252, "LONGFILENAME", "4C 4F 4E 47 46 49 4C 45"},
        {1252, ".bashrc", "2E 62 61 73"},
        {1252, "X.TAR.GZ", "58 2E 54 41 52"},
        {1252, "", ""},
        {1252, "日本.txt", "5F 5F 2E 74 78 74"},
        {437, "Ærø.txt", "92 72 5F 2E 74 78 74"},  // 437 has no ø
        {850, "Ærø.txt", "92 72 9B 2E 74 78 74"},
        {932, "日本語のファイル.txt", "93 FA 96 7B 8C EA 82 CC 2E 74 78 74"},
        {932, "a日本語のファイル.txt", "61 93 FA 96 7B 8C EA 2E 74 78 74"},  // の would end at 9
        {932, "x.日本", "78 2E 93 FA"},
        {932, "表.txt", "95 5C 2E 74 78 74"},
        {932, "ｱｲｳｴｵｶｷｸｹ.txt", "B1 B2 B3 B4 B5 B6 B7 B8 2E 74 78 74"},
        {65001, "Zürichsee.txt", "5A C3 BC 72 69 63 68 73 2E 74 78 74"},
        {65001, "Zurichsüd.txt", "5A 75 72 69 63 68 73 2E 74 78 74"},  // ü would end at 9
        {65001, "a.tü", "61 2E 74 C3 BC"},
        {65001, "a.ttü", "61 2E 74 74"},
        {65001, "日本語.txt", "E6 97 A5 E6 9C AC 2E 74 78 74"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.Page) + ": " + row.FileName);
        auto page = CodePage::Open(row.Page);
        ASSERT_TRUE(page);
        EXPECT_EQ(HexOf(page->StoredName(row.FileName)), HexOf(Text(row.Stored)));
    }
}

// A character the page lacks is '_', never the look-alike that a best-fit conversion gives
// (Windows writes U+2215 as '/' in 1252 and 437; glibc writes ¥ as '\' and ‾ as '~' in 932),
// and never a byte that is read back as another character. Invalid UTF-8 is '_' for each of
// its bytes, C1 controls and NUL are '_', other controls are kept.
TEST(CodePage, StoredNameWritesUnderscoreForWhatThePageCannotHold) {
    const struct {
        unsigned Page;
        std::string FileName;
        std::string Stored;
    } rows[] = {
        {1252, "a∕b.txt", "a_b.txt"},  // U+2215 DIVISION SLASH
        {437, "a∕b", "a_b"},
        {932, "a∕b", "a_b"},
        {65001, "a∕b", "a∕b"},
        {1252, "a／b＼c", "a_b_c"},  // full-width solidus and reverse solidus
        {932, "a／b＼c",
         "a\x81\x5E"
         "b\x81\x5F"
         "c"},
        {932, "¥5‾", "_5_"},
        {1252, "Āb", "_b"},              // best fit: 'A'
        {1252, "\u0081\u0090x", "__x"},  // Windows would write the bytes 0x81 and 0x90
        {65001, "\u0085x", "_x"},
        {1252, std::string("a\0b", 3), "a_b"},
        {1252,
         "a\x01\x7F"
         "b",
         "a\x01\x7F"
         "b"},
        {1252,
         "a\xFF"
         "b.t\xC3",
         "a_b.t_"},
        {1252,
         "\xC0\xAF"
         "x",
         "__x"},                  // an overlong '/'
        {932, "\xE6\x97", "__"},  // 日 cut short
        {1252, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF.txt", "________.txt"},
        {932, "\xED\xA0\x80.txt", "___.txt"},  // a surrogate
        {1252, "😀.txt", "_.txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.Page) + ": " + HexOf(row.FileName));
        auto page = CodePage::Open(row.Page);
        ASSERT_TRUE(page);
        EXPECT_EQ(HexOf(page->StoredName(row.FileName)), HexOf(row.Stored));
    }
}

TEST(CodePage, NamesThatFitComeBackUnchanged) {
    const struct {
        unsigned Page;
        const char* FileName;
    } rows[] = {
        {1252, "MÜLLER.TXT"}, {1252, "Ærø€.tæt"}, {1252, "a b~c!.$$$"},  {437, "ÜBER.TXT"},
        {437, "αß∞.½"},       {850, "ÆØÅıæø.ÿ"},  {932, "表示.txt"},     {932, "日本語.表"},
        {932, "ｱｲｳ.ｴ"},       {932, "ソ能.\\"},   {65001, "Zürich.txt"}, {65001, "😀😀.日"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.Page) + ": " + row.FileName);
        auto page = CodePage::Open(row.Page);
        ASSERT_TRUE(page);
        std::string stored = page->StoredName(row.FileName);
        EXPECT_LE(stored.size(), 12u);
        EXPECT_EQ(page->ToLocal(stored), row.FileName);
    }
}

// One object, used by several threads at once, gives each of them the right names.
TEST(CodePage, OneObjectServesSeveralThreads) {
    auto page = CodePage::Open(932);
    ASSERT_TRUE(page);
    const std::string stored = Text("93 FA 96 7B 8C EA 2E 95 5C");
    const std::string local = "日本語.表";
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                if (page->ToLocal(stored) != local || page->StoredName(local) != stored) ++wrong;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
