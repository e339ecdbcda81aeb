// The process's command line and the file system, for the module's portable part.
#include <windows.h>

#include "cli/command_line.h"

// Wide and WindowsArguments copy code units one for one between the two types, which keeps the
// text intact only while both are 16 bits wide.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");

namespace {

std::wstring Wide(const std::string& text) {
    std::u16string utf16 = Utf8ToUtf16(text);
    return std::wstring(utf16.begin(), utf16.end());
}

std::string Narrow(const wchar_t* text) {
    // The length -1 makes the size count the closing NUL: "ab" gives 3, an empty text 1 and a
    // failed conversion 0. The last two both return an empty string.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size - 1));  // without the NUL
    return out;
}

}  // namespace

std::vector<Argument> WindowsArguments() {
    const wchar_t* line = GetCommandLineW();
    std::u16string text;
    for (const wchar_t* c = line; c != nullptr && *c != L'\0'; ++c)
        text += static_cast<char16_t>(*c);
    return SplitCommandLine(text);
}

bool ListDirectory(const std::string& dir, std::vector<std::string>& names) {
    names.clear();
    std::string search = dir;
    // A bare "C:" must not get a separator: "C:*" lists the current folder of drive C, but "C:\*"
    // would list its root. "sub" becomes "sub\*", and an empty dir becomes "*".
    bool endsInPlace = dir.empty() || dir.back() == '\\' || dir.back() == '/' ||
                       (dir.size() == 2 && dir[1] == ':');
    if (!endsInPlace) search += '\\';
    search += '*';
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileExW(Wide(search).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        // A drive's root has no "." or "..": empty, it has nothing to find.
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return false;
        // When dir is a folder after all, the result is true with names left empty. An empty dir
        // is asked about as ".", since an empty path has no attributes to read.
        DWORD attributes = GetFileAttributesW(Wide(dir.empty() ? "." : dir).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    const DWORD skipped = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    do {
        bool dots = found.cFileName[0] == L'.' &&
                    (found.cFileName[1] == L'\0' ||
                     (found.cFileName[1] == L'.' && found.cFileName[2] == L'\0'));
        if (!dots && (found.dwFileAttributes & skipped) == 0) {
            names.push_back(Narrow(found.cFileName));
        }
    } while (FindNextFileW(find, &found));
    // Read before FindClose, which may set an error of its own.
    DWORD error = GetLastError();
    FindClose(find);
    // Any other code means that the listing broke off, so the names gathered so far are dropped
    // rather than passed off as the whole folder.
    if (error != ERROR_NO_MORE_FILES) {
        names.clear();
        return false;
    }
    return true;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}
