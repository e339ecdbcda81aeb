// yalpack: packs, restores, lists and checks files of the YALLZSS1 format.
//
//   yalpack pack [-f] [-c] SRC [DST]    yalpack pack -m FILE...
//   yalpack unpack [-f] [-c] SRC [DST]  yalpack unpack -m FILE...
//   yalpack info [--json] FILE...       yalpack test FILE...
//
// Exit status 0 on success, 1 when a job failed (the others still run), 2 for a usage error.
// A failure is reported on stderr as "yalpack: PATH: TEXT". Output goes to a temporary file
// beside its destination and takes the destination's name only when it is complete, so a
// failed job leaves nothing behind and no existing file is lost; without -f an existing file
// is never replaced.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codec.h"
#include "file_host.h"
#include "fileutil.h"

#ifndef YAL_VERSION
#define YAL_VERSION "0"
#endif

namespace {

constexpr unsigned MessageLength = 80;

const char* const UsageText =
    "usage: yalpack pack [-fcqv] [--name NAME] SRC [DST]\n"
    "       yalpack pack -m [-fqv] FILE...\n"
    "       yalpack unpack [-fcqv] SRC [DST]\n"
    "       yalpack unpack -m [-fqv] FILE...\n"
    "       yalpack info [--json] FILE...\n"
    "       yalpack test [-qv] FILE...\n";

const char* const HelpText =
    "Packs files into the YALLZSS1 format and restores them.\n"
    "\n"
    "Commands:\n"
    "  pack SRC [DST]     pack SRC into DST; without DST, into a file beside SRC named by the\n"
    "                     first 8 characters of its base name and .inf (README.TXT: readme.inf)\n"
    "  unpack SRC [DST]   restore SRC into DST; without DST, beside SRC under the name stored\n"
    "                     in its header (only a plain file name is taken)\n"
    "  info FILE...       the stored name, packed and restored sizes and ratio of each file\n"
    "  test FILE...       check that each is a packed file whose body ends on a whole item\n"
    "\n"
    "Options:\n"
    "  -c, --stdout       write to standard output (as DST '-' does); SRC '-' reads standard "
    "input\n"
    "  -m, --multiple     every operand is a source, each packed or restored beside itself\n"
    "  -f, --force        replace existing output; pack to a terminal\n"
    "  -q, --quiet        no progress and no notes, only errors\n"
    "  -v, --verbose      say what was done with each file\n"
    "      --name NAME    the name stored in the header when packing standard input\n"
    "      --json         info as JSON\n"
    "  -h, --help         this text\n"
    "      --version      the version\n"
    "\n"
    "Exit status: 0 success, 1 a job failed, 2 usage error.\n";

struct Options {
    bool Force = false, Quiet = false, Verbose = false, ToStdout = false, Multiple = false,
         Json = false;
    const char* Name = nullptr;  // header name for standard input
};

Options Opt;

// Files known by their identity, so that a file is found under any of its names with one
// lookup: checking each job against every operand by name would cost a lookup of every operand
// for every job.
class FileTable {
public:
    void Add(const FileFacts& facts) {
        if (facts.Kind == FileKind::Regular || facts.Kind == FileKind::BlockDevice)
            ByIndex.emplace(facts.Identity.Index, facts);
    }
    bool Holds(const FileFacts& facts) const {
        auto range = ByIndex.equal_range(facts.Identity.Index);
        for (auto it = range.first; it != range.second; ++it)
            if (SameData(it->second, facts)) return true;
        return false;
    }

private:
    std::multimap<std::uint64_t, FileFacts> ByIndex;
};

// With -m: the operands, and what this command has written so far, none of which a later job
// may overwrite.
FileTable Operands;
FileTable WrittenFiles;
std::set<std::string> WrittenPaths;

/* ---------------------------------------------------------------------------------------- */
/* Messages                                                                                  */
/* ---------------------------------------------------------------------------------------- */

std::string ErrorText(ErrorCode code) {
    char text[MessageLength + 1];
    return GetErrorText(text, MessageLength, code);
}

// A path or stored name as it can be shown on a terminal: control characters are escaped, so
// a hostile name can't move the cursor or retitle the window.
std::string Printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void Fail(const std::string& path, const std::string& text) {
    std::fprintf(stderr, "yalpack: %s: %s\n", Printable(path).c_str(), text.c_str());
}

const char* ShownPath(const std::string& path) {
    return path == "-" ? "(standard input)" : path.c_str();
}

/* ---------------------------------------------------------------------------------------- */
/* Progress: the file services, counted                                                      */
/* ---------------------------------------------------------------------------------------- */

struct Progress {
    std::uint64_t BytesIn = 0, BytesOut = 0;
    double Start = 0, LastShown = 0;
    bool Show = false, Shown = false;
    std::string Label;
} Job;

void ShowProgress(bool force) {
    double now = Now();
    if (!force && (now - Job.Start < 1.0 || now - Job.LastShown < 0.25)) return;
    Job.LastShown = now;
    double seconds = now - Job.Start;
    double mib = static_cast<double>(Job.BytesIn) / (1024.0 * 1024.0);
    std::fprintf(stderr, "\ryalpack: %s: %.1f MiB read, %.1f MiB/s   ",
                 Printable(Job.Label).c_str(), mib, seconds > 0 ? mib / seconds : 0.0);
    std::fflush(stderr);
    Job.Shown = true;
}

long CountingRead(FileHandle handle, void* buffer, unsigned count, ErrorCode* error) {
    long n = HostDos.Read(handle, buffer, count, error);
    if (n > 0) Job.BytesIn += static_cast<std::uint64_t>(n);
    if (Job.Show) ShowProgress(false);
    return n;
}

long CountingWrite(FileHandle handle, const void* buffer, unsigned count, ErrorCode* error) {
    long n = HostDos.Write(handle, buffer, count, error);
    if (n > 0) Job.BytesOut += static_cast<std::uint64_t>(n);
    return n;
}

void BeginJob(const std::string& label) {
    Job = Progress{};
    Job.Label = label;
    Job.Start = Job.LastShown = Now();
    Job.Show = !Opt.Quiet && IsTerminal(StdStream::Error);
}

void EndJob() {
    if (Job.Shown) std::fprintf(stderr, "\r%*s\r", static_cast<int>(Job.Label.size()) + 48, "");
    Job.Shown = false;
}

/* ---------------------------------------------------------------------------------------- */
/* Names                                                                                     */
/* ---------------------------------------------------------------------------------------- */

// Where pack puts SRC without a DST: beside it, named as the packer names its files.
std::string PackedNameBeside(const std::string& source) {
    char base[BaseNameSize];
    ExtractBaseName(base, source.c_str());
    if (base[0] == '\0') return "";
    std::string name = base;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return DirectoryOf(source) + name + ".inf";
}

// The stored name is untrusted: only a plain name of a file in the packed file's directory.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
#ifdef _WIN32
    if (IsWindowsDeviceName(name)) return false;                 // a device in every directory
    if (name.back() == '.' || name.back() == ' ') return false;  // Windows drops them: another name
#endif
    return true;
}

