#include <cstring>

#include "platform/system/ascii.h"
#include "platform/system/dos_drives.h"
#include "platform/system/dos_errors.h"
#include "platform/system/win32_error.h"

namespace {

constexpr std::size_t DirectorySize = MAX_PATH + 1;
constexpr int NotKnownYet = -2;

struct DriveState {
    int Current = NotKnownYet;                    // a drive, NoDrive, or unknown until first asked
    char Directories[DriveCount][DirectorySize];  // full paths; empty: not known yet
    char ShareDirectory[DirectorySize];           // the last directory on no drive; empty: none
    char SeenProcessDirectory[DirectorySize];     // the process's directory when last looked
};

DriveState State;

char LetterOf(int drive) { return static_cast<char>('A' + drive); }

// The system's list of drives is made once and may not know a drive mapped since (Wine keeps
// the list from when its server started); such a drive's root answers all the same. A drive
// that is listed but has no disk counts, as always.
bool DriveExists(int drive) {
    if (drive < 0 || drive >= DriveCount) return false;
    if ((GetLogicalDrives() & (1u << drive)) != 0) return true;
    char root[4] = {LetterOf(drive), ':', '\\', '\0'};
    if (GetDriveTypeA(root) != DRIVE_NO_ROOT_DIR) return true;
    UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
    bool answers = GetFileAttributesA(root) != INVALID_FILE_ATTRIBUTES;
    SetErrorMode(mode);
    return answers;
}

int DriveOfPath(const char* path) {
    char c = AsciiUpper(path[0]);
    return (IsAsciiUpper(c) && path[1] == ':') ? c - 'A' : -1;
}

bool StartsWith(const char* text, const char* start) {
    for (; *start != '\0'; ++text, ++start)
        if (AsciiUpper(*text) != *start) return false;
    return true;
}

// The length of the root of a directory on no drive, as Win32 spells it: \\SERVER\SHARE\,
// \\?\UNC\SERVER\SHARE\ or \\?\C:\, with its last backslash where the directory has one.
std::size_t ShareRootLength(const char* directory) {
    int backslashes = StartsWith(directory, "\\\\?\\UNC\\") ? 6 : 4;
    std::size_t at = 0;
    for (; directory[at] != '\0'; ++at)
        if (directory[at] == '\\' && --backslashes == 0) return at + 1;
    return at;
}

// Adopts the process's current directory when someone else has changed it. A share's root
// keeps its backslash, as a drive's does (Wine spells it \\SERVER\SHARE).
void Sync() {
    char cwd[DirectorySize];
    DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
    if (n == 0 || n >= sizeof cwd) return;
    if (State.Current != NotKnownYet && std::strcmp(State.SeenProcessDirectory, cwd) == 0) return;
    std::memcpy(State.SeenProcessDirectory, cwd, n + 1);
    int drive = DriveOfPath(cwd);
    if (drive >= 0) {
        State.Current = drive;
        std::memcpy(State.Directories[drive], cwd, n + 1);
        return;
    }
    if (ShareRootLength(cwd) == n && cwd[n - 1] != '\\' && n + 1 < sizeof cwd) {
        cwd[n++] = '\\';
        cwd[n] = '\0';
    }
    State.Current = NoDrive;
    std::memcpy(State.ShareDirectory, cwd, n + 1);
}

const char* DirectoryOf(int drive) {
    char* directory = State.Directories[drive];
    if (directory[0] == '\0') {
        // Win32 remembers a directory per drive only for programs that set "=X:"; without
        // one it is the root.
        char letterColon[3] = {LetterOf(drive), ':', '\0'};
        DWORD n = GetFullPathNameA(letterColon, DirectorySize, directory, nullptr);
        if (n == 0 || n >= DirectorySize) {
            directory[0] = LetterOf(drive);
            std::memcpy(directory + 1, ":\\", 3);
        }
    }
    return directory;
}

}  // namespace

int DosCurrentDrive() {
    Sync();
    return State.Current != NotKnownYet ? State.Current : 2;
}

void DosSelectDrive(int drive) {
    Sync();
    if (DriveExists(drive))
        State.Current = drive;
    else if (drive == NoDrive && State.ShareDirectory[0] != '\0')
        State.Current = NoDrive;
}

ErrorCode DosGetDirectory(int drive, char* buffer, std::size_t size) {
    int index = drive == 0 ? DosCurrentDrive() : drive - 1;
    if (size < 4) return PathNotFound;
    if (drive == 0 && index == NoDrive) {
        // Refused: the share's root, never a path cut into another one.
        const char* directory = State.ShareDirectory;
        std::size_t length = std::strlen(directory);
        if (length < size) {
            std::memcpy(buffer, directory, length + 1);
            return 0;
        }
        std::size_t rootLength = ShareRootLength(directory);
        if (rootLength >= size) rootLength = 0;  // no share's name is that long
        std::memcpy(buffer, directory, rootLength);
        buffer[rootLength] = '\0';
        return PathNotFound;
    }
    // Refused: the root alone, never a path cut into another one.
    auto root = [&](int rootDrive, ErrorCode error) {
        buffer[0] = LetterOf(rootDrive);
        std::memcpy(buffer + 1, ":\\", 3);
        return error;
    };
    if (!DriveExists(index))
        return root(index < 0 || index >= DriveCount ? 0 : index, InvalidDrive);
    Sync();
    const char* directory = DirectoryOf(index);
    std::size_t length = std::strlen(directory);
    if (length >= size) return root(index, PathNotFound);
    std::memcpy(buffer, directory, length + 1);
    return 0;
}

ErrorCode DosSetDirectory(const char* path) {
    int drive = DriveOfPath(path);
    if (drive >= 0) {
        DosSelectDrive(drive);
        if (DosCurrentDrive() != drive) return InvalidDrive;
    }
    if (!SetCurrentDirectoryA(path)) {
        // Win32 says the file is not found where DOS says the path is not found.
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? PathNotFound : DosErrorFromWin32(error);
    }
    State.SeenProcessDirectory[0] = '\0';
    Sync();  // takes the directory as Win32 spells it
    return 0;
}

std::int64_t DosFreeSpace(int drive) {
    if (!DriveExists(drive - 1)) return -1;
    char root[4] = {LetterOf(drive - 1), ':', '\\', '\0'};
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
    if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        return -1;
    return static_cast<std::int64_t>(sectorsPerCluster) * bytesPerSector * freeClusters;
}

ErrorCode DosFindFirst(const char* path, unsigned mask, unsigned* attributes) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(path, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // An existing directory without a matching entry: DOS says "no more files".
        return (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES)
                   ? NoMoreFiles
                   : DosErrorFromWin32(error);
    }
    constexpr unsigned Special =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
    ErrorCode result = NoMoreFiles;
    do {
        unsigned found = entry.dwFileAttributes & 0x3F;
        if ((found & Special & ~mask) == 0) {
            *attributes = found;
            result = 0;
            break;
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return result;
}

ErrorCode DosGetAttributes(const char* path, unsigned* attributes) {
    DWORD found = GetFileAttributesA(path);
    if (found == INVALID_FILE_ATTRIBUTES) return DosErrorFromWin32(GetLastError());
    *attributes = found & 0x3F;
    return 0;
}
