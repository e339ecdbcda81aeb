// Characters of a code page by MultiByteToWideChar and WideCharToMultiByte. Bytes the code page
// does not define are refused (MB_ERR_INVALID_CHARS), and so are characters it holds only as a
// look-alike (WC_NO_BEST_FIT_CHARS, and the default character reported).
#include <windows.h>

#include "cli/code_page_system.h"

namespace {

bool IsHighSurrogate(wchar_t w) { return w >= 0xD800 && w <= 0xDBFF; }
bool IsLowSurrogate(wchar_t w) { return w >= 0xDC00 && w <= 0xDFFF; }

// The calls take no state: any thread may use the object at any time.
class Win32System final : public CodePageSystem {
public:
    Win32System(UINT number, std::size_t maxLength) : Number(number), MaxLength_(maxLength) {}

    bool Decode(const char* bytes, std::size_t count, char32_t& character) const override {
        if (count == 0 || count > MaxLength_) return false;
        wchar_t wide[4];
        int units = MultiByteToWideChar(Number, MB_ERR_INVALID_CHARS, bytes,
                                        static_cast<int>(count), wide, 4);
        if (units == 1 && !IsHighSurrogate(wide[0]) && !IsLowSurrogate(wide[0])) {
            character = wide[0];
        } else if (units == 2 && IsHighSurrogate(wide[0]) && IsLowSurrogate(wide[1])) {
            character = 0x10000 + ((static_cast<char32_t>(wide[0]) - 0xD800) << 10) +
                        (static_cast<char32_t>(wide[1]) - 0xDC00);
        } else {
            return false;
        }
        return true;
    }

    bool Encode(char32_t character, std::string& bytes) const override {
        if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) return false;
        wchar_t wide[2];
        int units = 1;
        if (character < 0x10000) {
            wide[0] = static_cast<wchar_t>(character);
        } else {
            wide[0] = static_cast<wchar_t>(0xD800 + ((character - 0x10000) >> 10));
            wide[1] = static_cast<wchar_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
            units = 2;
        }
        char out[8];
        BOOL usedDefault = FALSE;
        int written = WideCharToMultiByte(Number, WC_NO_BEST_FIT_CHARS, wide, units, out,
                                          sizeof out, nullptr, &usedDefault);
        if (written <= 0 || usedDefault) return false;
        bytes.assign(out, static_cast<std::size_t>(written));
        return true;
    }

    std::size_t MaxLength() const override { return MaxLength_; }

private:
    UINT Number;
    std::size_t MaxLength_;
};

}  // namespace

std::unique_ptr<CodePageSystem> CodePageSystem::Open(unsigned number) {
    // Not the numbers that stand for whatever this system's own code page is, nor the symbol
    // page, nor UTF-7 and UTF-8 (65001 is converted in code_page.cpp).
    if (number <= CP_THREAD_ACP || number == CP_SYMBOL || number == CP_UTF7 || number == CP_UTF8)
        return nullptr;
    CPINFO info;
    if (!IsValidCodePage(number) || !GetCPInfo(number, &info) || info.MaxCharSize > 2)
        return nullptr;
    return std::make_unique<Win32System>(number, info.MaxCharSize);
}
