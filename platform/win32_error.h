// Win32 error numbers as DOS numbers (Windows only). 1 to 65 are the DOS numbers already;
// the few later ones that stand for a DOS condition are mapped back to it.
#pragma once

#include <windows.h>

#include "dos_services.h"

ErrorCode DosErrorFromWin32(DWORD error);
