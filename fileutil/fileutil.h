// File and path utilities: the error codes and their messages, the file wrappers with the
// per-thread LastError, the same-file test and the path helpers.
//
// Strings are NUL-terminated 8-bit paths of the form X:\DIR\NAME.EXT (on POSIX also /dir/name),
// or on a network share \\SERVER\SHARE\DIR\NAME.EXT, whose root \\SERVER\SHARE\ is a place of its
// own like a drive's root; the long forms \\?\X:\... and \\?\UNC\SERVER\SHARE\... likewise.
// Routines that produce a string write into the caller's buffer and return it; none allocates.
// Where a result might not fit, the routine takes the buffer's size and fails rather than
// write past it or cut a path into another path.
#pragma once

#include <cstddef>  // size_t
#include <cstdint>  // int32_t, intptr_t

#include "platform/system/dos_errors.h"    // the codes
#include "platform/system/dos_services.h"  // ErrorCode, FileHandle

/* ========================================================================================== */
/* Error codes                                                                                 */
/* ========================================================================================== */

// The codes are named in dos_errors.h: 0 is success; 1 to 65 are DOS error numbers; 1000 and
// above are the system's own.

// The DOS error of the last failing file operation, or 0 after a successful one. One per
// thread; read it right after the call that failed.
extern YAL_THREAD_LOCAL ErrorCode LastError;

// Writes the message of code into buffer, at most maxLen characters of it and a NUL, and
// returns buffer. A code without a message (0, negative codes, gaps in the table) gives its
// decimal number, uncut: buffer needs max(maxLen + 1, 7) bytes.
char* GetErrorText(char* buffer, unsigned maxLen, ErrorCode code);

// Writes the decimal text of value (at most 11 characters and a NUL) and returns buffer.
char* IntToText(char* buffer, std::int32_t value);

// One argument of the formatters, in a pointer-sized slot as wvsprintf reads its list: a number
// for %d, %u, %x, %c (the low 32 bits are read), or a string pointer for %s.
using FormatArg = std::intptr_t;
inline FormatArg TextArg(const char* text) { return reinterpret_cast<FormatArg>(text); }

// printf-style formatting by the rules of wvsprintf: %d %i %u %x %X %c %s with the flags '-',
// '0' and '#', a width, a precision and the size prefixes l and h, and %% for a percent sign.
// The result is cut to size - 1 characters and always terminated. Returns buffer.
char* FormatArgList(char* buffer, std::size_t size, const char* format, const FormatArg* args);
char* FormatString(char* buffer, std::size_t size, const char* format, FormatArg argument);

template <std::size_t N>
char* FormatString(char (&buffer)[N], const char* format, FormatArg argument) {
    return FormatString(buffer, N, format, argument);
}

/* ========================================================================================== */
/* File wrappers                                                                               */
/* ========================================================================================== */

// Each clears LastError, makes one DOS request and returns its result, or -1 with the DOS
// error in LastError. A short read or write is not a failure: the smaller count comes back.
FileHandle FileOpen(const char* path, unsigned mode);          // mode 0: read only
FileHandle FileCreate(const char* path, unsigned attributes);  // creates or truncates
int FileClose(FileHandle handle);
int FileRead(FileHandle handle, void* buffer, unsigned count);
int FileWrite(FileHandle handle, const void* buffer, unsigned count);

// Deletes a file. Returns 0 or the DOS error; LastError is left as it was.
ErrorCode FileDelete(const char* path);

// True only when both paths reach one existing file, under any spelling or link. Nothing on
// disk changes. LastError holds 0, or the error of the path that could not be examined.
bool SameFile(const char* path1, const char* path2);

/* ========================================================================================== */
/* Paths                                                                                       */
/* ========================================================================================== */

// The separator that JoinPath inserts. Both '\' and '/' are read as separators everywhere.
#ifdef _WIN32
constexpr char DirSeparator = '\\';
#else
constexpr char DirSeparator = '/';
#endif

constexpr std::size_t PathBufferSize = 256;  // the scratch path buffers of the programs
constexpr std::size_t FileNameSize = 13;     // name (8), extension with its dot (4), NUL
constexpr std::size_t BaseNameSize = 9;      // name (8), NUL

// Appends name to the path in dir (a buffer of size bytes) after exactly one separator; an
// empty dir gets name alone. Returns dir, or nullptr with dir unchanged when the result would
// not fit.
char* JoinPath(char* dir, std::size_t size, const char* name);

