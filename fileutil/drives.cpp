// Drives and current directories (Windows): the tests and runtime operations over the DOS
// drive services of the platform layer.
#include <windows.h>

#include <cstring>

#include "fileutil/fileutil.h"
#include "platform/system/ascii.h"
#include "platform/system/dos_drives.h"

namespace {

bool HasDrive(const char* path) { return path[0] != '\0' && path[1] == ':'; }

// The drive letter of path and that drive's current directory; for a path without a drive,
// the current drive or share and its directory. A directory that can't be read is its root.
char DriveAndDirectory(const char* path, char* directory, std::size_t size) {
    if (!HasDrive(path)) {
        DosGetDirectory(0, directory, size);  // refused: the root is written
        int current = DosCurrentDrive();
        return current >= 0 ? static_cast<char>('A' + current) : 'C';  // on a share: unused
    }
    char drive = AsciiUpper(path[0]);
    if (!IsAsciiUpper(drive) || DosGetDirectory(drive - 'A' + 1, directory, size) != 0)
        directory[0] = '\0';  // unknown: the root
    return drive;
}

}  // namespace

bool DriveValid(char letter) {
    // The drive number is kept in 8 bits, as DOS took it: a non-letter names no drive.
    int drive = static_cast<std::uint8_t>(AsciiUpper(letter) - 'A');
    int remembered = DosCurrentDrive();
    DosSelectDrive(drive);
    int selected = DosCurrentDrive();
    DosSelectDrive(remembered);
    return selected == drive;
}

bool DriveReady(char letter) { return DosFreeSpace(AsciiUpper(letter) - 'A' + 1) != -1; }

char* GetDriveDir(char* buffer, std::size_t size, int drive) {
    LastError = DosGetDirectory(drive, buffer, size);
    return buffer;
}

void SetCurDir(const char* path) {
    char directory[PathBufferSize];
    char full[PathBufferSize];
    char drive = DriveAndDirectory(path, directory, sizeof directory);
    if (ResolvePath(full, sizeof full, path, drive, directory) == nullptr) {
        LastError = PathNotFound;
        return;
    }
    LastError = DosSetDirectory(full);
}

char* ExpandPath(char* out, std::size_t size, const char* path) {
    char directory[PathBufferSize];
    char drive = DriveAndDirectory(path, directory, sizeof directory);
    if (ResolvePath(out, size, path, drive, directory) == nullptr) return nullptr;
    CharUpperA(out);  // by the rules of the ANSI character set
    return out;
}
