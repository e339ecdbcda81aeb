// Win32 error numbers in the ErrorCode space (Windows only).
#include <windows.h>

#include <string>

#include "fileutil/fileutil.h"
#include "platform/system/win32_error.h"
#include "tests/support/test_files.h"

namespace {

// True when code shows a message of the error table rather than its number.
bool HasMessage(ErrorCode code) {
    char text[81], number[12];
    return std::string(GetErrorText(text, 80, code)) != IntToText(number, code);
}

TEST(DosErrorFromWin32, Mapping) {
    const struct {
        DWORD Win32;
        ErrorCode Code;
    } rows[] = {
        {ERROR_FILE_NOT_FOUND, 2},
        {ERROR_PATH_NOT_FOUND, 3},
        {ERROR_ACCESS_DENIED, 5},
        {ERROR_INVALID_HANDLE, 6},
        {ERROR_NOT_READY, 21},
        {ERROR_SHARING_VIOLATION, 32},
        {65, 65},
        // A disk that takes no more bytes is a short write: 5, as on POSIX.
        {ERROR_HANDLE_DISK_FULL, 5},     // 39, among the DOS numbers
        {ERROR_DISK_FULL, 5},            // 112
        {ERROR_DISK_QUOTA_EXCEEDED, 5},  // 1295
        // Win32 numbers with a DOS meaning.
        {ERROR_OUTOFMEMORY, 8},
        {ERROR_FILE_EXISTS, 5},
        {ERROR_ALREADY_EXISTS, 5},
        {ERROR_INVALID_NAME, 3},
        {ERROR_BAD_PATHNAME, 3},
        {ERROR_FILENAME_EXCED_RANGE, 3},
        {ERROR_DIRECTORY, 3},
        // Without a DOS meaning the number stays, to be shown as a number.
        {66, 66},
        {ERROR_PRIVILEGE_NOT_HELD, 1314},
        {ERROR_CANT_ACCESS_FILE, 1920},
        {ERROR_FILE_READ_ONLY, 6009},
        {32767, 32767},
        // ... but never as one of the system's own codes, with a message of its own.
        {1000, 31},
        {ERROR_BADKEY, 31},                // 1010
        {ERROR_KEY_HAS_CHILDREN, 31},      // 1020
        {ERROR_INVALID_PIXEL_FORMAT, 31},  // 2000
        {2010, 31},
        {2020, 31},
        {ERROR_ENCRYPTION_FAILED, 31},  // 6000
        {6100, 31},
        {9999, 31},
        // Nor outside the 16 bits of an ErrorCode, nor 0, which would read as success.
        {32768, 31},
        {65536 + 2, 31},
        {0x80070005u, 31},
        {0xFFFFFFFFu, 31},
        {ERROR_SUCCESS, 31},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Win32);
        EXPECT_EQ(DosErrorFromWin32(row.Win32), row.Code);
    }
}

// Whatever number Win32 says, the text shown is that of its DOS meaning or its own number. The
// compiler keeps OwnErrorCodes and the table's codes alike; this catches a mapping that lets a
// Win32 number through onto one of them, or sends one to a code with a message.
TEST(DosErrorFromWin32, NoWin32NumberShowsAMessageItHasNothingToDoWith) {
    for (DWORD error = 0; error <= 0x10000; ++error) {
        ErrorCode code = DosErrorFromWin32(error);
        if (HasMessage(code)) {
            ASSERT_LE(code, 65) << error << " shows the message of " << code;
        }
        if (error >= 1 && error <= 65) {
            ASSERT_TRUE(code >= 1 && code <= 65) << error << " -> " << code;
        }
        if (error >= 66 && error <= 0x7FFF && !HasMessage(static_cast<ErrorCode>(error))) {
            // Kept, or moved to a DOS meaning; never lost in the general failure.
            ASSERT_TRUE(code == static_cast<ErrorCode>(error) || (code >= 1 && code <= 65))
                << error << " -> " << code;
            ASSERT_NE(code, 31) << error << " is lost";
        }
    }
}

}  // namespace
