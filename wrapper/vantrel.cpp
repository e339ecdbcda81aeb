// Vantrel: the install launcher. Shipped as SETUP.EXE beside SETUP.BIN (any base name), it
// restores the packed installer into a new temporary file, runs it with its own base name as
// the argument, waits until every copy of it has ended, and deletes the file. It has no
// window; the one thing a user may see of it is the box that says the restore failed.
//
// The installer is started with its program file named explicitly and its name quoted on the
// command line, so that no search path and no space in the temporary folder's name can start
// another program. It is restored into a new folder of the launcher's own inside the
// temporary folder, which only the user may write: a program loads DLLs from its own folder
// first, and the temporary folder itself is open to every program the user runs.
#include <windows.h>
// These need windows.h first.
#include <sddl.h>
#include <tlhelp32.h>

#include <cstring>
#include <initializer_list>

#include "codec/codec.h"
#include "fileutil/fileutil.h"
#include "platform/launch/launch_services.h"

namespace {

constexpr std::size_t BufferSize = PathBufferSize;
constexpr DWORD ElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED, missing from older headers
constexpr std::size_t TempNameSize = MAX_PATH + 16;  // the folder, a backslash, INSxxxx.tmp

char DirectoryBuffer[BufferSize];  // the launcher's directory, made current
char TempFolder[MAX_PATH + 1];     // the launcher's own folder; removed at the end
char TempFileName[TempNameSize];   // the restored installer in it; deleted at the end
char BaseName[BaseNameSize];       // the installer's argument
char CommandLine[TempNameSize + 4 + BaseNameSize];
char Message[BufferSize];

// Appends text at *end within buffer[0, size): false, with nothing written, when it and its
// NUL do not fit. Takes the place of a formatter, whose library would be most of the launcher.
bool Append(char* buffer, std::size_t size, std::size_t* end, const char* text) {
    const std::size_t length = std::strlen(text);
    if (length >= size - *end) return false;
    std::memcpy(buffer + *end, text, length + 1);
    *end += length;
    return true;
}

// The parts one after another in buffer: false when they do not fit.
bool Join(char* buffer, std::size_t size, std::initializer_list<const char*> parts) {
    std::size_t end = 0;
    buffer[0] = '\0';
    for (const char* part : parts)
        if (!Append(buffer, size, &end, part)) return false;
    return true;
}

// The launcher's own program file, or false when its path does not fit the buffer (a cut path
// would name another directory).
bool OwnModuleFileName(char* buffer, DWORD size) {
    DWORD length = GetModuleFileNameA(nullptr, buffer, size);
    if (length == 0 || length >= size) return false;  // size itself: the name was cut
    // A program file's name is always absolute. Wine names one on a network share
    // UNC\SERVER\SHARE\..., the system's own form without its \\?\ prefix: that is
    // \\SERVER\SHARE\...
    if (std::strncmp(buffer, "UNC\\", 4) == 0) {
        std::memmove(buffer + 1, buffer + 3, length - 2);  // the rest and its NUL
        buffer[0] = '\\';
    }
    return true;
}

// Full control for the user, the system and the administrators (an installer elevated by
// another account runs as one of them), nothing for anyone else, and nothing inherited from
// the temporary folder. Without it the folder gets the temporary folder's rights.
class PrivateFolderSecurity {
public:
    PrivateFolderSecurity() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        union {
            TOKEN_USER User;
            char Space[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
        } info;
        DWORD size = 0;
        char* user = nullptr;
        if (GetTokenInformation(token, TokenUser, &info, sizeof info, &size) &&
            ConvertSidToStringSidA(info.User.User.Sid, &user)) {
            char text[SECURITY_MAX_SID_SIZE * 4 + 64];
            PSECURITY_DESCRIPTOR descriptor = nullptr;
            if (Join(text, sizeof text,
                     {"D:P(A;OICI;FA;;;", user, ")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"}) &&
                ConvertStringSecurityDescriptorToSecurityDescriptorA(text, SDDL_REVISION_1,
                                                                     &descriptor, nullptr)) {
                Attributes.lpSecurityDescriptor = descriptor;
            }
            LocalFree(user);
        }
        CloseHandle(token);
    }
    ~PrivateFolderSecurity() { LocalFree(Attributes.lpSecurityDescriptor); }
    PrivateFolderSecurity(const PrivateFolderSecurity&) = delete;
    PrivateFolderSecurity& operator=(const PrivateFolderSecurity&) = delete;

