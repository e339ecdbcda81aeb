#include "platform/system/win32_path.h"

#include <vector>

namespace {

std::wstring Widen(const char* text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) return L"";
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
    wide.pop_back();  // the terminator
    return wide;
}

}  // namespace

std::wstring WidePath(const char* path) {
    std::wstring wide = Widen(path);
    // Folders can't be made with names over MAX_PATH - 12 in the plain form: the long form is
    // taken from there on.
    if (wide.size() < MAX_PATH - 12 || wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
    DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return wide;
    std::vector<wchar_t> full(length);
    length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (length == 0 || length >= full.size()) return wide;
    std::wstring absolute(full.data(), length);
    if (absolute.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + absolute.substr(2);
    return L"\\\\?\\" + absolute;
}

std::string NarrowPath(const wchar_t* path) {
    std::wstring wide = path;
    if (wide.compare(0, 4, L"\\\\?\\") == 0 && wide.size() > 6 && wide[5] == L':')
        wide.erase(0, 4);  // \\?\C:\... is C:\...
    int length = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return "";
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &narrow[0], length, nullptr, nullptr);
    narrow.pop_back();
    return narrow;
}
