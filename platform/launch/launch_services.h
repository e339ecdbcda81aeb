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
};

// The calls in use. Starts as the host's; a test build may replace entries before main.
// Invariant: constant-initialized, so a test's static initializer always finds it set.
extern LaunchServices Launch;

// The host's own calls, for a test build that wraps them.
extern const LaunchServices HostLaunch;