/* ---------------------------------------------------------------------------------------- */
/* pack and unpack                                                                           */
/* ---------------------------------------------------------------------------------------- */

// The codec's result does not say which side failed: a packed file it can't read, or a read
// fault, is the source's; anything else is the destination's.
bool IsSourceError(ErrorCode code) { return code == InvalidFormat || code == ReadFault; }

// The install launcher shipped as NAME.EXE reads the packed installer NAME.BIN, where NAME is
// its own name up to the first dot and at most 8 characters: INSTALLER.EXE looks for
// INSTALLE.BIN. A packed file meant for it, whose name the launcher would not derive, gets a
// note that names the file it will look for.
void NoteLauncherName(const std::string& destination) {
    std::string file = NameOf(destination);
    if (file.size() <= 4) return;
    std::string extension = file.substr(file.size() - 4), stem = file.substr(0, file.size() - 4);
    bool lower = extension == ".bin";
    for (char& c : extension) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (extension != ".BIN") return;
    if (lower) extension = ".bin";
    char base[BaseNameSize];
    ExtractBaseName(base, file.c_str());
    if (stem == base) return;
    std::fprintf(stderr, "yalpack: note: a launcher named %s%s looks for %s%s, not %s\n",
                 Printable(stem).c_str(), lower ? ".exe" : ".EXE", Printable(base).c_str(),
                 extension.c_str(), Printable(file).c_str());
}

