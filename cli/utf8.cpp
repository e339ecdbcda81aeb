// UTF-8, decoded and encoded strictly.
#include "cli/utf8.h"

namespace utf8 {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

bool Decode(std::string_view text, std::size_t at, char32_t& character, std::size_t& length) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    length = 1;
    if (lead < 0x80) {
        character = lead;
        return true;
    }
    // The lead byte gives the length; the range of the second byte rules out the overlong
    // forms, the surrogates and what lies beyond U+10FFFF.
    std::size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // not overlong
        if (lead == 0xED) high = 0x9F;  // not a surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // not overlong
        if (lead == 0xF4) high = 0x8F;  // not beyond U+10FFFF
    } else {
        return false;  // a continuation byte, C0, C1 (always overlong) or F5 and above
    }
    if (text.size() - at < need || byte(at + 1) < low || byte(at + 1) > high) return false;
    for (std::size_t i = 2; i < need; ++i)
        if (!IsContinuation(byte(at + i))) return false;
    for (std::size_t i = 1; i < need; ++i) value = (value << 6) | (byte(at + i) & 0x3F);
    character = value;
    length = need;
    return true;
}

void Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
        return;
    }
    const int trail = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    static const unsigned char lead[] = {0, 0xC0, 0xE0, 0xF0};
    out += static_cast<char>(lead[trail] | (c >> (6 * trail)));
    for (int i = trail - 1; i >= 0; --i) out += static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3F));
}

bool IsWellFormed(std::string_view text) {
    char32_t c;
    std::size_t length;
    for (std::size_t at = 0; at < text.size(); at += length)
        if (!Decode(text, at, c, length)) return false;
    return true;
}

std::size_t CountCharacters(std::string_view text) {
    std::size_t characters = 0;
    char32_t c;
    std::size_t length;
    for (std::size_t at = 0; at < text.size(); at += length, ++characters)
        Decode(text, at, c, length);
    return characters;
}

std::size_t PrefixOfCharacters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    char32_t c;
    std::size_t length;
    for (; count > 0 && at < text.size(); --count, at += length) Decode(text, at, c, length);
    return at;
}

}  // namespace utf8
