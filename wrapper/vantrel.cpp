// Vantrel: the install launcher. Shipped as SETUP.EXE beside SETUP.BIN (any base name), it
// restores the packed installer into a new temporary file, runs it with its own base name as
// the argument, waits until every copy of it has ended, and deletes the file. It has no
// window; the one thing a user may see of it is the box that says the restore failed.
//
// The installer is started with its program file named explicitly and its name quoted on the
// command line, so that no search path and no space in the temporary folder's name can start
// another program.
#include <windows.h>

#include <tlhelp32.h>  // needs windows.h first

#include <cstring>

#include "codec.h"
#include "fileutil.h"

namespace {

constexpr std::size_t BufferSize = PathBufferSize;

char DirectoryBuffer[BufferSize];  // the launcher's directory, made current
char TempFileName[MAX_PATH + 1];   // the restored installer; deleted at the end
char CommandLine[MAX_PATH + 4 + BaseNameSize];
char Message[BufferSize];

// The launcher's own program file, or false when its path does not fit the buffer (a cut path
// would name another directory).
bool OwnModuleFileName(char* buffer, DWORD size) {
    DWORD length = GetModuleFileNameA(nullptr, buffer, size);
    return length > 0 && length < size - 1;
}

// Restores BASE.BIN of the current directory into a new temporary file and builds the command
// line. False with the restore's result in LastError; no temporary file is left then.
bool PrepareInstaller() {
    char name[BufferSize];
    if (!OwnModuleFileName(name, BufferSize)) {
        LastError = PathNotFound;
        return false;
    }
    ExtractBaseName(name, name);
    char packed[BaseNameSize + 4];
    std::strcpy(packed, name);
    std::strcat(packed, ".BIN");

    char tempDir[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof tempDir, tempDir);
    if (length == 0 || length >= sizeof tempDir ||
        !GetTempFileNameA(tempDir, "INS", 0, TempFileName))
        TempFileName[0] = '\0';  // the restore reports that it can't create the file

    LastError = UnpackFile(packed, TempFileName);
    if (LastError != 0) {
        // The launcher made the empty file and owns it, whatever the restore left.
        if (TempFileName[0] != '\0') FileDelete(TempFileName);
        return false;
    }
    CommandLine[0] = '"';
    std::strcpy(CommandLine + 1, TempFileName);
    std::strcat(CommandLine, "\" ");
    std::strcat(CommandLine, name);
    return true;
}

// A start that failed, as the code below 32 that the platform's program start gave.
int StartFailure(DWORD error) {
    if (error == ERROR_BAD_EXE_FORMAT || error == ERROR_EXE_MACHINE_TYPE_MISMATCH) return 11;
    return (error > 0 && error < 32) ? static_cast<int>(error) : 0;
}

// Another running process whose program file is the restored installer, opened for waiting,
// or nullptr. An installer that starts a copy of itself and ends is not done yet.
HANDLE AnotherCopyOfTheInstaller() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE found = nullptr;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32First(snapshot, &entry); more && found == nullptr;
         more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == self) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                     entry.th32ProcessID);
        if (process == nullptr) continue;
        char image[MAX_PATH + 1];
        DWORD size = sizeof image;
        if (QueryFullProcessImageNameA(process, 0, image, &size) && SameFile(image, TempFileName))
            found = process;
        else
            CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

// Starts the installer and handles the launcher's own messages until no copy of it runs.
// Returns the start's failure code (below 32), -1 when WM_QUIT arrived, or 0.
int RunAndWait(char* commandLine, int show) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION started;
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before anyone can post
    if (!CreateProcessA(TempFileName, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started))
        return StartFailure(GetLastError());
    CloseHandle(started.hThread);

    HANDLE process = started.hProcess;
    for (;;) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                if (process != nullptr) CloseHandle(process);
                return -1;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (process == nullptr) {
            process = AnotherCopyOfTheInstaller();
            if (process == nullptr) return 0;
        }
        if (MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) {
            CloseHandle(process);
            process = nullptr;
        }
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (OwnModuleFileName(DirectoryBuffer, BufferSize) &&
        ExtractDir(DirectoryBuffer, BufferSize, DirectoryBuffer) != nullptr) {
        StripBackslash(DirectoryBuffer);
        SetCurDir(DirectoryBuffer);  // a failure shows as a missing packed file
    }
    if (!PrepareInstaller()) {
        FormatArg code = LastError;
        FormatArgList(Message, sizeof Message, "DOS error #%d, unable to start installer.", &code);
        MessageBoxA(nullptr, Message, nullptr, MB_OK | MB_ICONSTOP);
        return 0;
    }
    if (RunAndWait(CommandLine, SW_SHOWNORMAL) != -1) FileDelete(TempFileName);
    return 0;
}
