// Path strings: joining, trimming and the name split.
//
// The split keeps DOS's cuts of the last component (a name of 8 characters, an extension of a
// dot and 3), because a packed file's name field and the programs' file names depend on them.
// The directory part is kept whole: cutting it would name another directory.
#include "fileutil.h"

#include <cstring>

namespace {

constexpr std::size_t NameCut = 8;       // characters of the name part
constexpr std::size_t ExtensionCut = 4;  // the dot and 3 characters

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Where the last component starts: after the last separator; without one, after the last
// colon; without either, at the start.
std::size_t NameStart(const char* path) {
    std::size_t afterSeparator = 0, afterColon = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (IsSeparator(path[i])) afterSeparator = i + 1;
        else if (path[i] == ':') afterColon = i + 1;
    }
    return afterSeparator != 0 ? afterSeparator : afterColon;
}

struct NameParts {
    const char* Name;
    std::size_t NameLength;
    const char* Extension;
    std::size_t ExtensionLength;
};

NameParts SplitName(const char* path) {
    const char* name = path + NameStart(path);
    const char* dot = std::strchr(name, '.');
    std::size_t nameLength = dot ? static_cast<std::size_t>(dot - name) : std::strlen(name);
    std::size_t extensionLength = dot ? std::strlen(dot) : 0;
    return {name, nameLength < NameCut ? nameLength : NameCut, dot ? dot : name + nameLength,
            extensionLength < ExtensionCut ? extensionLength : ExtensionCut};
}

}  // namespace

char* JoinPath(char* dir, std::size_t size, const char* name) {
    std::size_t length = std::strlen(dir);
    bool needsSeparator = length != 0 && !IsSeparator(dir[length - 1]);
    std::size_t nameLength = std::strlen(name);
    if (length + needsSeparator + nameLength >= size) return nullptr;
    if (needsSeparator) dir[length++] = DirSeparator;
    std::memcpy(dir + length, name, nameLength + 1);
    return dir;
}

char* StripBackslash(char* path) {
    std::size_t length = std::strlen(path);
    if (length == 0 || !IsSeparator(path[length - 1])) return path;
    bool driveRoot = length == 3 && path[1] == ':';
#ifndef _WIN32
    driveRoot = driveRoot || (length == 1 && path[0] == '/');
#endif
    if (!driveRoot) path[length - 1] = '\0';
    return path;
}

char* ExtractFileName(char* dest, const char* path) {
    NameParts parts = SplitName(path);
    std::memcpy(dest, parts.Name, parts.NameLength);
    std::memcpy(dest + parts.NameLength, parts.Extension, parts.ExtensionLength);
    dest[parts.NameLength + parts.ExtensionLength] = '\0';
    return dest;
}

char* ExtractBaseName(char* dest, const char* path) {
    NameParts parts = SplitName(path);
    std::memmove(dest, parts.Name, parts.NameLength);  // dest may be path itself
    dest[parts.NameLength] = '\0';
    return dest;
}

char* ExtractDir(char* dest, std::size_t size, const char* path) {
    std::size_t length = NameStart(path);
    if (length >= size) return nullptr;
    std::memmove(dest, path, length);  // dest may be path itself
    dest[length] = '\0';
    return dest;
}

bool HasWildcards(const char* path) {
    char name[FileNameSize];
    ExtractFileName(name, path);
    return std::strpbrk(name, "*?") != nullptr;
}
