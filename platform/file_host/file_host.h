// What yalpack needs of the host beyond the DOS-style file services: terminals, what a path
// or handle is, the output file of a job, and the clean-up after a signal.
//
// A job opens its input once and its output once and works on those two handles to the end:
// nothing is looked up again by name between the checks and the writing, so nothing that
// changes a name meanwhile (a link put in place of a temporary file, say) can redirect it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/dos_services.h"

enum class StdStream { Input, Output, Error };

bool IsTerminal(StdStream stream);
void UseBinaryStdio();  // no line-end translation on standard input and output

// Writes text (UTF-8, or the bytes of a name as they are) to standard output or error. False
// when it could not be written; standard output's errors also stay for its final check. On
// Windows a console is given the text as characters (WriteConsoleW), whatever its code page.
bool WriteText(StdStream stream, const std::string& text);

#ifdef _WIN32
// How the Windows host finds and writes a console, through a table that a test build
// replaces with a console of its own (Wine's consoles show no code page of their own).
struct ConsoleServices {
    int(__stdcall* GetMode)(void* handle, unsigned long* mode);
    int(__stdcall* Write)(void* handle, const void* text, unsigned long length,
                          unsigned long* written, void* reserved);
};

// The calls in use. Starts as the host's; a test build may replace entries before main.
// Invariant: constant-initialized, so a test's static initializer always finds it set.
extern ConsoleServices Console;

// The host's own calls (GetConsoleMode, WriteConsoleW), for a test build that wraps them.
extern const ConsoleServices HostConsole;

// How the Windows host reads the CPU rate limit of the job the process runs in (a CI runner's,
// a container's): false when none can be read. A table, so that a test can give the answers
// of a limited job, which Wine never has.
struct JobServices {
    bool (*QueryCpuRate)(unsigned long* controlFlags, unsigned long* cpuRate);
};
// Invariant: constant-initialized, as Console is.
extern JobServices Jobs;
#endif

// What the system said about the last failure on this thread, when code is the DOS number it
// became and the system's words say more than the code's text (a full disk, a name too long);
// "" otherwise.
std::string HostErrorReason(ErrorCode code);

// The processors this program may use: those its affinity allows, fewer where a CPU quota
// holds it to less (a container limited to 2 CPUs: 2; on Windows a job's hard CPU rate).
unsigned CoreCount();

// How many of the cores other work keeps busy now (the system's runnable threads besides the
// caller), for a default that leaves them be: threads beyond the free cores only take turns
// with that work and wait for each other. 0 where the system does not tell, and under a CPU
// quota, which the machine's other work does not share.
unsigned BusyCores();

// The cores that a CPU quota allows: a cgroup's cpu.max ("max 100000", "150000 100000"), or
// its quota and period in microseconds, rounded up; cores where there is no quota or it can't
// be read. Never more than cores, never 0.
unsigned CoresOfCpuMax(const std::string& cpuMax, unsigned cores);
unsigned CoresOfQuota(long long quota, long long period, unsigned cores);
// The runnable threads of a /proc/loadavg line ("0.50 0.40 0.30 3/250 1234": 3) less the
// caller's own, at most cores - 1; 0 where the line can't be read.
unsigned BusyOfLoadLine(const std::string& line, unsigned cores);

/* ---------------------------------------------------------------------------------------- */
/* What a path or a handle is                                                                */
/* ---------------------------------------------------------------------------------------- */

enum class FileKind {
    Missing,      // nothing there
    Regular,      // a file
    Directory,    //
    Device,       // a character device: /dev/null, a terminal; NUL, CON on Windows
    Pipe,         // a pipe or a FIFO
    BlockDevice,  // a disk
    Socket,       // a socket, which a name can't open
};

struct FileFacts {
    FileKind Kind = FileKind::Missing;
    FileIdentity Identity{};  // for a Regular file or a BlockDevice
    unsigned Mode = 0;        // permission bits (POSIX), for a Regular file
};

// What path reaches, links followed. Missing also for a path whose folder is missing.
FileFacts FactsOfPath(const std::string& path);
FileFacts FactsOfHandle(FileHandle handle);

// True when both are one file or one disk under any names: writing the one destroys the other.
bool SameData(const FileFacts& a, const FileFacts& b);

// The entry a path names in its folder, also before the file exists: the folder (by identity)
// and the last name, after the links of that name are followed to the entry they end at. Two
// paths that the system takes for one entry, however they are spelt ("./a", "dir/../a", a link;
// on Windows also another case, trailing dots and spaces), have the same place.
struct EntryPlace {
    bool Known = false;  // false where the folder can't be reached: no file can come to be there
    FileIdentity Folder{};
    std::string Name;
};
EntryPlace PlaceOf(const std::string& path);
// Compares names as the folder does: byte for byte on POSIX, case-blind on Windows.
bool SameEntry(const EntryPlace& a, const EntryPlace& b);