bool AskToReplace(const std::string& path) {
    std::fprintf(stderr, "yalpack: %s already exists; overwrite (y/N)? ", Printable(path).c_str());
    std::fflush(stderr);
    char answer[16];
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
    return answer[0] == 'y' || answer[0] == 'Y';
}

// Closes a handle that the job opened when the job ends, however it ends.
class HandleCloser {
public:
    explicit HandleCloser(FileHandle handle = BadHandle) : Handle(handle) {}
    ~HandleCloser() {
        if (Handle != BadHandle) CloseHandleQuietly(Handle);
    }
    HandleCloser(const HandleCloser&) = delete;
    HandleCloser& operator=(const HandleCloser&) = delete;
    FileHandle Handle;
};

// Where the job writes: standard output, a device or pipe in place, or a new file that takes
// the destination's place when complete. Opened once; the job writes through this handle to
// the end.
struct JobOutput {
    bool ToStdout = false;
    OutputPlan Plan;
    NewFile File;
    HandleCloser InPlace;
    bool Replace = false;

    FileHandle Handle() const {
        if (ToStdout) return StdOutputHandle();
        return Plan.InPlace() ? InPlace.Handle : File.Handle();
    }
};

// Opens the output of a job, after every check that can fail without writing anything: the
// output is not the source (under any name, also standard input or output), not another job's
// file, and an existing file is replaced only with consent. False with the failure reported.
bool OpenOutput(bool pack, const std::string& source, const FileFacts& sourceFacts,
                const std::string& destination, JobOutput& output) {
    const std::string shownSource = ShownPath(source);
    output.Replace = Opt.Force;
    if (output.ToStdout) {
        if (SameData(sourceFacts, FactsOfHandle(StdOutputHandle()))) {
            Fail(shownSource, ErrorText(SameFileError));
            return false;
        }
        return true;
    }
    ErrorCode error = 0;
    OutputPlan& plan = output.Plan;
    if (!PlanOutput(destination, plan, error)) {
        Fail(destination, ErrorText(error));
        return false;
    }
    if (SameData(sourceFacts, plan.Existing)) {
        Fail(shownSource, ErrorText(SameFileError));
        return false;
    }
    if (plan.Existing.Kind == FileKind::Directory) {
        Fail(destination, ErrorText(AccessDenied));
        return false;
    }
    if (Operands.Holds(plan.Existing)) {
        Fail(destination,
             "is also a file to " + std::string(pack ? "pack" : "restore") + "; not overwritten");
        return false;
    }
    if (WrittenPaths.count(destination) != 0 || WrittenFiles.Holds(plan.Existing)) {
        Fail(destination, "was written by this command already; not overwritten");
        return false;
    }
    const FileKind kind = plan.Existing.Kind;
    if (!output.Replace && (kind == FileKind::Regular || kind == FileKind::BlockDevice)) {
        bool canAsk = source != "-" && IsTerminal(StdStream::Input) && IsTerminal(StdStream::Error);
        if (!canAsk || !AskToReplace(destination)) {
            Fail(destination, "already exists; not overwritten (use -f to replace it)");
            return false;
        }
        output.Replace = true;
    }
    if (plan.InPlace()) {
        // Through the destination's own name: a link to a device or a pipe is followed.
        output.InPlace.Handle = OpenInPlace(destination, error);
        if (output.InPlace.Handle == BadHandle) {
            Fail(destination, ErrorText(error));
            return false;
        }
        if (SameData(sourceFacts, FactsOfHandle(output.InPlace.Handle))) {
            Fail(shownSource, ErrorText(SameFileError));
            return false;
        }
        return true;
    }
    if (!output.File.Create(plan.Path, error)) {
        Fail(destination, ErrorText(error));
        return false;
    }
    return true;
}

