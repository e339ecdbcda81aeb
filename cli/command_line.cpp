// The Windows conventions of a command line: splitting, matching and expanding wildcards.
#include "cli/command_line.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "cli/utf8.h"
#include "platform/system/ascii.h"
#include "platform/system/path_name.h"

namespace {

/* ---------------------------------------------------------------------------------------- */
/* UTF-8 and UTF-16                                                                          */
/* ---------------------------------------------------------------------------------------- */

constexpr char32_t Replacement = 0xFFFD;
// A byte that is not part of well-formed UTF-8 is read as a character of its own beyond the
// code points, so that it matches and sorts as itself only.
constexpr char32_t FirstStrayByte = 0x110000;

// The character at text[at], moving at past it.
char32_t NextCodePoint(const std::string& text, std::size_t& at) {
    char32_t c;
    std::size_t length;
    const bool wellFormed = utf8::Decode(text, at, c, length);
    if (!wellFormed) c = FirstStrayByte + static_cast<unsigned char>(text[at]);
    at += length;
    return c;
}

/* ---------------------------------------------------------------------------------------- */
/* Case                                                                                      */
/* ---------------------------------------------------------------------------------------- */

// The code points First, First + Step, ... Last are upper-cased by adding Delta. Made by
// scripts/case-table.py; the rows are in order and their spans do not overlap.
struct CaseRow {
    std::uint16_t First, Last;
    std::int32_t Delta;
    std::uint8_t Step;
};

// clang-format off
constexpr CaseRow CaseTable[] = {
    // Unicode 14.0.0
    {0x0061, 0x007A, -32, 1},  // latin small letter a
    {0x00B5, 0x00B5, 743, 1},  // micro sign
    {0x00E0, 0x00F6, -32, 1},  // latin small letter a with grave
    {0x00F8, 0x00FE, -32, 1},  // latin small letter o with stroke
    {0x00FF, 0x00FF, 121, 1},  // latin small letter y with diaeresis
    {0x0101, 0x012F, -1, 2},  // latin small letter a with macron
    {0x0133, 0x0137, -1, 2},  // latin small ligature ij
    {0x013A, 0x0148, -1, 2},  // latin small letter l with acute
    {0x014B, 0x0177, -1, 2},  // latin small letter eng
    {0x017A, 0x017E, -1, 2},  // latin small letter z with acute
    {0x0180, 0x0180, 195, 1},  // latin small letter b with stroke
    {0x0183, 0x0185, -1, 2},  // latin small letter b with topbar
    {0x0188, 0x0188, -1, 1},  // latin small letter c with hook
    {0x018C, 0x018C, -1, 1},  // latin small letter d with topbar
    {0x0192, 0x0192, -1, 1},  // latin small letter f with hook
    {0x0195, 0x0195, 97, 1},  // latin small letter hv
    {0x0199, 0x0199, -1, 1},  // latin small letter k with hook
    {0x019A, 0x019A, 163, 1},  // latin small letter l with bar
    {0x019E, 0x019E, 130, 1},  // latin small letter n with long right leg
    {0x01A1, 0x01A5, -1, 2},  // latin small letter o with horn
    {0x01A8, 0x01A8, -1, 1},  // latin small letter tone two
    {0x01AD, 0x01AD, -1, 1},  // latin small letter t with hook
    {0x01B0, 0x01B0, -1, 1},  // latin small letter u with horn
    {0x01B4, 0x01B6, -1, 2},  // latin small letter y with hook
    {0x01B9, 0x01B9, -1, 1},  // latin small letter ezh reversed
    {0x01BD, 0x01BD, -1, 1},  // latin small letter tone five
    {0x01BF, 0x01BF, 56, 1},  // latin letter wynn
    {0x01C5, 0x01C5, -1, 1},  // latin capital letter d with small letter z with caron
    {0x01C6, 0x01C6, -2, 1},  // latin small letter dz with caron
    {0x01C8, 0x01C8, -1, 1},  // latin capital letter l with small letter j
    {0x01C9, 0x01C9, -2, 1},  // latin small letter lj
    {0x01CB, 0x01CB, -1, 1},  // latin capital letter n with small letter j
    {0x01CC, 0x01CC, -2, 1},  // latin small letter nj
    {0x01CE, 0x01DC, -1, 2},  // latin small letter a with caron
    {0x01DD, 0x01DD, -79, 1},  // latin small letter turned e
    {0x01DF, 0x01EF, -1, 2},  // latin small letter a with diaeresis and macron
    {0x01F2, 0x01F2, -1, 1},  // latin capital letter d with small letter z
    {0x01F3, 0x01F3, -2, 1},  // latin small letter dz
    {0x01F5, 0x01F5, -1, 1},  // latin small letter g with acute
    {0x01F9, 0x021F, -1, 2},  // latin small letter n with grave
    {0x0223, 0x0233, -1, 2},  // latin small letter ou
    {0x023C, 0x023C, -1, 1},  // latin small letter c with stroke
    {0x023F, 0x0240, 10815, 1},  // latin small letter s with swash tail
    {0x0242, 0x0242, -1, 1},  // latin small letter glottal stop
    {0x0247, 0x024F, -1, 2},  // latin small letter e with stroke
    {0x0371, 0x0373, -1, 2},  // greek small letter heta
    {0x0377, 0x0377, -1, 1},  // greek small letter pamphylian digamma
    {0x037B, 0x037D, 130, 1},  // greek small reversed lunate sigma symbol
    {0x03AC, 0x03AC, -38, 1},  // greek small letter alpha with tonos
    {0x03AD, 0x03AF, -37, 1},  // greek small letter epsilon with tonos
    {0x03B1, 0x03C1, -32, 1},  // greek small letter alpha
    {0x03C2, 0x03C2, -31, 1},  // greek small letter final sigma
    {0x03C3, 0x03CB, -32, 1},  // greek small letter sigma
    {0x03CC, 0x03CC, -64, 1},  // greek small letter omicron with tonos
    {0x03CD, 0x03CE, -63, 1},  // greek small letter upsilon with tonos
    {0x03D0, 0x03D0, -62, 1},  // greek beta symbol
    {0x03D1, 0x03D1, -57, 1},  // greek theta symbol
    {0x03D5, 0x03D5, -47, 1},  // greek phi symbol
    {0x03D6, 0x03D6, -54, 1},  // greek pi symbol
    {0x03D7, 0x03D7, -8, 1},  // greek kai symbol
    {0x03D9, 0x03EF, -1, 2},  // greek small letter archaic koppa
    {0x03F0, 0x03F0, -86, 1},  // greek kappa symbol
    {0x03F1, 0x03F1, -80, 1},  // greek rho symbol
    {0x03F2, 0x03F2, 7, 1},  // greek lunate sigma symbol
    {0x03F3, 0x03F3, -116, 1},  // greek letter yot
    {0x03F5, 0x03F5, -96, 1},  // greek lunate epsilon symbol
    {0x03F8, 0x03F8, -1, 1},  // greek small letter sho
    {0x03FB, 0x03FB, -1, 1},  // greek small letter san
    {0x0430, 0x044F, -32, 1},  // cyrillic small letter a
    {0x0450, 0x045F, -80, 1},  // cyrillic small letter ie with grave
    {0x0461, 0x0481, -1, 2},  // cyrillic small letter omega
    {0x048B, 0x04BF, -1, 2},  // cyrillic small letter short i with tail
    {0x04C2, 0x04CE, -1, 2},  // cyrillic small letter zhe with breve
    {0x04CF, 0x04CF, -15, 1},  // cyrillic small letter palochka
    {0x04D1, 0x052F, -1, 2},  // cyrillic small letter a with breve
    {0x0561, 0x0586, -48, 1},  // armenian small letter ayb
    {0x1E01, 0x1E95, -1, 2},  // latin small letter a with ring below
    {0x1E9B, 0x1E9B, -59, 1},  // latin small letter long s with dot above
    {0x1EA1, 0x1EFF, -1, 2},  // latin small letter a with dot below
    {0x2170, 0x217F, -16, 1},  // small roman numeral one
    {0x2184, 0x2184, -1, 1},  // latin small letter reversed c
    {0x24D0, 0x24E9, -26, 1},  // circled latin small letter a
    {0xFF41, 0xFF5A, -32, 1},  // fullwidth latin small letter a
};
// clang-format on

char32_t Fold(char32_t c) {
    if (c < 0x80) return static_cast<unsigned char>(AsciiUpper(static_cast<char>(c)));
    if (c > 0xFFFF) return c;
    const CaseRow* row = std::lower_bound(std::begin(CaseTable), std::end(CaseTable), c,
                                          [](const CaseRow& r, char32_t x) { return r.Last < x; });
    if (row == std::end(CaseTable) || c < row->First || (c - row->First) % row->Step != 0) return c;
    return static_cast<char32_t>(static_cast<std::int32_t>(c) + row->Delta);
}

std::u32string Folded(const std::string& text) {
    std::u32string folded;
    folded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) folded += Fold(NextCodePoint(text, at));
    return folded;
}

