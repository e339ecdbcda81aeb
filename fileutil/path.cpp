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

char* ResolvePath(char* out, std::size_t size, const char* path, char drive, const char* currentDir) {
    if (path[0] != '\0' && path[1] == ':') path += 2;
    if (currentDir[0] != '\0' && currentDir[1] == ':') currentDir += 2;

    // The components, in order, as pieces of the two strings.
    struct Piece {
        const char* Start;
        std::size_t Length;
    };
    constexpr std::size_t MaxPieces = 256;
    Piece pieces[MaxPieces];
    std::size_t count = 0;
    bool tooLong = false;
    auto take = [&](const char* text) {
        for (const char* p = text; *p != '\0';) {
            while (IsSeparator(*p)) ++p;
            const char* start = p;
            while (*p != '\0' && !IsSeparator(*p)) ++p;
            std::size_t length = static_cast<std::size_t>(p - start);
            if (length == 0 || (length == 1 && start[0] == '.')) continue;
            if (length == 2 && start[0] == '.' && start[1] == '.') {
                if (count > 0) --count;  // never above the root
                continue;
            }
            if (count == MaxPieces) {
                tooLong = true;
                return;
            }
            pieces[count++] = {start, length};
        }
    };
    bool relative = !IsSeparator(path[0]);
    if (relative) take(currentDir);
    take(path);
    if (tooLong) return nullptr;

    std::size_t pathLength = std::strlen(path);
    bool trailing = (pathLength == 0 && relative) || (pathLength > 0 && IsSeparator(path[pathLength - 1]));

    std::size_t length = 2;  // "X:"
    for (std::size_t i = 0; i < count; ++i) length += 1 + pieces[i].Length;
    if (count == 0 || trailing) ++length;  // the root, or the trailing backslash
    if (length >= size) return nullptr;

    char* at = out;
    *at++ = drive;
    *at++ = ':';
    for (std::size_t i = 0; i < count; ++i) {
        *at++ = '\\';
        std::memcpy(at, pieces[i].Start, pieces[i].Length);
        at += pieces[i].Length;
    }
    if (count == 0 || trailing) *at++ = '\\';
    *at = '\0';
    return out;
}
