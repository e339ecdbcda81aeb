// Paths in the form the wide system functions take (Windows only).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/system/win32_path.h"

namespace {

// The path made absolute by the system, for the expected long forms.
std::wstring Full(const std::wstring& path) {
    wchar_t full[4096];
    DWORD length = GetFullPathNameW(path.c_str(), 4096, full, nullptr);
    return std::wstring(full, length);
}

std::wstring Widened(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A short path stays as given; from MAX_PATH - 12 characters on it is absolute with the long
// prefix, whose form for a share replaces the share's leading backslashes; a path in the long
// form already stays. No character is lost at any length, up to the system's limit.
TEST(WidePathText, Forms) {
    const std::string deep = "C:\\" + std::string(300, 'd') + "\\file.txt";
    const std::string share = "\\\\server\\share\\" + std::string(300, 's') + "\\f";
    const std::string relative = "sub\\" + std::string(MAX_PATH, 'r');
    const std::string longest = "C:\\" + std::string(32700, 'x');
    const struct {
        std::string Path;
        std::wstring Expected;
    } rows[] = {
        {"a.txt", L"a.txt"},
        {"..\\up\\a.txt", L"..\\up\\a.txt"},
        {std::string(MAX_PATH - 13, 'a'), Widened(std::string(MAX_PATH - 13, 'a'))},
        {std::string(MAX_PATH - 12, 'b'),
         L"\\\\?\\" + Full(Widened(std::string(MAX_PATH - 12, 'b')))},
        {deep, L"\\\\?\\" + Widened(deep)},
        {share, L"\\\\?\\UNC\\" + Widened(share.substr(2))},
        {"\\\\?\\" + deep.substr(0, 3) + std::string(300, 'p'),
         Widened("\\\\?\\" + deep.substr(0, 3) + std::string(300, 'p'))},
        {relative, L"\\\\?\\" + Full(Widened(relative))},
        {longest, L"\\\\?\\" + Widened(longest)},
    };
    for (const auto& row : rows) {
        WidePathText wide(row.Path.c_str());
        EXPECT_EQ(std::wstring(wide.c_str()), row.Expected) << row.Path.size() << " characters";
        EXPECT_EQ(wide.size(), row.Expected.size()) << row.Path.size() << " characters";
        EXPECT_EQ(WidePath(row.Path.c_str()), row.Expected) << row.Path.size() << " characters";
    }
}

}  // namespace
