// UTF-8, read one way everywhere: strictly. A sequence is well-formed only in its shortest form
// and for a scalar value (U+0000 to U+10FFFF, without the surrogates U+D800 to U+DFFF). A byte
// that does not start a well-formed sequence is no character's start; the readers below take
// it as a character of its own, one byte long.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

constexpr std::size_t MaxLength = 4;  // bytes of the longest sequence

constexpr bool IsScalar(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }
// U+0080 to U+009F, which some terminals obey as controls.
constexpr bool IsC1Control(char32_t c) { return c >= 0x80 && c <= 0x9F; }

// The character that starts at text[at] (at < text.size()): true with it and the length of its
// sequence, or false with length 1 when no well-formed sequence starts there.
bool Decode(std::string_view text, std::size_t at, char32_t& character, std::size_t& length);

// Appends the sequence of character, a scalar value.
void Append(std::string& out, char32_t character);

// True when the whole of text is well-formed sequences (what a JSON string must be).
bool IsWellFormed(std::string_view text);

// The characters of text as Decode reads them: each well-formed sequence is one, and so is each
// other byte.
std::size_t CountCharacters(std::string_view text);

// The length in bytes of the first count characters of text, as CountCharacters counts them
// (all of text when it has fewer): a cut there never splits a well-formed sequence.
std::size_t PrefixOfCharacters(std::string_view text, std::size_t count);

}  // namespace utf8
