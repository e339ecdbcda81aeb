// Path strings: joining, trimming and the name split.
//
// The split keeps DOS's cuts of the last component (a name of 8 characters, an extension of a
// dot and 3), because a packed file's name field and the programs' file names depend on them.
// The directory part is kept whole: cutting it would name another directory.
//
// Besides drive paths (X:\DIR), paths may name a network share (\\SERVER\SHARE\DIR) or use
// the long forms \\?\X:\DIR and \\?\UNC\SERVER\SHARE\DIR. Each of these has a root of its own
// that no routine cuts below, climbs above or turns into a drive letter.
#include <cstring>

#include "fileutil/fileutil.h"
#include "platform/system/path_name.h"

namespace {

constexpr std::size_t NameCut = 8;       // characters of the name part
constexpr std::size_t ExtensionCut = 4;  // the dot and 3 characters

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The two separators that open a share's or a long form's name. On POSIX a leading "//" is an
// ordinary absolute path, so only backslashes open one there.
bool OpensShare(const char* path) {
#ifdef _WIN32
    return IsSeparator(path[0]) && IsSeparator(path[1]);
#else
    return path[0] == '\\' && path[1] == '\\';
#endif
}

enum class RootKind {
    None,       // relative: DIR\NAME
    Separator,  // the root of the current drive or share: \DIR
    Drive,      // X: or X:\ (the length tells which)
    Share,      // \\SERVER\SHARE\, \\?\X:\, \\?\UNC\SERVER\SHARE\: a root of its own
};

struct Root {
    RootKind Kind;
    std::size_t Length;  // with the root's last separator, where the path has it
};

// Skips one component and the separator after it; stops at the end of the path.
std::size_t SkipComponent(const char* path, std::size_t at) {
    while (path[at] != '\0' && !IsSeparator(path[at])) ++at;
    return path[at] != '\0' ? at + 1 : at;
}

Root RootOf(const char* path) {
    if (path[0] != '\0' && path[1] == ':') return {RootKind::Drive, IsSeparator(path[2]) ? 3u : 2u};
    if (!OpensShare(path))
        return {IsSeparator(path[0]) ? RootKind::Separator : RootKind::None,
                IsSeparator(path[0]) ? 1u : 0u};
    std::size_t at = 2;
    int components = 2;  // server and share
    if ((path[2] == '?' || path[2] == '.') && IsSeparator(path[3])) {
        // \\?\UNC\SERVER\SHARE\ or \\?\X:\ (or a volume's name in place of X:)
        at = 4;
        bool unc = (path[4] == 'U' || path[4] == 'u') && (path[5] == 'N' || path[5] == 'n') &&
                   (path[6] == 'C' || path[6] == 'c') && IsSeparator(path[7]);
        components = unc ? 3 : 1;
    }
    for (int i = 0; i < components; ++i) at = SkipComponent(path, at);
    return {RootKind::Share, at};
}

// Where the last component starts: after the last separator; without one, after the last
// colon; without either, at the start. Never inside a share's root: \\SERVER\SHARE has no name.
std::size_t NameStartOutsideRoot(const char* path) {
    std::size_t start = NameStart(path, NameRule::SeparatorThenColon);
    Root root = RootOf(path);
    return root.Kind == RootKind::Share && start < root.Length ? root.Length : start;
}

struct NameParts {
    const char* Name;
    std::size_t NameLength;
    const char* Extension;
    std::size_t ExtensionLength;
};

NameParts SplitName(const char* path) {
    const char* name = path + NameStartOutsideRoot(path);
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
    Root root = RootOf(path);
    bool isRoot =
        (root.Kind == RootKind::Drive || root.Kind == RootKind::Share) && length <= root.Length;
#ifndef _WIN32
    isRoot = isRoot || (length == 1 && path[0] == '/');
#endif
    if (!isRoot) path[length - 1] = '\0';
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
    std::size_t length = NameStartOutsideRoot(path);
    if (length >= size) return nullptr;
    std::memmove(dest, path, length);  // dest may be path itself
    dest[length] = '\0';
    return dest;
}

bool HasWildcardsInCutName(const char* path) {
    char name[FileNameSize];
    ExtractFileName(name, path);
    return std::strpbrk(name, "*?") != nullptr;
}

char* ResolvePath(char* out, std::size_t size, const char* path, char drive,
                  const char* currentDir) {
    // The root of the result: the path's own share (or long form), else the share of the current
    // directory unless the path names a drive, else the drive. Then the components that the path
    // is relative to, and the path's own after its root.
    const char* share = nullptr;  // the share's root as written, without its last separator
    std::size_t shareLength = 0;
    const char* base = "";
    const char* rest = path;
    bool relative = false;
    Root pathRoot = RootOf(path);
    auto takeShare = [&](const char* text, Root root) {
        share = text;
        shareLength = root.Length;
        if (shareLength > 2 && IsSeparator(text[shareLength - 1])) --shareLength;
    };
    if (pathRoot.Kind == RootKind::Share) {
        takeShare(path, pathRoot);
        rest = path + pathRoot.Length;
    } else {
        if (pathRoot.Kind == RootKind::Drive) rest = path + 2;
        relative = !IsSeparator(rest[0]);
        Root dirRoot = RootOf(currentDir);
        if (dirRoot.Kind == RootKind::Share) {
            if (pathRoot.Kind != RootKind::Drive) {
                takeShare(currentDir, dirRoot);
                base = currentDir + dirRoot.Length;
            }
        } else {
            base = dirRoot.Kind == RootKind::Drive ? currentDir + 2 : currentDir;
        }
        if (!relative) base = "";
    }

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
    take(base);
    take(rest);
    if (tooLong) return nullptr;

    std::size_t restLength = std::strlen(rest);
    bool trailing =
        (restLength == 0 && relative) || (restLength > 0 && IsSeparator(rest[restLength - 1]));

    std::size_t length = share != nullptr ? shareLength : 2;  // the share, or "X:"
    for (std::size_t i = 0; i < count; ++i) length += 1 + pieces[i].Length;
    if (count == 0 || trailing) ++length;  // the root, or the trailing backslash
    if (length >= size) return nullptr;

    char* at = out;
    if (share != nullptr) {
        for (std::size_t i = 0; i < shareLength; ++i)
            *at++ = IsSeparator(share[i]) ? '\\' : share[i];
    } else {
        *at++ = drive;
        *at++ = ':';
    }
    for (std::size_t i = 0; i < count; ++i) {
        *at++ = '\\';
        std::memcpy(at, pieces[i].Start, pieces[i].Length);
        at += pieces[i].Length;
    }
    if (count == 0 || trailing) *at++ = '\\';
    *at = '\0';
    return out;
}