    SECURITY_ATTRIBUTES Attributes = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

// Makes the launcher's folder, INSxxxx.tmp in the temporary folder, and names the installer
// in it after it: ...\INSxxxx.tmp\INSxxxx.tmp. The temporary-name service picks a name no file
// has; the folder takes the place of the file it made. A folder that someone made under that
// name in between is never used. False when no folder could be made.
bool MakePrivateFolder() {
    char tempDir[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof tempDir, tempDir);
    if (length == 0 || length >= sizeof tempDir) return false;
    PrivateFolderSecurity security;
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (!GetTempFileNameA(tempDir, "INS", 0, TempFolder) || !DeleteFileA(TempFolder)) break;
        if (CreateDirectoryA(TempFolder, &security.Attributes)) {
            const char* name = std::strrchr(TempFolder, '\\');
            name = name != nullptr ? name + 1 : TempFolder;
            if (Join(TempFileName, sizeof TempFileName, {TempFolder, "\\", name})) return true;
            RemoveDirectoryA(TempFolder);
            break;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    TempFolder[0] = '\0';
    TempFileName[0] = '\0';
    return false;
}

// True while the launcher's folder holds nothing but the installer's file: whatever else is in
// it is not the launcher's to wait for.
bool OnlyTheInstallerIsLeft() {
    char pattern[TempNameSize];
    const char* own = std::strrchr(TempFileName, '\\');
    if (own == nullptr || !Join(pattern, sizeof pattern, {TempFolder, "\\*"})) return false;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool only = true;
    do {
        const char* name = found.cFileName;
        only = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
               lstrcmpiA(name, own + 1) == 0;
    } while (only && FindNextFileA(search, &found));
    FindClose(search);
    return only;
}

// The restored installer and its folder go. For a moment after its program has ended, the
// file may still be held (by the system's image of the program, or a virus scanner): its
// delete then fails, or waits for the last handle, and the folder is not yet empty. Both are
// tried again, for up to five seconds, while the file is all the folder holds.
void RemoveTemporaryFiles() {
    constexpr int Retries = 100;
    constexpr DWORD Pause = 50;  // ms: Retries * Pause is the five seconds
    if (TempFolder[0] == '\0') return;
    for (int attempt = 0;; ++attempt) {
        FileDelete(TempFileName);
        if (RemoveDirectoryA(TempFolder)) return;
        if (GetLastError() != ERROR_DIR_NOT_EMPTY || attempt == Retries ||
            !OnlyTheInstallerIsLeft())
            return;
        Sleep(Pause);
    }
}

// Restores BASE.BIN of the current directory into a new temporary file and builds the command
// line. False with the restore's result in LastError; no temporary file is left then.
bool PrepareInstaller() {
    char name[BufferSize];
    if (!OwnModuleFileName(name, BufferSize)) {
        LastError = PathNotFound;
        return false;
    }
    ExtractBaseName(BaseName, name);
    char packed[BaseNameSize + 4];
    std::strcpy(packed, BaseName);
    std::strcat(packed, ".BIN");

    // The installer's file is made empty here, new, in the new folder: nothing that another
    // program put there can be written through. Without it the restore reports that it can't
    // create the file.
    if (MakePrivateFolder()) {
        HANDLE file = CreateFileA(TempFileName, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }

    LastError = UnpackFile(packed, TempFileName);
    if (LastError != 0) {
        RemoveTemporaryFiles();  // the launcher made them, whatever the restore left
        return false;
    }
    // The buffer has room for the longest name and argument.
    Join(CommandLine, sizeof CommandLine, {"\"", TempFileName, "\" ", BaseName});
    return true;
}

// A start that failed, as the code below 32 that the platform's program start gave.
int StartFailure(DWORD error) {
    if (error == ERROR_BAD_EXE_FORMAT || error == ERROR_EXE_MACHINE_TYPE_MISMATCH)
        return InvalidFormat;
    return (error > 0 && error < 32) ? static_cast<int>(error) : 0;
}

// An installer that asks for administrator rights starts only through the shell, which asks
// the user. The restored file's name ends in .tmp, so it is named a program by its class.
// The installer's process, or nullptr when the shell gave none; false when it did not start
// (the user said no to the prompt, or it failed) with the reason in GetLastError().
bool StartElevated(int show, HANDLE* process) {
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CLASSNAME | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = "runas";
    info.lpFile = TempFileName;
    info.lpParameters = BaseName;
    info.lpDirectory = DirectoryBuffer;
    info.lpClass = "exefile";
    info.nShow = show;
    if (!Launch.ShellExecuteEx(&info)) return false;
    *process = info.hProcess;
    return true;
}

// Starts the installer: true with its process (or nullptr when only the shell knows it), or
// false with the start's failure code below 32.
bool StartInstaller(char* commandLine, int show, HANDLE* process, int* failure) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION started;
    if (Launch.CreateProcess(TempFileName, commandLine, nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &started)) {
        CloseHandle(started.hThread);
        *process = started.hProcess;
        return true;
    }
    DWORD error = GetLastError();
    if (error == ElevationRequired) {
        if (StartElevated(show, process)) return true;
        error = GetLastError();
    }
    *failure = StartFailure(error);
    return false;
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
        char image[TempNameSize];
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
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before anyone can post
    HANDLE process = nullptr;
    int failure = 0;
    if (!StartInstaller(commandLine, show, &process, &failure)) return failure;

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
    // The launcher usually runs from a download folder: a DLL of a system name planted there
    // must never be loaded, now or by the shell later.
    KeepDllsToTheSystem();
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
    if (RunAndWait(CommandLine, SW_SHOWNORMAL) != -1) RemoveTemporaryFiles();
    return 0;
}
