// The host over Win32.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/file_host/file_host.h"
#include "platform/system/dos_errors.h"
#include "platform/system/win32_error.h"
#include "platform/system/win32_path.h"

namespace {

HANDLE AsHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }
FileHandle AsFileHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

// A missing folder reads as a missing file from CreateFile.
ErrorCode CreateError(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND ? PathNotFound : DosErrorFromWin32(code);
}

// Sets or clears the file's pending deletion: the system deletes a marked file when its last
// handle closes, however the process ends. Unlike FILE_FLAG_DELETE_ON_CLOSE, which Windows
// before 10 can't undo, the mark clears again. The handle stays writable meanwhile.
// SetFileInformationByHandle needs Windows Vista.
bool MarkForDeletion(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition = {static_cast<BOOLEAN>(remove ? TRUE : FALSE)};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

}  // namespace

// constexpr: see the invariant of Console.
constexpr ConsoleServices HostConsole = {GetConsoleMode, WriteConsoleW};
ConsoleServices Console = HostConsole;

namespace {

bool QueryJobCpuRate(unsigned long* controlFlags, unsigned long* cpuRate) {
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate = {};
    if (!QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate, sizeof rate,
                                   nullptr))
        return false;
    *controlFlags = rate.ControlFlags;
    *cpuRate = rate.CpuRate;
    return true;
}

}  // namespace

JobServices Jobs = {QueryJobCpuRate};

bool IsTerminal(StdStream stream) {
    int fd = stream == StdStream::Input ? 0 : stream == StdStream::Output ? 1 : 2;
    return _isatty(fd) != 0;
}

void UseBinaryStdio() {
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
}

