// The string forms of the path conversions, for the programs that work in strings. Kept apart
// from win32_path.cpp so that what links only WidePathText gets no string code.
#include <windows.h>

#include "platform/system/win32_path.h"

std::wstring WidePath(const char* path) {
    WidePathText wide(path);
    return std::wstring(wide.c_str(), wide.size());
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