// The last component of an operand starts after its last separator, or after a leading drive
// X: that has none after it.
constexpr NameRule OperandNames = NameRule::SeparatorThenDrive;

bool HasWildcardCharacters(const std::string& text, std::size_t from) {
    return text.find_first_of("*?", from) != std::string::npos;
}

}  // namespace

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = Replacement;
        }
        utf8::Append(out, c);
    }
    return out;
}

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = NextCodePoint(text, at);
        if (c >= FirstStrayByte) c = Replacement;
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::vector<Argument> SplitCommandLine(const std::u16string& whole) {
    // The C runtime reads the line up to its first NUL.
    const std::u16string line = whole.substr(0, whole.find(u'\0'));
    auto isBlank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    std::vector<Argument> arguments;
    std::size_t at = 0;

    // The program name: quotes toggle, backslashes are plain.
    {
        std::u16string text;
        bool inQuotes = false, quoted = false;
        for (; at < line.size() && (inQuotes || !isBlank(line[at])); ++at) {
            if (line[at] == u'"') {
                inQuotes = !inQuotes;
                quoted = true;
            } else {
                text += line[at];
            }
        }
        arguments.push_back({Utf16ToUtf8(text), quoted});
    }

    for (;;) {
        while (at < line.size() && isBlank(line[at])) ++at;
        if (at == line.size()) break;
        std::u16string text;
        bool inQuotes = false, quoted = false;
        for (;;) {
            std::size_t backslashes = 0;
            while (at < line.size() && line[at] == u'\\') ++at, ++backslashes;
            bool literal = true;  // the character at `at` is part of the argument
            if (at < line.size() && line[at] == u'"') {
                if (backslashes % 2 == 0) {
                    if (inQuotes && at + 1 < line.size() && line[at + 1] == u'"') {
                        ++at;  // "" inside quotes: one literal "
                    } else {
                        literal = false;
                        inQuotes = !inQuotes;
                        quoted = true;
                    }
                }
                backslashes /= 2;
            }
            text.append(backslashes, u'\\');
            if (at == line.size() || (!inQuotes && isBlank(line[at]))) break;
            if (literal) text += line[at];
            ++at;
        }
        arguments.push_back({Utf16ToUtf8(text), quoted});
    }
    return arguments;
}

