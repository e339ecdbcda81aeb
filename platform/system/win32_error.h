// Win32 error numbers as ErrorCodes (Windows only): the one place where a Win32 number enters
// the ErrorCode space.
#pragma once

#include <windows.h>

#include "platform/system/dos_services.h"

#ifndef ERROR_DISK_QUOTA_EXCEEDED  // the Windows SDK has it; mingw-w64's headers lack it
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

// The ErrorCode of a Win32 error number:
// - 1 to 65 are the DOS numbers already and stay, but for the full disk below;
// - a Win32 number that stands for a DOS condition becomes that DOS number: a full disk or an
//   exceeded quota is 5, as a short write is; an invalid name is 3; and so on;
// - any other number from 66 to 32767 stays, so that the user is shown which error it was,
//   unless it is one of the system's own codes (OwnErrorCodes of dos_errors.h): there it
//   would show a message it has nothing to do with;
// - those, 0 and numbers beyond 16 bits become 31, DOS's general failure, which has no text.
// So no Win32 number ever comes out as a code with a message of the system's own.
ErrorCode DosErrorFromWin32(DWORD error);

// True for the errors of a disk that takes no more bytes (full, or the user's quota used up):
// a write stops there and reports the bytes it stored, as DOS did.
bool IsDiskFullError(DWORD error);
