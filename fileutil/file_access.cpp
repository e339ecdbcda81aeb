// The file wrappers: one DOS request each, the outcome kept in LastError.
#include "fileutil/fileutil.h"

YAL_THREAD_LOCAL ErrorCode LastError = 0;

// LastError is zeroed before the request, here and in the wrappers down to FileWrite, so that an
// earlier failure is not taken for this call's.
FileHandle FileOpen(const char* path, unsigned mode) {
    LastError = 0;
    // Just the low 8 bits of mode are passed on: 0x102 becomes 0x02.
    return Dos.Open(path, mode & 0xFF, &LastError);
}

FileHandle FileCreate(const char* path, unsigned attributes) {
    LastError = 0;
    return Dos.Create(path, attributes, &LastError);
}

int FileClose(FileHandle handle) {
    LastError = 0;
    return Dos.Close(handle, &LastError);
}

int FileRead(FileHandle handle, void* buffer, unsigned count) {
    LastError = 0;
    return static_cast<int>(Dos.Read(handle, buffer, count, &LastError));
}

int FileWrite(FileHandle handle, const void* buffer, unsigned count) {
    LastError = 0;
    return static_cast<int>(Dos.Write(handle, buffer, count, &LastError));
}

// Hands over no error slot: the outcome is the return value alone.
ErrorCode FileDelete(const char* path) { return Dos.Delete(path); }
