// What CodePage needs of a system: the conversion of single characters. One implementation per
// system (code_page_posix.cpp, code_page_win32.cpp); UTF-8 is converted in code_page.cpp.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class CodePageSystem {
public:
    // A code page's conversions, or null when the system has none for it. The result may be
    // used from several threads at once.
    static std::unique_ptr<CodePageSystem> Open(unsigned number);
    virtual ~CodePageSystem() = default;

    // True when bytes[0, count) is exactly one character of the code page, put in character.
    virtual bool Decode(const char* bytes, std::size_t count, char32_t& character) const = 0;
    // True when the code page holds character, whose bytes are then put in bytes.
    virtual bool Encode(char32_t character, std::string& bytes) const = 0;
    // The longest character, in bytes.
    virtual std::size_t MaxLength() const = 0;
};
