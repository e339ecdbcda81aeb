// What a path names: a directory, a file, or nothing (Windows).
#include <windows.h>

#include <cstring>

#include "fileutil/fileutil.h"
#include "platform/system/dos_drives.h"

namespace {

constexpr unsigned SearchAll = 0x37;  // every entry but a volume label
constexpr unsigned DirectoryBit = 0x10;

bool EndsWithSeparator(const char* path) {
    std::size_t length = std::strlen(path);
    return length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/');
}

}  // namespace

int ProbePath(const char* path) {
    LastError = 0;
    char expanded[PathBufferSize];
    UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    bool fits = ExpandPath(expanded, sizeof expanded, path) != nullptr;
    SetErrorMode(previousMode);
    if (!fits) {  // longer than any caller's buffer: not a path the programs can reach
        LastError = PathNotFound;
        return -1;
    }
    std::size_t length = std::strlen(expanded);
    if (expanded[1] == ':') {
        if (!DriveValid(expanded[0])) {
            LastError = InvalidDrive;
            return -1;
        }
        if (length == 3) return 1;  // a drive's root, without touching the disk
        StripBackslash(expanded);
    } else if (expanded[length - 1] == '\\' && std::strlen(StripBackslash(expanded)) == length) {
        // A share's root (or a long form's, \\?\C:\), which StripBackslash keeps: it can't be
        // searched for, and whether it is there is the network's answer.
        unsigned attributes = 0;
        LastError = DosGetAttributes(expanded, &attributes);
        if (LastError == 0) return (attributes & DirectoryBit) ? 1 : 0;
        if (LastError == FileNotFound)
            LastError = EndsWithSeparator(path) ? PathNotFound : FileNotFound;
        return -1;
    }

    unsigned attributes = 0;
    LastError = DosFindFirst(expanded, SearchAll, &attributes);
    if (LastError == 0)
        return (attributes & DirectoryBit) && !HasWildcardsInCutName(expanded) ? 1 : 0;
    if (LastError == NoMoreFiles) LastError = EndsWithSeparator(path) ? PathNotFound : FileNotFound;
    return -1;
}
