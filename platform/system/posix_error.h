// POSIX errno values as DOS error numbers (POSIX only).
#pragma once

#include "platform/system/dos_services.h"

// The DOS number of the same meaning. ENOENT is 2 (file not found), or 3 (path not found)
// when path is given and the directory that should hold it does not exist.
ErrorCode DosErrorFromErrno(int error, const char* path = nullptr);