// One pack or unpack; destination "" means the default name, "-" standard output.
bool RunJob(bool pack, const std::string& source, std::string destination) {
    const bool fromStdin = source == "-";
    const std::string shownSource = ShownPath(source);
    // The source first: a missing source is the failure, whatever stands at the destination.
    ErrorCode error = 0;
    HandleCloser opened(fromStdin ? BadHandle : OpenInput(source, error));
    const FileHandle in = fromStdin ? StdInputHandle() : opened.Handle;
    if (in == BadHandle) {
        Fail(source, ErrorText(error));
        return false;
    }
    const FileFacts sourceFacts = FactsOfHandle(in);

    if (Opt.ToStdout || (fromStdin && destination.empty())) destination = "-";
    if (destination.empty()) {
        if (pack) {
            destination = PackedNameBeside(source);
            if (destination.empty()) {
                Fail(source, "no base name to name the packed file after; give DST");
                return false;
            }
        } else {
            char stored[NameFieldSizeWithNul];
            ErrorCode result = ReadPackedName(in, stored);
            if (result == 0 && !Rewind(in)) result = ReadFault;
            if (result != 0) {
                Fail(source, ErrorText(result));
                return false;
            }
            if (!IsPlainFileName(stored)) {
                Fail(source, "the stored name \"" + Printable(stored) +
                                 "\" is not a plain file name; give DST");
                return false;
            }
            // "./" keeps a stored "-" a file name, not standard output.
            std::string dir = DirectoryOf(source);
            destination = (dir.empty() ? std::string(".") + DirSeparator : dir) + stored;
        }
    }
    JobOutput output;
    output.ToStdout = destination == "-";
    if (output.ToStdout && pack && !Opt.Force && IsTerminal(StdStream::Output)) {
        Fail("(standard output)", "is a terminal; packed data is not written there without -f");
        return false;
    }
    if (fromStdin && !pack && !Opt.Force && IsTerminal(StdStream::Input)) {
        Fail("(standard input)", "is a terminal; packed data is not read from there without -f");
        return false;
    }
    if (!OpenOutput(pack, source, sourceFacts, destination, output)) return false;
    const std::string shownDestination = output.ToStdout ? "(standard output)" : destination;

    BeginJob(shownSource);
    const char* headerName = Opt.Name != nullptr ? Opt.Name : (fromStdin ? "" : source.c_str());
    ErrorCode result =
        pack ? PackStream(in, output.Handle(), headerName) : UnpackStream(in, output.Handle());
    EndJob();
    if (result != 0) {
        output.File.Abandon();
        Fail(IsSourceError(result) ? shownSource : shownDestination, ErrorText(result));
        return false;
    }
    if (!output.ToStdout && !output.Plan.InPlace()) {
        // The source's permissions, so that a private file stays private; from standard input,
        // those of the file replaced, or a new file's.
        unsigned mode = !fromStdin                                       ? sourceFacts.Mode
                        : output.Plan.Existing.Kind == FileKind::Regular ? output.Plan.Existing.Mode
                                                                         : DefaultMode();
        bool exists = false;
        if (!output.File.Commit(mode, output.Replace, exists, error)) {
            Fail(destination, exists
                                  ? "appeared while packing; not overwritten (use -f to replace it)"
                                  : ErrorText(error));
            return false;
        }
    }
    if (!output.ToStdout) {
        WrittenPaths.insert(destination);
        WrittenFiles.Add(FactsOfPath(destination));
    }
    if (pack && !output.ToStdout && !Opt.Quiet) NoteLauncherName(destination);
    if (Opt.Verbose) {
        std::uint64_t bytesIn = Job.BytesIn, bytesOut = Job.BytesOut;
        std::uint64_t restored = pack ? bytesIn : bytesOut, packed = pack ? bytesOut : bytesIn;
        char text[160];
        if (restored == 0) {
            std::snprintf(text, sizeof text, "%llu -> %llu bytes (empty)",
                          static_cast<unsigned long long>(bytesIn),
                          static_cast<unsigned long long>(bytesOut));
        } else {
            std::snprintf(text, sizeof text, "%llu -> %llu bytes (packed: %.1f%% of restored)",
                          static_cast<unsigned long long>(bytesIn),
                          static_cast<unsigned long long>(bytesOut),
                          100.0 * static_cast<double>(packed) / static_cast<double>(restored));
        }
        std::fprintf(stderr, "yalpack: %s -> %s: %s\n", Printable(shownSource).c_str(),
                     Printable(shownDestination).c_str(), text);
    }
    return true;
}

/* ---------------------------------------------------------------------------------------- */
/* info and test                                                                             */
/* ---------------------------------------------------------------------------------------- */

