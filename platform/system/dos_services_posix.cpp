// DOS file services over POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system/dos_errors.h"
#include "platform/system/dos_services.h"
#include "platform/system/posix_error.h"

namespace {

// DOS tells "file not found" (2) from "path not found" (3); POSIX says ENOENT for both.
// The difference is whether the directory that should hold the file exists.
bool ParentExists(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return true;  // the current directory
    if (slash == path) return true;     // the root
    std::size_t length = static_cast<std::size_t>(slash - path);
    char parent[4096];
    if (length >= sizeof parent) return false;
    std::memcpy(parent, path, length);
    parent[length] = '\0';
    struct stat info;
    return ::stat(parent, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

YAL_THREAD_LOCAL int LastSystemError = 0;

ErrorCode DosErrorFromErrno(int error, const char* path) {
    LastSystemError = error;
    switch (error) {
        case ENOENT:
            return (path != nullptr && !ParentExists(path)) ? PathNotFound : FileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return PathNotFound;
        case EMFILE:
        case ENFILE:
            return TooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EEXIST:
        case ENOSPC:  // a full disk is a short write
        case EDQUOT:
        case EFBIG:
            return AccessDenied;
        case EBADF:
            return InvalidHandle;
        case ENOMEM:
            return NotEnoughMemory;
        case EINVAL:
            return InvalidAccessCode;
        case ENXIO:
        case ENODEV:
            return InvalidDrive;
        case EROFS:
            return WriteProtected;
        case EBUSY:
        case ETXTBSY:
            return SharingViolation;
        default:
            return GeneralFailure;  // EIO and the rest
    }
}

namespace {

// A transfer on a handle open the other way round: DOS says access denied where POSIX says
// bad handle. A failure DOS has no number for (an I/O error, a stale handle on a network file
// system, a closed pipe) is the read or write error, and the system's words follow it.
ErrorCode TransferErrorOf(int error, FileHandle handle, ErrorCode ioError) {
    if (error == EBADF && ::fcntl(static_cast<int>(handle), F_GETFL) != -1) return AccessDenied;
    const ErrorCode code = DosErrorFromErrno(error);
    return code == GeneralFailure ? ioError : code;
}

int OpenFlagsOf(unsigned mode) {
    switch (mode & 7) {
        case 0:
            return O_RDONLY;
        case 1:
            return O_WRONLY;
        case 2:
            return O_RDWR;
        default:
            return -1;
    }
}

FileHandle PosixOpen(const char* path, unsigned mode, ErrorCode* error) {
    int flags = OpenFlagsOf(mode & 0xFF);
    if (flags < 0) {
        *error = InvalidAccessCode;
        return BadHandle;
    }
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = DosErrorFromErrno(errno, path);
        return BadHandle;
    }
    // DOS never opens a directory as a file; POSIX does, and would fail only at the first read.
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        *error = AccessDenied;
        return BadHandle;
    }
    return fd;
}

FileHandle PosixCreate(const char* path, unsigned attributes, ErrorCode* error) {
    mode_t permissions = (attributes & 0x01) ? 0444 : 0666;
    int fd;
    do fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, permissions);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = DosErrorFromErrno(errno, path);
        return BadHandle;
    }
    // An existing file is emptied, as DOS does, but an empty one is left alone: ext4 writes
    // out at its close any file that was truncated to nothing and written again (its guard
    // for files replaced by truncation), which costs a restore into a new file many
    // milliseconds for nothing. Devices and pipes are never truncated; a file whose size
    // can't be told is emptied all the same.
    struct stat info;
    const bool leaveAlone =
        ::fstat(fd, &info) == 0 && (!S_ISREG(info.st_mode) || info.st_size == 0);
    if (!leaveAlone && ::ftruncate(fd, 0) != 0) {
        *error = DosErrorFromErrno(errno, path);
        ::close(fd);
        return BadHandle;
    }
    return fd;
}