/* ---------------------------------------------------------------------------------------- */
/* Input                                                                                     */
/* ---------------------------------------------------------------------------------------- */

// Opens a file for reading, or BadHandle with the DOS error (5 for a directory).
FileHandle OpenInput(const std::string& path, ErrorCode& error);
void CloseHandleQuietly(FileHandle handle);
// Back to the start of a file that was read from (to read a packed file's header first).
bool Rewind(FileHandle handle);

/* ---------------------------------------------------------------------------------------- */
/* Output                                                                                    */
/* ---------------------------------------------------------------------------------------- */

// Where the bytes for an output path go.
struct OutputPlan {
    std::string Path;     // the path, or the file its links lead to: what a new file replaces
    FileFacts Existing;   // what is there now
    bool IsLink = false;  // the path itself is a link (it stays one)
    // A device or a pipe: opened and written where it is. Anything else is written to a new
    // file that takes Path's place only when complete.
    bool InPlace() const {
        return Existing.Kind == FileKind::Device || Existing.Kind == FileKind::Pipe ||
               Existing.Kind == FileKind::BlockDevice;
    }
};

// Plans the output path. False with the DOS error when it can't be (3 for links that go round
// in a loop or lead into a missing folder).
bool PlanOutput(const std::string& path, OutputPlan& plan, ErrorCode& error);

// Opens a device or pipe for writing where it is. A FIFO without a reader blocks until one
// comes, as it does for any writer. BadHandle with the DOS error.
FileHandle OpenInPlace(const std::string& path, ErrorCode& error);

#ifndef _WIN32
// Whether a new file starts without a name where the system allows (O_TMPFILE). True in the
// shipped program; a test build sets it false before main to go through the named files that
// file systems without unnamed ones get.
extern bool UseUnnamedNewFiles;
#endif

// How many new files may be unfinished at once: on POSIX each has a place where the signal
// clean-up finds it.
constexpr int MaxNewFiles = 64;

// The new file of a job, made in the folder of the path it will take. It has no name that
// anyone else could open or replace until it is complete where the system allows (an unnamed
// file on Linux), else a fresh name of its own: on POSIX known to the signal clean-up before the
// file exists, on Windows marked for deletion by the system, at any end of the process, from
// its creation until Commit renames it. Only its owner may read it until Commit gives it its
// permissions. New files are made, committed and abandoned on one thread (signals are blocked on
// all others); they may be written on any.
class NewFile {
public:
    NewFile() = default;
    ~NewFile() { Abandon(); }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // False with the DOS error (3 for a missing folder, 5 for one not writable).
    bool Create(const std::string& path, ErrorCode& error);
    FileHandle Handle() const { return Fd; }

    // Gives the file its permissions and puts it at path. Without replace it never takes the
    // place of a file that is there (exists is set then). False with the DOS error; the file
    // is gone then.
    bool Commit(unsigned mode, bool replace, bool& exists, ErrorCode& error);

    // Removes the file (also when it is destroyed without a commit).
    void Abandon();

private:
    FileHandle Fd = BadHandle;
    std::string Target;     // the path it is made for
    std::string Temporary;  // its own name, while it has one
    int Slot = -1;          // where the signal clean-up finds it
};

// The permissions of a new file that replaces nothing: what the user's settings give.
unsigned DefaultMode();

// From the first call on, SIGINT, SIGTERM, SIGHUP, SIGPIPE (and on POSIX SIGXCPU, SIGXFSZ)
// remove the job's unfinished file and end the program as they would. On Windows the system
// removes it at any end of the program, Ctrl-C included, and this does nothing.
// A signal that was ignored when the program started stays ignored (under nohup, say).
void CleanUpOnSignals();

/* ---------------------------------------------------------------------------------------- */
/* Names                                                                                     */
/* ---------------------------------------------------------------------------------------- */

// The Windows device names, which name a device in every directory whatever the extension.
bool IsWindowsDeviceName(const std::string& name);

// The directory part of path with its separator ("" for a bare name), and the name after it.
std::string DirectoryOf(const std::string& path);
std::string NameOf(const std::string& path);

// The system's words for an error as they follow a message: its sentence without its end and
// without the capital of its first word (for the hosts' HostErrorReason).
std::string ReasonOf(std::string sentence);

// Seconds on a monotonic clock.
double Now();
