// The rules of the conversions, the same on every system, and UTF-8 (code page 65001).
#include "cli/code_page.h"

#include <algorithm>
#include <utility>

#include "cli/code_page_system.h"
#include "cli/utf8.h"

namespace {

constexpr char Replacement = '_';

using utf8::IsC1Control;
using utf8::IsScalar;

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF.
class Utf8System final : public CodePageSystem {
public:
    bool Decode(const char* bytes, std::size_t count, char32_t& character) const override {
        std::size_t length;
        return count != 0 && utf8::Decode({bytes, count}, 0, character, length) && length == count;
    }

    bool Encode(char32_t character, std::string& bytes) const override {
        if (!IsScalar(character)) return false;
        bytes.clear();
        utf8::Append(bytes, character);
        return true;
    }

    std::size_t MaxLength() const override { return utf8::MaxLength; }
};

// The character that starts at text[at]: true with it and its length, or false with length 1
// when no sequence there is one.
bool NextCharacter(const CodePageSystem& system, const std::string& text, std::size_t at,
                   char32_t& character, std::size_t& length) {
    std::size_t most = std::min(system.MaxLength(), text.size() - at);
    for (length = 1; length <= most; ++length)
        if (system.Decode(text.data() + at, length, character) && IsScalar(character)) return true;
    length = 1;
    return false;
}

// True when the code page holds character as bytes without a zero byte that are read back,
// whole and alone, as that character; the bytes are then in bytes. A system's look-alike for
// a character it lacks (U+2215 DIVISION SLASH written as '/') is read back as another
// character, and so refused.
bool Holds(const CodePageSystem& system, char32_t character, std::string& bytes) {
    if (character == 0 || IsC1Control(character)) return false;
    if (!system.Encode(character, bytes) || bytes.empty() || bytes.size() > system.MaxLength() ||
        bytes.find('\0') != std::string::npos)
        return false;
    char32_t back;
    std::size_t length;
    return NextCharacter(system, bytes, 0, back, length) && length == bytes.size() &&
           back == character;
}

// Each ASCII character is its own byte, both ways: the dot, the separators and the cut work
// on these bytes as on ASCII.
bool IsAsciiCompatible(const CodePageSystem& system) {
    std::string bytes;
    for (char32_t c = 1; c < 0x80; ++c)
        if (!Holds(system, c, bytes) || bytes != std::string(1, static_cast<char>(c))) return false;
    return true;
}

// UTF-8 text in the code page, cut after the last whole character that ends within cut bytes.
std::string Encoded(const CodePageSystem& system, const std::string& text, std::size_t cut) {
    static const Utf8System utf8;
    std::string out, bytes;
    std::size_t length;
    for (std::size_t at = 0; at < text.size(); at += length) {
        char32_t c;
        if (!NextCharacter(utf8, text, at, c, length) || !Holds(system, c, bytes))
            bytes.assign(1, Replacement);
        if (out.size() + bytes.size() > cut) break;
        out += bytes;
    }
    return out;
}

}  // namespace

std::optional<CodePage> CodePage::Open(unsigned number) {
    std::unique_ptr<CodePageSystem> system =
        number == Utf8 ? std::make_unique<Utf8System>() : CodePageSystem::Open(number);
    if (!system || !IsAsciiCompatible(*system)) return std::nullopt;
    return CodePage(std::move(system));
}

CodePage::CodePage(std::unique_ptr<CodePageSystem> system) : System(std::move(system)) {}
CodePage::CodePage(CodePage&&) noexcept = default;
CodePage& CodePage::operator=(CodePage&&) noexcept = default;
CodePage::~CodePage() = default;

std::string CodePage::ToLocal(const std::string& stored) const {
    std::string out;
    std::size_t length;
    for (std::size_t at = 0; at < stored.size(); at += length) {
        char32_t c;
        if (NextCharacter(*System, stored, at, c, length) && !IsC1Control(c))
            utf8::Append(out, c);
        else
            out += Replacement;
    }
    return out;
}

std::string CodePage::StoredName(const std::string& fileName) const {
    std::size_t dot = std::min(fileName.find('.'), fileName.size());
    return Encoded(*System, fileName.substr(0, dot), NameCut) +
           Encoded(*System, fileName.substr(dot), ExtensionCut);
}
