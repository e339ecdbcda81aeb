// A stand-in installer for the launcher's tests. It appends what it was started with to the
// file named by YAL_INSTALLER_LOG, a line each:
//     <pid> <mode> cmd=<command line> cwd=<current directory> exe=<program file>
// and then does what YAL_INSTALLER_MODE says:
//     exit   end at once (the default)
//     wait   end once the file <log>.release exists
//     spawn  start a copy of itself in mode wait, then end
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

void Record(const char* log, const char* mode) {
    char cwd[MAX_PATH + 1], exe[MAX_PATH + 1];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    if (FILE* file = std::fopen(log, "a")) {
        std::fprintf(file, "%lu %s cmd=%s cwd=%s exe=%s\n", GetCurrentProcessId(), mode,
                     GetCommandLineA(), cwd, exe);
        std::fclose(file);
    }
}

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char log[MAX_PATH + 1] = "", mode[16] = "exit";
    GetEnvironmentVariableA("YAL_INSTALLER_LOG", log, sizeof log);
    GetEnvironmentVariableA("YAL_INSTALLER_MODE", mode, sizeof mode);
    Record(log, mode);
    if (std::strcmp(mode, "wait") == 0) {
        char release[MAX_PATH + 16];
        std::snprintf(release, sizeof release, "%s.release", log);
        for (int i = 0; i < 6000 && !Exists(release); ++i) Sleep(10);
    } else if (std::strcmp(mode, "spawn") == 0) {
        char exe[MAX_PATH + 1];
        GetModuleFileNameA(nullptr, exe, sizeof exe);
        SetEnvironmentVariableA("YAL_INSTALLER_MODE", "wait");
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started;
        char commandLine[] = "copy";
        if (CreateProcessA(exe, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &started)) {
            CloseHandle(started.hThread);
            CloseHandle(started.hProcess);
        }
    }
    return 0;
}