template <std::size_t N>
char* JoinPath(char (&dir)[N], const char* name) {
    return JoinPath(dir, N, name);
}

// Removes one trailing separator, unless path is a root: a drive's such as C:\, a share's such as
// \\SERVER\SHARE\, \\?\C:\ or \\?\UNC\SERVER\SHARE\ (or / on POSIX).
char* StripBackslash(char* path);

// The last component's name (up to its first dot, at most 8 characters) and extension (the
// dot and at most 3 more), as a packed file's header stores it. dest: 13 bytes, not path's own.
char* ExtractFileName(char* dest, const char* path);

// The name part alone, at most 8 characters. dest: 9 bytes, or path's own buffer.
char* ExtractBaseName(char* dest, const char* path);

// Everything before the last component, with its separator or colon; a share's root is never
// cut (\\SERVER\SHARE gives itself). dest (size bytes) may be path's own buffer. Returns nullptr
// with dest untouched when the directory would not fit.
char* ExtractDir(char* dest, std::size_t size, const char* path);

// True when the name or extension part, as ExtractFileName cuts them, holds '*' or '?': one
// beyond the cut, or in the directory part, is not looked at.
bool HasWildcardsInCutName(const char* path);

// Turns path into an absolute path into out (size bytes). currentDir is the directory that path
// is relative to: for a path X:... the current directory of drive X (a full path such as
// C:\WORK, or "" for the root), and the drive is drive (an upper-case letter); for any other
// path the current directory of the current drive or share (C:\WORK, \\SERVER\SHARE\APP).
// A path with a share of its own (\\SERVER\SHARE\..., \\?\...) is absolute; \DIR is taken from
// the root of currentDir's share, or of the drive; any other path without a drive is taken
// relative to currentDir. "." components are dropped and ".." removes the component before it,
// but never the root; every other component is kept whole. A trailing separator stays, and a
// result reduced to its root gets the root's backslash (C:\, \\SERVER\SHARE\). Separators come
// out as backslashes; case is unchanged. Returns out, or nullptr with out untouched when the
// result would not fit.
char* ResolvePath(char* out, std::size_t size, const char* path, char drive,
                  const char* currentDir);

#ifdef _WIN32
/* ========================================================================================== */
/* Drives, directories and windows (Windows only)                                              */
/* ========================================================================================== */

struct HWND__;  // HWND

// True if the drive of letter (either case) exists: the system lists it, or its root answers (a
// drive mapped after the system made its list). Touches no disk: a drive without a disk is
// valid. The current drive, or share, stays as it was. LastError is not touched.
bool DriveValid(char letter);

// True if the drive answers a free-space query. Reads the disk: set the critical-error mode
// (SetErrorMode) first, or a drive without a disk brings up the system's box.
bool DriveReady(char letter);

// The current directory of a drive (1 for A, 0 for the current drive or share) as a full path,
// such as C:\WINDOWS, A:\ or \\SERVER\SHARE\APP, into buffer (size bytes). LastError: 0, 15 for
// a drive that does not exist, or 3 for a directory too long for buffer; the root (X:\ or
// \\SERVER\SHARE\) is then written.
char* GetDriveDir(char* buffer, std::size_t size, int drive);

// Makes path's drive current and then, if that worked, its directory current on that drive; a
// path on a share (\\SERVER\SHARE\DIR) becomes the current directory as it is, and the drives
// keep their directories. LastError: 0, 15 when the drive can't be selected, or the DOS error
// of the directory change.
void SetCurDir(const char* path);

// Expands path (relative, or with "." and "..") to a full upper-case path against the current
// drive or share and its directory, as ResolvePath does, into out (size bytes). Returns out, or
// nullptr when the result would not fit. LastError is not touched.
char* ExpandPath(char* out, std::size_t size, const char* path);

// Classifies path: 1 for a directory or a root (a drive's, without touching the disk; a share's,
// when the share answers), 0 for a file or a wildcard pattern that matches something, -1 for
// nothing, with LastError 15 (no such drive), 2 or 3 (nothing there: 3 when path ends with a
// backslash, as a directory is meant), 3 for a path too long for a 256-byte buffer, or another
// DOS error. Only the expansion runs under SEM_FAILCRITICALERRORS.
int ProbePath(const char* path);

// Moves the window to the centre of the screen; size and Z order stay.
void CenterWindow(HWND__* window);
#endif