int PosixClose(FileHandle handle, ErrorCode* error) {
    // The descriptor is gone after close() whatever it returns, even after EINTR on Linux.
    if (::close(static_cast<int>(handle)) != 0 && errno != EINTR) {
        *error = DosErrorFromErrno(errno);
        return -1;
    }
    return 0;
}

long PosixRead(FileHandle handle, void* buffer, unsigned count, ErrorCode* error) {
    ssize_t n;
    do n = ::read(static_cast<int>(handle), buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        *error = TransferErrorOf(errno, handle, ReadFault);
        return -1;
    }
    return static_cast<long>(n);
}

long PosixWrite(FileHandle handle, const void* buffer, unsigned count, ErrorCode* error) {
    const char* bytes = static_cast<const char*>(buffer);
    unsigned done = 0;
    while (done < count) {
        ssize_t n = ::write(static_cast<int>(handle), bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A full disk or a size limit: DOS reports the bytes it took, not an error.
            if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) {
                LastSystemError = errno;
                break;
            }
            *error = TransferErrorOf(errno, handle, WriteFault);
            return -1;
        }
        if (n == 0) break;
        done += static_cast<unsigned>(n);
    }
    return static_cast<long>(done);
}

ErrorCode PosixDelete(const char* path) {
    struct stat info;
    // unlink() removes a directory entry of any kind but a directory; DOS deletes files only.
    if (::lstat(path, &info) == 0 && S_ISDIR(info.st_mode)) return AccessDenied;
    if (::unlink(path) != 0) return DosErrorFromErrno(errno, path);
    return 0;
}

bool PosixIsRegularFile(FileHandle handle) {
    struct stat info;
    return ::fstat(static_cast<int>(handle), &info) == 0 && S_ISREG(info.st_mode);
}

bool PosixIdentify(const char* path, FileIdentity* identity, ErrorCode* error) {
    struct stat info;
    if (::stat(path, &info) != 0) {
        *error = DosErrorFromErrno(errno, path);
        return false;
    }
    identity->Volume = static_cast<std::uint64_t>(info.st_dev);
    identity->Index = static_cast<std::uint64_t>(info.st_ino);
    return true;
}

ErrorCode PlaceError(int error, const char* to) {
    return error == EEXIST ? FileAlreadyExists : DosErrorFromErrno(error, to);
}

ErrorCode PosixPlace(FileHandle file, const char* from, const char* to, bool replace) {
    if (from == nullptr) {
        // An unnamed file gets its first name through its descriptor; a link never replaces.
        char self[32];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", static_cast<int>(file));
        if (replace) return InvalidAccessCode;
        return ::linkat(AT_FDCWD, self, AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0
                   ? 0
                   : PlaceError(errno, to);
    }
    if (replace) return ::rename(from, to) == 0 ? 0 : PlaceError(errno, to);
    if (::link(from, to) == 0) return 0;  // a hard link never replaces what is there
    int error = errno;
    if (error != EPERM && error != ENOSYS && error != EOPNOTSUPP && error != EMLINK)
        return PlaceError(error, to);
    // A file system without hard links: the check and the rename are as close as it allows.
    struct stat info;
    if (::lstat(to, &info) == 0) return FileAlreadyExists;
    return ::rename(from, to) == 0 ? 0 : PlaceError(errno, to);
}

void* PosixAllocBlock(std::size_t size) { return std::malloc(size); }
void PosixFreeBlock(void* block) { std::free(block); }

}  // namespace

DosServices Dos = {
    PosixOpen,          PosixCreate,   PosixClose,      PosixRead,      PosixWrite, PosixDelete,
    PosixIsRegularFile, PosixIdentify, PosixAllocBlock, PosixFreeBlock, PosixPlace,
};

FileHandle StdInputHandle() { return STDIN_FILENO; }
FileHandle StdOutputHandle() { return STDOUT_FILENO; }
