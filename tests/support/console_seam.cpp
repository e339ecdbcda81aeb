// A console for tests of yalpack.exe: with YAL_SEAM_CONSOLE naming a file, standard output and
// error are taken for consoles (as a Windows console window is, whatever its code page), and
// what the program writes to them as characters is appended to that file in UTF-16LE. Without
// it, the system's own console calls. Linked into the test build yalpack_console, whose
// static initializer below puts it in the host's Console table before main.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/file_host/file_host.h"

namespace {

const char* SeamFile() { return std::getenv("YAL_SEAM_CONSOLE"); }

bool IsStandardOutput(void* handle) {
    return handle == GetStdHandle(STD_OUTPUT_HANDLE) || handle == GetStdHandle(STD_ERROR_HANDLE);
}

int __stdcall SeamGetMode(void* handle, unsigned long* mode) {
    if (SeamFile() == nullptr || !IsStandardOutput(handle))
        return HostConsole.GetMode(handle, mode);
    *mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    return TRUE;
}

int __stdcall SeamWrite(void* handle, const void* text, unsigned long length,
                        unsigned long* written, void* reserved) {
    if (SeamFile() == nullptr || !IsStandardOutput(handle))
        return HostConsole.Write(handle, text, length, written, reserved);
    std::FILE* file = std::fopen(SeamFile(), "ab");
    if (file == nullptr) return FALSE;
    *written = static_cast<unsigned long>(std::fwrite(text, sizeof(wchar_t), length, file));
    std::fclose(file);
    return *written == length;
}

// Console is constant-initialized, so this always runs after it is set.
const bool Installed = [] {
    Console = {SeamGetMode, SeamWrite};
    return true;
}();

}  // namespace
