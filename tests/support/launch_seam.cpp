// The program start of a test build of the launcher, vantrel_seam, steered by its environment:
//     YAL_SEAM_CREATE_PROCESS  a Win32 error that CreateProcess fails with, starting nothing
//     YAL_SEAM_SHELL_EXECUTE   a Win32 error that ShellExecuteEx fails with, starting nothing
//     YAL_SEAM_LOG             a file that gets a line for each of the two calls:
//         CreateProcess program=<...> cmd=<...>
//         ShellExecuteEx verb=<...> class=<...> mask=<hex> file=<...> params=<...> dir=<...>
//         show=<n>
// A call whose variable is unset is the real one. Its static initializer puts it in the
// launcher's Launch table before WinMain; the shipped launcher is the same program without it.
#include <cstdio>
#include <cstdlib>

#include "platform/launch/launch_services.h"

namespace {

char LogPath[MAX_PATH + 1];

// The error a call must fail with, or 0 for the real call.
DWORD Planned(const char* variable) {
    char value[32];
    DWORD length = GetEnvironmentVariableA(variable, value, sizeof value);
    if (length == 0 || length >= sizeof value) return 0;
    return static_cast<DWORD>(std::strtoul(value, nullptr, 10));
}

const char* Text(const char* text) { return text != nullptr ? text : "(null)"; }

BOOL WINAPI SeamCreateProcess(LPCSTR program, LPSTR commandLine, LPSECURITY_ATTRIBUTES process,
                              LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags,
                              LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
                              LPPROCESS_INFORMATION started) {
    if (FILE* log = std::fopen(LogPath, "a")) {
        std::fprintf(log, "CreateProcess program=%s cmd=%s\n", Text(program), Text(commandLine));
        std::fclose(log);
    }
    if (DWORD error = Planned("YAL_SEAM_CREATE_PROCESS")) {
        SetLastError(error);
        return FALSE;
    }
    return HostLaunch.CreateProcess(program, commandLine, process, thread, inherit, flags,
                                    environment, directory, startup, started);
}

BOOL WINAPI SeamShellExecuteEx(SHELLEXECUTEINFOA* info) {
    if (FILE* log = std::fopen(LogPath, "a")) {
        std::fprintf(log,
                     "ShellExecuteEx verb=%s class=%s mask=%lx file=%s params=%s dir=%s show=%d\n",
                     Text(info->lpVerb), Text(info->lpClass), info->fMask, Text(info->lpFile),
                     Text(info->lpParameters), Text(info->lpDirectory), info->nShow);
        std::fclose(log);
    }
    if (DWORD error = Planned("YAL_SEAM_SHELL_EXECUTE")) {
        SetLastError(error);
        return FALSE;
    }
    return HostLaunch.ShellExecuteEx(info);
}

// Launch is constant-initialized, so this always runs after it is set.
const bool Installed = [] {
    DWORD length = GetEnvironmentVariableA("YAL_SEAM_LOG", LogPath, sizeof LogPath);
    if (length == 0 || length >= sizeof LogPath) std::snprintf(LogPath, sizeof LogPath, "NUL");
    Launch.CreateProcess = SeamCreateProcess;
    Launch.ShellExecuteEx = SeamShellExecuteEx;
    return true;
}();

}  // namespace
