// Win32 error numbers as ErrorCodes.
#include "platform/system/win32_error.h"

#include "platform/system/dos_errors.h"

namespace {

// One of the system's own codes, whose message a Win32 number of the same value would borrow.
bool IsOwnCode(DWORD error) {
    for (ErrorCode code : OwnErrorCodes)
        if (static_cast<DWORD>(code) == error) return true;
    return false;
}

}  // namespace

bool IsDiskFullError(DWORD error) {
    return error == ERROR_DISK_FULL ||          // 112
           error == ERROR_HANDLE_DISK_FULL ||   // 39
           error == ERROR_DISK_QUOTA_EXCEEDED;  // 1295
}

ErrorCode DosErrorFromWin32(DWORD error) {
    LastSystemError = static_cast<int>(error);
    if (IsDiskFullError(error)) return AccessDenied;  // what a short write is reported as
    switch (error) {
        case ERROR_INVALID_NAME:          // 123
        case ERROR_BAD_PATHNAME:          // 161
        case ERROR_FILENAME_EXCED_RANGE:  // 206
        case ERROR_DIRECTORY:             // 267
            return PathNotFound;
        case ERROR_OUTOFMEMORY:  // 14
            return NotEnoughMemory;
        case ERROR_FILE_EXISTS:     // 80
        case ERROR_ALREADY_EXISTS:  // 183
            return AccessDenied;
        default:
            if (error == 0 || error > 0x7FFF || IsOwnCode(error)) return GeneralFailure;
            return static_cast<ErrorCode>(error);
    }
}
