/*
 * Wraps the terminal, clock and file system calls that differ between Windows and POSIX systems,
 * with one body of each function per platform. The file functions fit together for writing an
 * output through a temporary file: ClassifyOutput tells what stands at the path,
 * CreateTemporaryBeside makes an empty file in the same folder, and MoveIntoPlace gives it the
 * final name. Meanwhile RemoveOnInterrupt can hold the temporary's path in InterruptPath, the one
 * piece of shared state, from which the interrupt handler deletes it.
 */
#include "host.h"

#include <chrono>
#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "win32_error.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// On Windows the colon counts too, so "C:a.txt" splits into "C:" and "a.txt".
bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/' || c == ':';
#else
    return c == '/';
#endif
}

// The index just past the last separator: 0 when there is none, the full length when the path ends
// in one. DirectoryOf and NameOf both cut here, so their results joined give the path back
// unchanged.
std::size_t NameStart(const std::string& path) {
    std::size_t i = path.size();
    while (i > 0 && !IsSeparator(path[i - 1])) --i;
    return i;
}

}  // namespace

// Keeps the trailing separator, so a name can be appended directly; a bare name gives "".
std::string DirectoryOf(const std::string& path) { return path.substr(0, NameStart(path)); }

bool IsWindowsDeviceName(const std::string& name) {
    // An extension or spaces before it do not stop a name from meaning the device: "nul .txt" is
    // cut to "nul ", then "nul", and compares as "NUL".
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    static const char* const devices[] = {"CON",    "PRN",    "AUX",    "NUL",
                                          "CLOCK$", "CONIN$", "CONOUT$"};
    for (const char* device : devices)
        if (stem == device) return true;
    // Exactly one digit may follow: "COM1" is a device, "COM10" with its five characters is not.
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '0' && stem[3] <= '9';
}
std::string NameOf(const std::string& path) { return path.substr(NameStart(path)); }

// The steady clock never goes back, but its starting point is arbitrary, so only the difference
// between two calls has a meaning.
double Now() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

#ifdef _WIN32

bool IsTerminal(StdStream stream) {
    int fd = stream == StdStream::Input ? 0 : stream == StdStream::Output ? 1 : 2;
    return _isatty(fd) != 0;
}

// Text mode would turn each LF written into CR LF and take a Ctrl+Z in the input for its end,
// which would damage binary data. Standard error keeps its mode.
void UseBinaryStdio() {
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
}

bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

OutputKind ClassifyOutput(const std::string& path) {
    if (IsWindowsDeviceName(NameOf(path))) return OutputKind::Stream;
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return OutputKind::Missing;
    // Tested before the reparse point, so a link or junction to a folder counts as a directory,
    // and InPlace is left for links that are not folders.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return OutputKind::Directory;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return OutputKind::InPlace;
    return OutputKind::File;
}

void CopyMode(const std::string&, const std::string&) {}

namespace {
// A plain buffer lets the handler read the path without allocating or relying on the lifetime of a
// string. Empty means that there is nothing to delete.
char InterruptPath[MAX_PATH + 1];

BOOL WINAPI OnInterrupt(DWORD) {
    if (InterruptPath[0] != '\0') DeleteFileA(InterruptPath);
    return FALSE;  // and the default handling ends the program
}
}  // namespace

void RemoveOnInterrupt(const std::string& path) {
    static bool installed = false;
    if (!installed) {
        SetConsoleCtrlHandler(OnInterrupt, TRUE);
        installed = true;
    }
    // A path too long for the buffer is stored as empty, not cut, because a cut path could name a
    // different file. Passing an empty path withdraws the earlier one.
    std::snprintf(InterruptPath, sizeof InterruptPath, "%s",
                  path.size() < sizeof InterruptPath ? path.c_str() : "");
}

