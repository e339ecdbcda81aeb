// DOS file services over Win32.
#include <cstdlib>

#include "platform/system/dos_errors.h"
#include "platform/system/dos_services.h"
#include "platform/system/win32_error.h"
#include "platform/system/win32_path.h"

namespace {

HANDLE AsHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }
FileHandle AsFileHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

FileHandle Win32Open(const char* path, unsigned mode, ErrorCode* error) {
    DWORD access;
    switch (mode & 7) {
        case 0:
            access = GENERIC_READ;
            break;
        case 1:
            access = GENERIC_WRITE;
            break;
        case 2:
            access = GENERIC_READ | GENERIC_WRITE;
            break;
        default:
            *error = InvalidAccessCode;
            return BadHandle;
    }
    DWORD share;
    switch ((mode >> 4) & 7) {
        case 1:
            share = 0;
            break;  // deny all
        case 2:
            share = FILE_SHARE_READ;
            break;  // deny write
        case 3:
            share = FILE_SHARE_WRITE;
            break;  // deny read
        default:
            share = FILE_SHARE_READ | FILE_SHARE_WRITE;
            break;  // compatibility, deny none
    }
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, (mode & 0x80) ? FALSE : TRUE};
    HANDLE handle = CreateFileW(WidePathText(path).c_str(), access, share, &security, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = DosErrorFromWin32(GetLastError());
        return BadHandle;
    }
    return AsFileHandle(handle);
}

FileHandle Win32Create(const char* path, unsigned attributes, ErrorCode* error) {
    DWORD flags = attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (flags == 0) flags = FILE_ATTRIBUTE_NORMAL;
    HANDLE handle = CreateFileW(WidePathText(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ, nullptr, CREATE_ALWAYS, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = DosErrorFromWin32(GetLastError());
        return BadHandle;
    }
    return AsFileHandle(handle);
}

int Win32Close(FileHandle handle, ErrorCode* error) {
    if (!CloseHandle(AsHandle(handle))) {
        *error = DosErrorFromWin32(GetLastError());
        return -1;
    }
    return 0;
}

// A failed transfer that DOS has no number of its own for (a network error, a pipe being
// closed) is the read or write error; the system's words follow it.
ErrorCode TransferError(DWORD code, ErrorCode ioError) {
    const ErrorCode mapped = DosErrorFromWin32(code);
    return mapped == GeneralFailure || mapped > LastDosCode ? ioError : mapped;
}

long Win32Read(FileHandle handle, void* buffer, unsigned count, ErrorCode* error) {
    DWORD done = 0;
    if (!ReadFile(AsHandle(handle), buffer, count, &done, nullptr)) {
        DWORD code = GetLastError();
        // The writer of a pipe has gone: that is the end of the input, as DOS saw it.
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
        *error = TransferError(code, ReadFault);
        return -1;
    }
    return static_cast<long>(done);
}

long Win32Write(FileHandle handle, const void* buffer, unsigned count, ErrorCode* error) {
    const char* bytes = static_cast<const char*>(buffer);
    DWORD total = 0;
    while (total < count) {
        DWORD done = 0;
        if (!WriteFile(AsHandle(handle), bytes + total, count - total, &done, nullptr)) {
            DWORD code = GetLastError();
            // A full disk or a used-up quota: DOS reports the bytes it took, not an error.
            if (IsDiskFullError(code)) {
                LastSystemError = static_cast<int>(code);
                break;
            }
            *error = TransferError(code, WriteFault);
            return -1;
        }
        if (done == 0) break;
        total += done;
    }
    return static_cast<long>(total);
}

ErrorCode Win32Delete(const char* path) {
    if (!DeleteFileW(WidePathText(path).c_str())) return DosErrorFromWin32(GetLastError());
    return 0;
}

bool Win32IsRegularFile(FileHandle handle) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(AsHandle(handle)) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(AsHandle(handle), &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32Identify(const char* path, FileIdentity* identity, ErrorCode* error) {
    // No access rights are asked for: this only reads the file's identity and must work on a
    // file that another program holds open, and on a directory.
    HANDLE handle = CreateFileW(WidePathText(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = DosErrorFromWin32(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(handle, &info);
    DWORD code = GetLastError();
    CloseHandle(handle);
    if (!ok) {
        *error = DosErrorFromWin32(code);
        return false;
    }
    identity->Volume = info.dwVolumeSerialNumber;
    identity->Index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

void* Win32AllocBlock(std::size_t size) { return std::malloc(size); }
void Win32FreeBlock(void* block) { std::free(block); }

// Renames the open file through its handle, so that whatever has taken its old name meanwhile
// is never what gets the new one.
ErrorCode Win32Place(FileHandle file, const char*, const char* to, bool replace) {
    WidePathText wide(to);
    DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return DosErrorFromWin32(GetLastError());
    // The rename information and the full name after it, in one heap block: the name has the
    // length the system gave, whatever it is.
    const std::size_t size = sizeof(FILE_RENAME_INFO) + length * sizeof(wchar_t);
    auto* info = static_cast<FILE_RENAME_INFO*>(std::malloc(size));
    if (info == nullptr) return NotEnoughMemory;
    length = GetFullPathNameW(wide.c_str(), length, info->FileName, nullptr);
    ErrorCode result = PathNotFound;
    if (length != 0 && length < (size - sizeof(FILE_RENAME_INFO)) / sizeof(wchar_t)) {
        info->ReplaceIfExists = replace ? TRUE : FALSE;
        info->RootDirectory = nullptr;
        info->FileNameLength = length * static_cast<DWORD>(sizeof(wchar_t));
        if (SetFileInformationByHandle(AsHandle(file), FileRenameInfo, info,
                                       static_cast<DWORD>(size))) {
            result = 0;
        } else {
            DWORD code = GetLastError();
            result = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS
                         ? FileAlreadyExists
                         : DosErrorFromWin32(code);
        }
    }
    std::free(info);
    return result;
}

}  // namespace

DosServices Dos = {
    Win32Open,          Win32Create,   Win32Close,      Win32Read,      Win32Write, Win32Delete,
    Win32IsRegularFile, Win32Identify, Win32AllocBlock, Win32FreeBlock, Win32Place,
};

YAL_THREAD_LOCAL int LastSystemError = 0;

FileHandle StdInputHandle() { return AsFileHandle(GetStdHandle(STD_INPUT_HANDLE)); }
FileHandle StdOutputHandle() { return AsFileHandle(GetStdHandle(STD_OUTPUT_HANDLE)); }