bool WriteText(StdStream stream, const std::string& text) {
    std::FILE* file = stream == StdStream::Output ? stdout : stderr;
    HANDLE handle =
        GetStdHandle(stream == StdStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!Console.GetMode(handle, &mode))
        return std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // A console shows bytes in its own code page (the OEM one, 437 or 850 in the West), not
    // in the program's UTF-8: it is given the characters themselves.
    std::fflush(file);
    int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return text.empty();
    std::vector<wchar_t> wide(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    DWORD written = 0;
    return Console.Write(handle, wide.data(), static_cast<DWORD>(length), &written, nullptr) &&
           written == static_cast<DWORD>(length);
}

std::string HostErrorReason(ErrorCode code) {
    const DWORD error = static_cast<DWORD>(LastSystemError);
    if (error == 0 || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_ACCESS_DENIED || error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
        return "";
    const ErrorCode mapped = DosErrorFromWin32(error);
    // A read or write error stands for a failure DOS has no number for.
    const bool transfer = (mapped == GeneralFailure || mapped > LastDosCode) &&
                          (code == ReadFault || code == WriteFault);
    if (mapped != code && !transfer) return "";
    char text[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    return ReasonOf(std::string(text, length));
}

unsigned CoreCount() {
    DWORD_PTR process = 0, system = 0;
    unsigned count = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        for (; process != 0; process &= process - 1) ++count;
    if (count == 0) count = std::thread::hardware_concurrency();
    if (count == 0) count = 1;
    // A job's hard cap on its CPU rate, in hundredths of a percent of all the system's cores.
    unsigned long flags = 0, rate = 0;
    if (Jobs.QueryCpuRate(&flags, &rate) && (flags & JOB_OBJECT_CPU_RATE_CONTROL_ENABLE) &&
        (flags & JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP)) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        count =
            CoresOfQuota(static_cast<long long>(rate) * info.dwNumberOfProcessors, 10000, count);
    }
    return count;
}

// Windows tells no count of runnable threads that is cheap to read.
unsigned BusyCores() { return 0; }

FileFacts FactsOfHandle(FileHandle handle) {
    FileFacts facts;
    HANDLE file = AsHandle(handle);
    switch (GetFileType(file)) {
        case FILE_TYPE_DISK: {
            BY_HANDLE_FILE_INFORMATION info;
            if (GetFileInformationByHandle(file, &info)) {
                facts.Kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                                 ? FileKind::Directory
                                 : FileKind::Regular;
                facts.Identity.Volume = info.dwVolumeSerialNumber;
                facts.Identity.Index =
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
                return facts;
            }
            // Wine answers only this for the standard handles it makes of a Unix shell's
            // redirections, and without their volume (0: unknown).
            FILE_ID_INFO id;
            FILE_BASIC_INFO basic;
            if (!GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id)) return facts;
            bool directory =
                GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
                (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
            facts.Kind = directory ? FileKind::Directory : FileKind::Regular;
            facts.Identity.Volume = id.VolumeSerialNumber;
            std::memcpy(&facts.Identity.Index, id.FileId.Identifier, sizeof facts.Identity.Index);
            return facts;
        }
        case FILE_TYPE_CHAR:
            facts.Kind = FileKind::Device;
            return facts;
        case FILE_TYPE_PIPE:
            facts.Kind = FileKind::Pipe;
            return facts;
        default:
            return facts;
    }
}

namespace {

// Opens a path with no access rights asked for: enough to read what the file is, also of one
// held open, and what it leads to; a folder opens too.
HANDLE OpenToQuery(const std::string& path) {
    return CreateFileW(WidePath(path.c_str()).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

FileFacts FactsOfPath(const std::string& path) {
    if (IsWindowsDeviceName(NameOf(path))) {
        FileFacts facts;
        facts.Kind = FileKind::Device;
        return facts;
    }
    HANDLE file = OpenToQuery(path);
    if (file == INVALID_HANDLE_VALUE) return {};
    FileFacts facts = FactsOfHandle(AsFileHandle(file));
    CloseHandle(file);
    return facts;
}

EntryPlace PlaceOf(const std::string& path) {
    EntryPlace place;
    if (IsWindowsDeviceName(NameOf(path))) return place;  // a device, in every folder
    // The full path settles "." and "..", forward slashes and a drive's own current folder.
    std::wstring wide = WidePath(path.c_str());
    DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return place;
    std::vector<wchar_t> full(length);
    length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (length == 0 || length >= full.size()) return place;
    std::string whole = NarrowPath(full.data());
    std::string name = NameOf(whole);
    // The folder drops trailing dots and spaces from a name: "a.inf. " is a.inf.
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    if (name.empty()) return place;
    HANDLE folder = OpenToQuery(DirectoryOf(whole));
    if (folder == INVALID_HANDLE_VALUE) return place;
    FileFacts facts = FactsOfHandle(AsFileHandle(folder));
    CloseHandle(folder);
    if (facts.Kind != FileKind::Directory) return place;
    place.Folder = facts.Identity;
    place.Name = name;
    place.Known = true;
    return place;
}

bool SameEntry(const EntryPlace& a, const EntryPlace& b) {
    if (!a.Known || !b.Known || a.Folder.Volume != b.Folder.Volume ||
        a.Folder.Index != b.Folder.Index)
        return false;
    // Case-blind as the file system is: by the system's own table of capitals, in which É and
    // é are one letter too.
    std::wstring first = WidePath(a.Name.c_str()), second = WidePath(b.Name.c_str());
    return CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                                static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

FileHandle OpenInput(const std::string& path, ErrorCode& error) {
    HANDLE file = CreateFileW(WidePath(path.c_str()).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        // A directory can't be opened as a file: Win32 says access denied, as DOS did.
        error = DosErrorFromWin32(code);
        return BadHandle;
    }
    return AsFileHandle(file);
}

void CloseHandleQuietly(FileHandle handle) { CloseHandle(AsHandle(handle)); }

bool Rewind(FileHandle handle) {
    LARGE_INTEGER start = {};
    return SetFilePointerEx(AsHandle(handle), start, nullptr, FILE_BEGIN) != 0;
}

bool PlanOutput(const std::string& path, OutputPlan& plan, ErrorCode& error) {
    plan = OutputPlan{};
    plan.Path = path;
    plan.Existing = FactsOfPath(path);
    DWORD attributes = GetFileAttributesW(WidePath(path.c_str()).c_str());
    plan.IsLink =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!plan.IsLink) return true;
    if (plan.Existing.Kind == FileKind::Missing) {
        error = PathNotFound;  // a link that leads nowhere
        return false;
    }
    if (plan.Existing.Kind != FileKind::Regular) return true;
    // A link to a file: the file is replaced, the link stays and leads to the new one.
    HANDLE file = OpenToQuery(path);
    std::vector<wchar_t> real(32768);
    DWORD length =
        file == INVALID_HANDLE_VALUE
            ? 0
            : GetFinalPathNameByHandleW(file, real.data(), static_cast<DWORD>(real.size()),
                                        FILE_NAME_NORMALIZED);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (length == 0 || length >= real.size()) {
        error = PathNotFound;
        return false;
    }
    plan.Path = NarrowPath(real.data());
    return true;
}

FileHandle OpenInPlace(const std::string& path, ErrorCode& error) {
    HANDLE file = CreateFileW(WidePath(path.c_str()).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = DosErrorFromWin32(GetLastError());
        return BadHandle;
    }
    return AsFileHandle(file);
}

unsigned DefaultMode() { return 0666; }

bool NewFile::Create(const std::string& path, ErrorCode& error) {
    Abandon();
    Target = path;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "%s.yalpack-%lu-%u", NameOf(path).substr(0, 32).c_str(),
                      GetCurrentProcessId(), attempt);
        std::string candidate = DirectoryOf(path) + name;
        // Its own name, made new, never shared, kept open to the end: it is renamed and, on
        // failure, deleted through this handle.
        HANDLE file = CreateFileW(WidePath(candidate.c_str()).c_str(), GENERIC_WRITE | DELETE, 0,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            // Invariant: marked for deletion from here until Commit renames it. A process
            // ended from outside (TerminateProcess: a console window closed, a task ended, a
            // CI job cancelled) runs nothing of its own, and the system's closing of its
            // handles is what removes the file then.
            if (!MarkForDeletion(file, true)) {
                error = DosErrorFromWin32(GetLastError());
                CloseHandle(file);
                DeleteFileW(WidePath(candidate.c_str()).c_str());
                return false;
            }
            Fd = AsFileHandle(file);
            Temporary = candidate;
            return true;
        }
        DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            error = CreateError(code);
            return false;
        }
    }
    error = AccessDenied;
    return false;
}

bool NewFile::Commit(unsigned, bool replace, bool& exists, ErrorCode& error) {
    exists = false;
    error = 0;
    HANDLE file = AsHandle(Fd);
    // The mark goes just before the rename, never after it: an end in between leaves the
    // unfinished file under its own name, whereas a marked file renamed first would take the
    // output with it, and with replace the file it replaced too.
    auto place = [&]() -> ErrorCode {
        if (!MarkForDeletion(file, false)) return DosErrorFromWin32(GetLastError());
        ErrorCode result = Dos.Place(Fd, Temporary.c_str(), Target.c_str(), replace);
        if (result != 0) MarkForDeletion(file, true);
        return result;
    };
    ErrorCode placed = place();
    // Windows refuses to replace a file that someone holds open: another job that has just put
    // its own file there and not yet closed it, a virus scanner, an indexer. Such holds last a
    // moment, so the move is tried again for about a second before it counts as refused; the
    // file is marked for deletion meanwhile.
    for (DWORD pause = 1;
         replace && pause <= 512 && (placed == AccessDenied || placed == SharingViolation) &&
         FactsOfPath(Target).Kind == FileKind::Regular;
         pause *= 2) {
        Sleep(pause);
        placed = place();
    }
    if (placed != 0) {
        exists = placed == FileAlreadyExists;
        if (!exists) error = placed;
        Abandon();  // marks it again
        return false;
    }
    Temporary.clear();
    Fd = BadHandle;
    if (!CloseHandle(file)) {
        error = DosErrorFromWin32(GetLastError());
        return false;
    }
    return true;
}

void NewFile::Abandon() {
    if (Fd == BadHandle) return;
    HANDLE file = AsHandle(Fd);
    if (!MarkForDeletion(file, true)) {
        CloseHandle(file);
        DeleteFileW(WidePath(Temporary.c_str())
                        .c_str());  // where the system can't delete through the handle
    } else {
        CloseHandle(file);
    }
    Fd = BadHandle;
    Temporary.clear();
}

// Nothing to install: every unfinished file is marked for deletion from its creation, so Ctrl-C,
// whose default handling ends the program, removes it as any other end does. A handler that
// marked the files would be worse than none: one that ran between Commit's clearing of the mark
// and its rename would set it again, and the output would go at the end of the program.
void CleanUpOnSignals() {}