bool IsDirectory(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string CreateTemporaryBeside(const std::string& beside, ErrorCode& error) {
    std::string dir = DirectoryOf(beside);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        // The longest name fits the buffer: 32 bytes of the original, 9 for ".yalpack-", up to 10
        // digits of process id, a dash and 2 digits of attempt make 54, plus the NUL.
        std::snprintf(name, sizeof name, "%s.yalpack-%lu-%u", NameOf(beside).substr(0, 32).c_str(),
                      GetCurrentProcessId(), attempt);
        std::string path = dir + name;
        // CREATE_NEW fails when the name is taken, so an existing file is never opened or emptied.
        // The new file is closed at once and stays behind, empty, to hold the name.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return path;
        }
        DWORD code = GetLastError();
        // Only a taken name is worth another attempt; other errors end the search at once.
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            // A missing folder reads as a missing file from CreateFile.
            error = code == ERROR_FILE_NOT_FOUND ? 3 : DosErrorFromWin32(code);
            return "";
        }
    }
    // Reached only after all 100 names turned out to be taken.
    error = 5;
    return "";
}

bool MoveIntoPlace(const std::string& temporary, const std::string& path, bool replace,
                   bool& exists) {
    exists = false;
    // Without the replace flag the system itself refuses an existing target, so no separate check
    // is needed beforehand. On failure the temporary is still there for the caller to deal with.
    if (MoveFileExA(temporary.c_str(), path.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
        return true;
    DWORD code = GetLastError();
    exists = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
    return false;
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

#else

bool IsTerminal(StdStream stream) {
    int fd = stream == StdStream::Input ? 0 : stream == StdStream::Output ? 1 : 2;
    return ::isatty(fd) != 0;
}

void UseBinaryStdio() {}

// lstat looks at the link itself, so a symbolic link whose target is gone still counts as
// existing. IsDirectory uses stat and follows links.
bool PathExists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

OutputKind ClassifyOutput(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return OutputKind::Missing;
    if (S_ISLNK(info.st_mode)) {
        // A link to a folder is a directory here; other links, dangling ones included, are
        // InPlace, since a rename onto the path would replace the link and not its target.
        struct stat target;
        if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
            return OutputKind::Directory;
        return OutputKind::InPlace;
    }
    if (S_ISDIR(info.st_mode)) return OutputKind::Directory;
    if (S_ISREG(info.st_mode)) return OutputKind::File;
    if (S_ISBLK(info.st_mode)) return OutputKind::InPlace;
    // What remains is character devices, pipes and sockets.
    return OutputKind::Stream;
}

void CopyMode(const std::string& temporary, const std::string& like) {
    struct stat info;
    // The mask keeps the permission, set-id and sticky bits and drops the file type.
    if (::stat(like.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        ::chmod(temporary.c_str(), info.st_mode & 07777);
}

namespace {
char InterruptPath[4096];

// Uses only calls that are allowed inside a signal handler. Raising the signal again under its
// default action makes the process end by that signal, which its parent can then see.
void OnInterrupt(int signal) {
    if (InterruptPath[0] != '\0') ::unlink(InterruptPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
}  // namespace

void RemoveOnInterrupt(const std::string& path) {
    static bool installed = false;
    if (!installed) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, OnInterrupt);
        installed = true;
    }
    std::snprintf(InterruptPath, sizeof InterruptPath, "%s",
                  path.size() < sizeof InterruptPath ? path.c_str() : "");
}

std::string CreateTemporaryBeside(const std::string& beside, ErrorCode& error) {
    // mkstemp needs the six X at the very end and overwrites them in place, so path holds the real
    // name afterwards.
    std::string path = DirectoryOf(beside) + "." + NameOf(beside).substr(0, 32) + ".yalpack-XXXXXX";
    int fd = ::mkstemp(path.data());
    if (fd < 0) {
        error = errno == ENOENT || errno == ENOTDIR ? 3 : errno == EROFS ? 19 : 5;
        return "";
    }
    // A packed or restored file gets the permissions any new file gets, not mkstemp's 0600.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    return path;
}

bool MoveIntoPlace(const std::string& temporary, const std::string& path, bool replace,
                   bool& exists) {
    exists = false;
    // rename swaps the new file in as one step: others see either the old file or the complete new
    // one.
    if (replace) return ::rename(temporary.c_str(), path.c_str()) == 0;
    // A hard link never replaces what is there; where the file system has none, the check
    // and the rename are as close as it allows.
    if (::link(temporary.c_str(), path.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return true;
    }
    if (errno == EEXIST) {
        exists = true;
        return false;
    }
    // The link failed for some other reason than a taken name, and rename would silently replace a
    // file, so the path has to be checked first.
    if (PathExists(path)) {
        exists = true;
        return false;
    }
    return ::rename(temporary.c_str(), path.c_str()) == 0;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

#endif
