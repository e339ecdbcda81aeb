// How the launcher starts a program (Windows only).
//
// Both calls go through the table `Launch`, so that a test build can make them answer what
// only real Windows answers (an installer that needs administrator rights fails to start with
// ERROR_ELEVATION_REQUIRED there; Wine starts it) and record what the launcher asked for.
#pragma once

#include <windows.h>
// This needs windows.h first.
#include <shellapi.h>  // SHELLEXECUTEINFOA

struct LaunchServices {
    // CreateProcessA.
    BOOL(WINAPI* CreateProcess)
    (LPCSTR program, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
     LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags, LPVOID environment,
     LPCSTR directory, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION started);
    // ShellExecuteExA, with shell32 loaded from the system folder when first needed and COM
    // initialised for the calling thread as the shell expects. False with GetLastError() when
    // the call fails or shell32 can't be loaded.
    BOOL(WINAPI* ShellExecuteEx)(SHELLEXECUTEINFOA* info);
    // A function of kernel32 by its name, or nullptr where this Windows lacks it
    // (GetProcAddress): the launcher calls those that not every Windows has through it, so
    // that it starts on every Windows and a test can answer as an older one does.
    FARPROC(WINAPI* KernelFunction)(LPCSTR name);
};

// The calls in use. Starts as the host's; a test build may replace entries before main.
// Invariant: constant-initialized, so a test's static initializer always finds it set.
extern LaunchServices Launch;

// The host's own calls, for a test build that wraps them.
extern const LaunchServices HostLaunch;

// Keeps the DLLs that the launcher and the shell load from now on to the system's own, never
// one of a system name beside the launcher (in a download folder, say). With
// SetDefaultDllDirectories, where the system has it (Windows 8 on, Windows 7 with update
// KB2533623), only the system folder is searched; without it, the current folder is taken out
// of the search (SetDllDirectoryW(L""), through KernelFunction: Wine goes on searching it, so
// a test can only see it asked for), and LoadSystemDll loads by the system folder's whole path.
// Returns whether the system had it.
bool KeepDllsToTheSystem();

// A system DLL, loaded from the system folder only; nullptr with GetLastError() when it can't.
HMODULE LoadSystemDll(const char* name);