bool Scan(const std::string& path, PackedSummary& summary) {
    FileHandle in = FileOpen(path.c_str(), 0);
    if (in == BadHandle) {
        Fail(path, ErrorText(LastError));
        return false;
    }
    ErrorCode result = ScanPacked(in, summary);
    FileClose(in);
    if (result != 0) {
        Fail(path, ErrorText(result));
        return false;
    }
    return true;
}

// Whether text is well-formed UTF-8, which a JSON string must be.
bool IsUtf8(const std::string& text) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t extra = c < 0x80             ? 0
                            : (c & 0xE0) == 0xC0 ? 1
                            : (c & 0xF0) == 0xE0 ? 2
                            : (c & 0xF8) == 0xF0 ? 3
                                                 : 4;
        if (extra == 4 || i + extra >= n + (extra == 0 ? 1 : 0)) return extra == 0;
        for (; extra > 0; --extra)
            if ((static_cast<unsigned char>(text[++i]) & 0xC0) != 0x80) return false;
    }
    return true;
}

// A JSON string. A stored name is bytes of no known character set, and a path may not be
// UTF-8: their bytes above 127 are then taken as Latin-1, so the output is always valid.
std::string JsonString(const std::string& text) {
    const bool latin1 = !IsUtf8(text);
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F || (latin1 && c >= 0x80)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

int Info(const std::vector<std::string>& files) {
    bool ok = true;
    bool first = true;
    if (Opt.Json)
        std::printf("[");
    else
        std::printf("%-14s %14s %14s %7s %-6s %s\n", "name", "packed", "restored", "ratio", "whole",
                    "file");
    for (const std::string& file : files) {
        PackedSummary summary;
        if (!Scan(file, summary)) {
            ok = false;
            continue;
        }
        double ratio = summary.RestoredSize ? static_cast<double>(summary.PackedSize) /
                                                  static_cast<double>(summary.RestoredSize)
                                            : 0.0;
        if (Opt.Json) {
            std::printf("%s\n  {\"file\": %s, \"name\": %s, \"packed\": %llu, \"restored\": %llu, ",
                        first ? "" : ",", JsonString(file).c_str(),
                        JsonString(summary.Name).c_str(),
                        static_cast<unsigned long long>(summary.PackedSize),
                        static_cast<unsigned long long>(summary.RestoredSize));
            if (summary.RestoredSize)
                std::printf("\"ratio\": %.4f, ", ratio);
            else
                std::printf("\"ratio\": null, ");
            std::printf("\"complete\": %s}", summary.CutInReference ? "false" : "true");
        } else {
            char ratioText[16] = "-";
            if (summary.RestoredSize)
                std::snprintf(ratioText, sizeof ratioText, "%.1f%%", 100.0 * ratio);
            std::printf("%-14s %14llu %14llu %7s %-6s %s\n", Printable(summary.Name).c_str(),
                        static_cast<unsigned long long>(summary.PackedSize),
                        static_cast<unsigned long long>(summary.RestoredSize), ratioText,
                        summary.CutInReference ? "no" : "yes", Printable(file).c_str());
        }
        first = false;
    }
    if (Opt.Json) std::printf("%s]\n", first ? "" : "\n");
    return ok ? 0 : 1;
}

int Test(const std::vector<std::string>& files) {
    bool ok = true;
    for (const std::string& file : files) {
        PackedSummary summary;
        if (!Scan(file, summary)) {
            ok = false;
        } else if (summary.CutInReference) {
            Fail(file, "cut short: the body ends inside a reference");
            ok = false;
        } else if (!Opt.Quiet) {
            std::fprintf(
                stderr, "yalpack: %s: OK (valid header, body ends on a whole item, %llu bytes)\n",
                Printable(file).c_str(), static_cast<unsigned long long>(summary.RestoredSize));
        }
    }
    return ok ? 0 : 1;
}

/* ---------------------------------------------------------------------------------------- */
/* The command line                                                                          */
/* ---------------------------------------------------------------------------------------- */

// What went to standard output must have arrived there: a full disk, a closed output or a
// failed close is a failure of the command, not a success with a truncated result.
int Finish(int status) {
    bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    written = std::fclose(stdout) == 0 && written;
    if (!written) {
        Fail("(standard output)", ErrorText(WriteFault));
        return 1;
    }
    return status;
}

int UsageError(const std::string& why) {
    if (!why.empty()) std::fprintf(stderr, "yalpack: %s\n", why.c_str());
    std::fputs(UsageText, stderr);
    return 2;
}

int Main(int argc, char** argv) {
    std::string command;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            if (command.empty())
                command = arg;
            else
                operands.push_back(arg);
            continue;
        }
        if (arg == "--")
            optionsEnded = true;
        else if (arg == "--help")
            command = "--help";
        else if (arg == "--version")
            command = "--version";
        else if (arg == "--force")
            Opt.Force = true;
        else if (arg == "--quiet")
            Opt.Quiet = true;
        else if (arg == "--verbose")
            Opt.Verbose = true;
        else if (arg == "--stdout")
            Opt.ToStdout = true;
        else if (arg == "--multiple")
            Opt.Multiple = true;
        else if (arg == "--json")
            Opt.Json = true;
        else if (arg == "--name" || arg.compare(0, 7, "--name=") == 0) {
            if (arg == "--name") {
                if (++i == argc) return UsageError("--name needs a NAME");
                Opt.Name = argv[i];
            } else {
                Opt.Name = argv[i] + 7;
            }
        } else if (arg[1] == '-') {
            return UsageError("unknown option " + arg);
        } else {
            for (std::size_t k = 1; k < arg.size(); ++k) {
                switch (arg[k]) {
                    case 'f':
                        Opt.Force = true;
                        break;
                    case 'q':
                        Opt.Quiet = true;
                        break;
                    case 'v':
                        Opt.Verbose = true;
                        break;
                    case 'c':
                        Opt.ToStdout = true;
                        break;
                    case 'm':
                        Opt.Multiple = true;
                        break;
                    case 'h':
                        command = "--help";
                        break;
                    default:
                        return UsageError(std::string("unknown option -") + arg[k]);
                }
            }
        }
    }
    if (Opt.Quiet) Opt.Verbose = false;
    if (command == "--help") {
        std::fputs(UsageText, stdout);
        std::fputs("\n", stdout);
        std::fputs(HelpText, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("yalpack %s\n", YAL_VERSION);
        return 0;
    }
    if (command.empty()) return UsageError("");

    Dos.Read = CountingRead;
    Dos.Write = CountingWrite;
    CleanUpOnSignals();
    if (command == "info" || command == "test") {
        if (operands.empty()) return UsageError(command + " needs at least one FILE");
        for (const std::string& operand : operands)
            if (operand == "-") return UsageError(command + " reads files, not standard input");
        return command == "info" ? Info(operands) : Test(operands);
    }
    if (command != "pack" && command != "unpack")
        return UsageError("unknown command " + Printable(command));
    bool pack = command == "pack";
    if (!pack && Opt.Name != nullptr) return UsageError("--name is for pack");
    if (Opt.Multiple) {
        if (operands.empty()) return UsageError(command + " -m needs at least one FILE");
        if (Opt.ToStdout)
            return UsageError("-m and -c don't go together: each file has its own output");
        for (const std::string& operand : operands)
            if (operand == "-") return UsageError("-m takes files, not standard input");
        // A file named twice, under one name or two, is done once.
        std::vector<std::string> jobs;
        std::set<std::string> names;
        for (const std::string& operand : operands) {
            FileFacts facts = FactsOfPath(operand);
            if (!names.insert(operand).second || Operands.Holds(facts)) continue;
            Operands.Add(facts);
            jobs.push_back(operand);
        }
        bool ok = true;
        for (const std::string& job : jobs) ok = RunJob(pack, job, "") && ok;
        return ok ? 0 : 1;
    }
    for (const std::string& operand : operands)
        if (operand.empty()) return UsageError("an empty name is no file");
    if (operands.empty() || operands.size() > 2)
        return UsageError(command + " takes SRC and at most one DST (use -m for several files)");
    if (Opt.ToStdout && operands.size() == 2) return UsageError("-c and DST don't go together");
    if (Opt.Name != nullptr && operands[0] != "-")
        return UsageError("--name is for standard input");
    return RunJob(pack, operands[0], operands.size() == 2 ? operands[1] : "") ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    UseBinaryStdio();
    return Finish(Main(argc, argv));
}