bool MatchesPattern(const std::string& pattern, const std::string& name) {
    if (pattern == "*.*") return true;
    const std::u32string p = Folded(pattern), n = Folded(name);
    // Greedy, going back only to the last star: a later star can take whatever an earlier
    // one would have, so no other star needs to be tried again.
    std::size_t pi = 0, ni = 0;
    std::size_t star = std::u32string::npos, resume = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == U'*') {
            star = pi++;
            resume = ni;
        } else if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (star != std::u32string::npos) {
            pi = star + 1;
            ni = ++resume;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'*') ++pi;
    return pi == p.size();
}

bool HasWildcards(const std::string& operand) {
    return HasWildcardCharacters(operand, NameStart(operand, OperandNames));
}

bool NameLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t x = Fold(NextCodePoint(a, i)), y = Fold(NextCodePoint(b, j));
        if (x != y) return x < y;
    }
    if (i < a.size() || j < b.size()) return j < b.size();
    return a < b;
}

ExpandedOperands ExpandOperands(const std::vector<Argument>& operands,
                                const ListFilesFunction& listFiles, const ExistsFunction& exists) {
    std::map<std::string, std::vector<std::string>> listings;  // in NameLess order
    ExpandedOperands result;
    for (const Argument& operand : operands) {
        const std::string& text = operand.Text;
        std::size_t nameStart = NameStart(text, OperandNames);
        if (!HasWildcardCharacters(text, nameStart) || (operand.Quoted && exists(text))) {
            result.Operands.push_back(text);
            continue;
        }
        const std::string dir = text.substr(0, nameStart), pattern = text.substr(nameStart);
        auto found = listings.find(dir);
        if (found == listings.end()) {
            std::vector<std::string> names;
            if (!listFiles(dir, names)) names.clear();  // an unreadable folder matches nothing
            std::sort(names.begin(), names.end(), NameLess);
            found = listings.emplace(dir, std::move(names)).first;
        }
        bool matched = false;
        for (const std::string& name : found->second) {
            if (!MatchesPattern(pattern, name)) continue;
            result.Operands.push_back(dir + name);
            matched = true;
        }
        if (!matched) result.Unmatched.push_back(text);
    }
    return result;
}
