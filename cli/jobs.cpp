// The file jobs. Each job opens its source first and once and its output once, and works on
// those two handles to the end; a new file takes its destination's place only when complete.
//
// With several files the jobs are prepared one after another on the main thread, in the order
// of the operands (every check, a question to the user, the opening of both files), run on
// the runner's threads, and ended on the main thread again (the new file put in place or
// removed), so that every decision about names is taken on one thread and in the order a
// single thread would take it. A job whose destination an unfinished job may still take waits
// for that one to end first.
#include "jobs.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <set>

#include "codec.h"
#include "file_host.h"
#include "fileutil.h"
#include "job_runner.h"
#include "messages.h"
#include "names.h"
#include "options.h"
#include "threads.h"

namespace {

// A packed file the codec can't read, or a failed read, is the source's failure; anything
// else is the destination's.
bool IsSourceError(ErrorCode code, const StreamMeter& meter) {
    return code == InvalidFormat || meter.ReadFailed;
}

const char* ShownPath(const std::string& path) {
    return path == "-" ? "(standard input)" : path.c_str();
}

/* ---------------------------------------------------------------------------------------- */
/* Files known by their identity                                                             */
/* ---------------------------------------------------------------------------------------- */

// A file is found under any of its names with one lookup: checking each job against every
// operand by name would cost a lookup of every operand for every job.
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

// With -m: each job named so far, to find an operand that names a file and output again.
struct NamedJob {
    std::string Source;
    FileFacts SourceFacts;
    EntryPlace Output;
};
std::vector<NamedJob> NamedJobs;
std::set<std::string> NamedOperands;

/* ---------------------------------------------------------------------------------------- */
/* Progress                                                                                  */
/* ---------------------------------------------------------------------------------------- */

// The progress line of a lone job on a terminal.
struct Progress {
    std::string Label;
    double Start = 0, LastShown = 0;
    bool Shown = false;
};

void ShowProgress(StreamMeter& meter) {
    auto& progress = *static_cast<Progress*>(meter.Context);
    double now = Now();
    if (now - progress.Start < 1.0 || now - progress.LastShown < 0.25) return;
    progress.LastShown = now;
    double seconds = now - progress.Start;
    double mib = static_cast<double>(meter.BytesIn) / (1024.0 * 1024.0);
    WriteText(StdStream::Error,
              Format("\ryalpack: %s: %.1f MiB read, %.1f MiB/s   ",
                     Printable(progress.Label).c_str(), mib, seconds > 0 ? mib / seconds : 0.0));
    std::fflush(stderr);
    progress.Shown = true;
}

void ClearProgress(const Progress& progress) {
    if (progress.Shown)
        WriteText(StdStream::Error, "\r" + std::string(progress.Label.size() + 48, ' ') + "\r");
}

/* ---------------------------------------------------------------------------------------- */
/* A job                                                                                     */
/* ---------------------------------------------------------------------------------------- */

// Closes a handle that the job opened when the job ends, however it ends.
class HandleCloser {
public:
    HandleCloser() = default;
    ~HandleCloser() { Close(); }
    HandleCloser(const HandleCloser&) = delete;
    HandleCloser& operator=(const HandleCloser&) = delete;
    void Close() {
        if (Handle != BadHandle) CloseHandleQuietly(Handle);
        Handle = BadHandle;
    }
    FileHandle Handle = BadHandle;
};

struct Job {
    bool Pack = true;
    std::string Source, Destination;
    std::string ShownSource, ShownDestination;
    EntryPlace SourcePlace, OutputPlace;  // what a later job compares its own with

    // What the preparation opened.
    HandleCloser Input;
    FileHandle In = BadHandle;
    FileFacts SourceFacts;
    bool ToStdout = false;
    OutputPlan Plan;
    NewFile File;
    HandleCloser InPlace;
    bool Replace = false;
    std::string NameField;  // pack: the header's name

    // The work, on any thread.
    StreamMeter Meter;
    Progress Shown;
    ErrorCode Result = 0;
    std::string Reason;  // the system's words for a failure of the work

    bool Prepared = false;          // ready for the work
    bool Repeated = false;          // an operand named before for the same output: nothing to do
    JobRunner::Ticket Running = 0;  // once prepared: its work in the runner
    bool Ended = false;             // put in place or failed; its messages are final
    bool Ok = false;
    MessageSink Messages;

    FileHandle Out() const {
        if (ToStdout) return StdOutputHandle();
        return Plan.InPlace() ? InPlace.Handle : File.Handle();
    }
};

// The progress line of a job alone at work, on a terminal.
void ShowProgressOf(Job& job) {
    job.Shown.Label = ShownPath(job.Source);
    job.Shown.Start = job.Shown.LastShown = Now();
    job.Meter.OnRead = ShowProgress;
    job.Meter.Context = &job.Shown;
}

// Waits, from the preparation of a job, until the jobs started before it that stand in its way
// have ended, so that the job finds what it would find if each job ran alone in turn. The
// scheduler of several jobs sets it; a lone job has none.
struct Waits {
    // Until no unfinished job makes or replaces the entry at place or the file of facts; for
    // an output (not reading), also until none reads it.
    std::function<void(const EntryPlace& place, const FileFacts& facts, bool reading)> ForEntry;
    // Until every job started before has ended and said what it had to say.
    std::function<void()> ForAll;
};

// A file that is no plain file may keep its opener waiting (a FIFO until its other end is
// opened): the jobs before are in place first, as they would be on one thread.
bool MayBlock(const FileFacts& facts) {
    return facts.Kind == FileKind::Pipe || facts.Kind == FileKind::Device;
}

// With -m: an earlier job of the same file to the same output, or nullptr.
const NamedJob* NamedBefore(const Job& job) {
    for (const NamedJob& named : NamedJobs)
        if (SameData(named.SourceFacts, job.SourceFacts) &&
            SameEntry(named.Output, job.OutputPlace))
            return &named;
    return nullptr;
}

// The note of an operand that is done once already.
bool Repeated(Job& job, const Options& options, const std::string& before) {
    if (!options.Quiet)
        SayError("yalpack: note: " + Printable(job.ShownSource) +
                 (before == job.Source ? ": named twice"
                                       : ": the same file and output as " + Printable(before)) +
                 "; done once\n");
    job.Repeated = true;
    return false;
}

bool AskToReplace(const std::string& path) {
    WriteText(StdStream::Error,
              "yalpack: " + Printable(path) + " already exists; overwrite (y/N)? ");
    std::fflush(stderr);
    char answer[16];
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
    return answer[0] == 'y' || answer[0] == 'Y';
}

// Opens the output of a job, after every check that can fail without writing anything: the
// output is not the source (under any name, also standard input or output), not another job's
// file, and an existing file is replaced only with consent. False with the failure said.
bool OpenOutput(Job& job, const Options& options, const Waits& waits) {
    job.Replace = options.Force;
    if (job.ToStdout) {
        if (SameData(job.SourceFacts, FactsOfHandle(StdOutputHandle()))) {
            Fail(job.ShownSource, ErrorText(SameFileError));
            return false;
        }
        return true;
    }
    const std::string& destination = job.Destination;
    ErrorCode error = 0;
    OutputPlan& plan = job.Plan;
    // Planned only once no job before may still make, replace or read the output.
    if (waits.ForEntry) waits.ForEntry(job.OutputPlace, FactsOfPath(destination), false);
    if (!PlanOutput(destination, plan, error)) {
        Fail(destination, HostErrorText(error));
        return false;
    }
    if (SameData(job.SourceFacts, plan.Existing)) {
        Fail(job.ShownSource, ErrorText(SameFileError));
        return false;
    }
    if (plan.Existing.Kind == FileKind::Directory) {
        Fail(destination, ErrorText(AccessDenied));
        return false;
    }
    if (plan.Existing.Kind == FileKind::Socket) {
        Fail(destination, "is a socket, which yalpack does not write to");
        return false;
    }
    if (Operands.Holds(plan.Existing)) {
        Fail(destination, "is also a file to " + std::string(job.Pack ? "pack" : "restore") +
                              "; not overwritten");
        return false;
    }
    if (WrittenPaths.count(destination) != 0 || WrittenPaths.count(plan.Path) != 0 ||
        WrittenFiles.Holds(plan.Existing)) {
        Fail(destination, "was written by this command already; not overwritten");
        return false;
    }
    // A link that leads nowhere is an existing name too: writing through it would make a file
    // wherever its owner chose.
    const FileKind kind = plan.Existing.Kind;
    const bool dangling = plan.IsLink && kind == FileKind::Missing;
    if (!job.Replace && (kind == FileKind::Regular || kind == FileKind::BlockDevice || dangling)) {
        bool canAsk =
            job.Source != "-" && IsTerminal(StdStream::Input) && IsTerminal(StdStream::Error);
        if (canAsk && waits.ForAll) waits.ForAll();  // the question comes in its turn
        if (!canAsk || !AskToReplace(destination)) {
            Fail(destination, "already exists; not overwritten (use -f to replace it)");
            return false;
        }
        job.Replace = true;
    }
    if (plan.InPlace()) {
        if (MayBlock(plan.Existing) && waits.ForAll) waits.ForAll();
        // Through the destination's own name: a link to a device or a pipe is followed.
        job.InPlace.Handle = OpenInPlace(destination, error);
        if (job.InPlace.Handle == BadHandle) {
            Fail(destination, HostErrorText(error));
            return false;
        }
        if (SameData(job.SourceFacts, FactsOfHandle(job.InPlace.Handle))) {
            Fail(job.ShownSource, ErrorText(SameFileError));
            return false;
        }
        return true;
    }
    if (!job.File.Create(plan.Path, error)) {
        Fail(destination, HostErrorText(error));
        return false;
    }
    return true;
}

// Everything before the work: the source opened, the destination named and opened. False with
// the failure said.
bool Prepare(Job& job, const Options& options, const Waits& waits) {
    LastSystemError = 0;
    const bool fromStdin = job.Source == "-";
    job.ShownSource = ShownPath(job.Source);
    // The source first: a missing source is the failure, whatever stands at the destination.
    ErrorCode error = 0;
    if (!fromStdin && waits.ForEntry) {
        if (!NamedOperands.insert(job.Source).second) return Repeated(job, options, job.Source);
        // Opened once no job before may still make or replace it.
        job.SourcePlace = PlaceOf(job.Source);
        const FileFacts named = FactsOfPath(job.Source);
        waits.ForEntry(job.SourcePlace, named, true);
        if (MayBlock(named) && waits.ForAll) waits.ForAll();
    }
    if (!fromStdin) job.Input.Handle = OpenInput(job.Source, error);
    job.In = fromStdin ? StdInputHandle() : job.Input.Handle;
    if (job.In == BadHandle) {
        Fail(job.Source, HostErrorText(error));
        return false;
    }
    job.SourceFacts = FactsOfHandle(job.In);

    std::string& destination = job.Destination;
    if (options.ToStdout || (fromStdin && destination.empty())) destination = "-";
    if (destination.empty()) {
        if (job.Pack) {
            destination = PackedNameBeside(job.Source);
            if (destination.empty()) {
                Fail(job.Source, "no base name to name the packed file after; give DST");
                return false;
            }
        } else {
            char stored[NameFieldSizeWithNul];
            ErrorCode result = ReadPackedName(job.In, stored);
            if (result == 0 && !Rewind(job.In)) result = ReadFault;
            if (result != 0) {
                Fail(job.Source, ErrorText(result));
                return false;
            }
            std::string name = options.Names.ToLocal(stored);
            if (!IsPlainFileName(name)) {
                Fail(job.Source, "the stored name \"" + Printable(name) +
                                     "\" is not a plain file name; give DST");
                return false;
            }
            // "./" keeps a stored "-" a file name, not standard output.
            std::string dir = DirectoryOf(job.Source);
            destination = (dir.empty() ? std::string(".") + DirSeparator : dir) + name;
        }
    }
    if (job.Pack) {
        const char* named =
            options.Name != nullptr ? options.Name : (fromStdin ? "" : job.Source.c_str());
        job.NameField = NameFieldOf(named, options.Names);
    }
    job.ToStdout = destination == "-";
    job.ShownDestination = job.ToStdout ? "(standard output)" : destination;
    if (!job.ToStdout && waits.ForEntry) {
        job.OutputPlace = PlaceOf(destination);
        if (const NamedJob* before = NamedBefore(job))
            return Repeated(job, options, before->Source);
        NamedJobs.push_back({job.Source, job.SourceFacts, job.OutputPlace});
    }
    if (job.ToStdout && job.Pack && !options.Force && IsTerminal(StdStream::Output)) {
        Fail("(standard output)", "is a terminal; packed data is not written there without -f");
        return false;
    }
    if (fromStdin && !job.Pack && !options.Force && IsTerminal(StdStream::Input)) {
        Fail("(standard input)", "is a terminal; packed data is not read from there without -f");
        return false;
    }
    return OpenOutput(job, options, waits);
}

// The work of a prepared job; on any thread. Packing, on up to encoderThreads threads.
void Work(Job& job, unsigned encoderThreads) {
    LastSystemError = 0;
    job.Result = job.Pack ? PackStreamAs(job.In, job.Out(), job.NameField.c_str(), &job.Meter,
                                         encoderThreads)
                          : UnpackStream(job.In, job.Out(), &job.Meter);
    if (job.Result != 0) job.Reason = HostErrorReason(job.Result);
    ClearProgress(job.Shown);
}

// Puts the output of a job that has done its work in place, or removes it; on the main thread.
bool End(Job& job, const Options& options) {
    job.Input.Close();
    job.InPlace.Close();
    if (job.Result != 0) {
        job.File.Abandon();
        Fail(IsSourceError(job.Result, job.Meter) ? job.ShownSource : job.ShownDestination,
             ErrorText(job.Result, job.Reason));
        return false;
    }
    if (!job.ToStdout && !job.Plan.InPlace()) {
        // The source's permissions, so that a private file stays private; from standard input,
        // those of the file replaced, or a new file's.
        const bool fromStdin = job.Source == "-";
        unsigned mode = !fromStdin                                    ? job.SourceFacts.Mode
                        : job.Plan.Existing.Kind == FileKind::Regular ? job.Plan.Existing.Mode
                                                                      : DefaultMode();
        bool exists = false;
        ErrorCode error = 0;
        LastSystemError = 0;
        if (!job.File.Commit(mode, job.Replace, exists, error)) {
            Fail(job.Destination, exists ? std::string("appeared while ") +
                                               (job.Pack ? "packing" : "restoring") +
                                               "; not overwritten (use -f to replace it)"
                                         : HostErrorText(error));
            return false;
        }
    }
    if (!job.ToStdout) {
        WrittenPaths.insert(job.Destination);
        WrittenPaths.insert(job.Plan.Path);
        WrittenFiles.Add(FactsOfPath(job.Destination));
    }
    if (job.Pack && !job.ToStdout && !options.Quiet) {
        std::string note = LauncherNameNote(job.Destination);
        if (!note.empty()) SayError("yalpack: note: " + note + "\n");
    }
    if (options.Verbose) {
        std::uint64_t in = job.Meter.BytesIn, out = job.Meter.BytesOut;
        std::uint64_t restored = job.Pack ? in : out, packed = job.Pack ? out : in;
        std::string sizes =
            restored == 0
                ? Format("%llu -> %llu bytes (empty)", static_cast<unsigned long long>(in),
                         static_cast<unsigned long long>(out))
                : Format("%llu -> %llu bytes (packed: %.1f%% of restored)",
                         static_cast<unsigned long long>(in), static_cast<unsigned long long>(out),
                         100.0 * static_cast<double>(packed) / static_cast<double>(restored));
        SayError("yalpack: " + Printable(job.ShownSource) + " -> " +
                 Printable(job.ShownDestination) + ": " + sizes + "\n");
    }
    return true;
}

}  // namespace

bool RunOneJob(const Options& options, bool pack, const std::string& source,
               const std::string& destination) {
    Job job;
    job.Pack = pack;
    job.Source = source;
    job.Destination = destination;
    if (!Prepare(job, options, Waits{})) return false;
    if (!options.Quiet && IsTerminal(StdStream::Error)) ShowProgressOf(job);
    Work(job, options.Threads);
    return End(job, options);
}

bool RunJobs(const Options& options, bool pack, const std::vector<std::string>& operands) {
    // Each operand is a job of its own, also where two name one file, unless they name the
    // same output as well: that is done once, and the later one says so.
    const std::vector<std::string>& sources = operands;
    for (const std::string& operand : operands) Operands.Add(FactsOfPath(operand));

    // Jobs in the order of their operands, until their messages are out; each holds two
    // handles until it has ended, so only so many are under way at once. No more files at
    // once than new files can be made at once.
    const ThreadSplit split =
        SplitThreads(options.Threads, std::min<std::size_t>(sources.size(), MaxNewFiles));
    const std::size_t underWayAtMost = std::min<std::size_t>(2 * split.Files, MaxNewFiles);
    std::list<std::unique_ptr<Job>> jobs;
    std::size_t underWay = 0;
    bool ok = true;
    JobRunner runner(split.Files);

    // Ends the jobs whose work is done, and writes out the messages of the first ones.
    auto endJobs = [&] {
        for (auto& job : jobs) {
            if (job->Ended || !job->Prepared || !runner.HasEnded(job->Running)) continue;
            SayInto(&job->Messages);
            job->Ok = End(*job, options) && job->Ok;
            SayInto(nullptr);
            job->Ended = true;
            --underWay;
        }
        while (!jobs.empty() && jobs.front()->Ended) {
            ok = jobs.front()->Ok && ok;
            WriteOut(jobs.front()->Messages);
            jobs.pop_front();
        }
    };
    auto waitUntil = [&](const std::function<bool()>& clear) {
        while (!clear()) {
            SayInto(nullptr);
            runner.WaitForAny();
            endJobs();
        }
    };
    Job* preparing = nullptr;
    Waits waits;
    // An unfinished job stands in the way of an entry when it writes it (under any spelling
    // of its name, or as the file there now), or, for a job that would write it, reads it.
    waits.ForEntry = [&](const EntryPlace& place, const FileFacts& facts, bool reading) {
        waitUntil([&] {
            for (auto& job : jobs) {
                if (job.get() == preparing || job->Ended || !job->Prepared) continue;
                if (!job->ToStdout &&
                    (SameEntry(job->OutputPlace, place) || SameData(job->Plan.Existing, facts)))
                    return false;
                if (!reading &&
                    (SameEntry(job->SourcePlace, place) || SameData(job->SourceFacts, facts)))
                    return false;
            }
            return true;
        });
        SayInto(&preparing->Messages);
    };
    waits.ForAll = [&] {
        waitUntil([&] { return jobs.size() == 1; });  // the one being prepared
        WriteOut(preparing->Messages);
        SayInto(&preparing->Messages);
    };

    for (const std::string& source : sources) {
        waitUntil([&] { return underWay < underWayAtMost; });
        jobs.push_back(std::make_unique<Job>());
        Job& job = *jobs.back();
        job.Pack = pack;
        job.Source = source;
        if (split.Files == 1 && !options.Quiet && IsTerminal(StdStream::Error)) ShowProgressOf(job);
        preparing = &job;
        SayInto(&job.Messages);
        job.Prepared = Prepare(job, options, waits);
        SayInto(nullptr);
        job.Ok = job.Prepared || job.Repeated;
        ++underWay;
        if (job.Prepared) {
            job.Running = runner.Submit(
                [&job, split](unsigned slot) { Work(job, split.EncoderThreads(slot)); });
        } else {
            job.Input.Close();
            job.Ended = true;
            --underWay;
        }
        preparing = nullptr;
        endJobs();
    }
    waitUntil([&] { return jobs.empty(); });
    return ok;
}

/* ---------------------------------------------------------------------------------------- */
/* info and test                                                                             */
/* ---------------------------------------------------------------------------------------- */

namespace {

// Whether text is well-formed UTF-8, which a JSON string must be: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool IsUtf8(const std::string& text) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint32_t value, least;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, value = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, value = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, value = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= n) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            value = (value << 6) | (next & 0x3F);
        }
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// A JSON string. A path may not be UTF-8: its bytes above 127 are then taken as Latin-1, so
// the output is always valid.
std::string JsonString(const std::string& text) {
    const bool latin1 = !IsUtf8(text);
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F || (latin1 && c >= 0x80)) {
            out += Format("\\u%04x", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

struct Scanned {
    std::string File;
    PackedSummary Summary;
    ErrorCode Result = 0;
    std::string Reason;
    JobRunner::Ticket Scan = 0;
};

// Scans every file, on up to threadsAsked threads, and hands each result to show in the order
// of the files.
void ScanAll(const std::vector<std::string>& files, unsigned threadsAsked,
             const std::function<void(Scanned&)>& show) {
    std::vector<Scanned> results(files.size());
    auto scan = [](Scanned& scanned) {
        LastSystemError = 0;
        FileHandle in = FileOpen(scanned.File.c_str(), 0);
        if (in == BadHandle) {
            scanned.Result = LastError;
            scanned.Reason = HostErrorReason(scanned.Result);
            return;
        }
        scanned.Result = ScanPacked(in, scanned.Summary);
        if (scanned.Result != 0) scanned.Reason = HostErrorReason(scanned.Result);
        FileClose(in);
    };
    const unsigned threads =
        static_cast<unsigned>(std::min<std::size_t>(threadsAsked, files.size()));
    JobRunner runner(threads);
    std::size_t next = 0, shown = 0;
    const std::size_t underWayAtMost = 4 * std::max(1u, threads);
    while (shown < files.size()) {
        while (next < files.size() && next - shown < underWayAtMost) {
            results[next].File = files[next];
            Scanned& scanned = results[next++];
            scanned.Scan = runner.Submit([&scanned, &scan](unsigned) { scan(scanned); });
        }
        while (shown < next && runner.HasEnded(results[shown].Scan)) show(results[shown++]);
        if (shown < next && !runner.HasEnded(results[shown].Scan)) runner.WaitForAny();
    }
}

}  // namespace

int Info(const Options& options, const std::vector<std::string>& files) {
    bool ok = true;
    bool first = true;
    SayOutput(options.Json ? "["
                           : Format("%-14s %14s %14s %7s %-6s %s\n", "name", "packed", "restored",
                                    "ratio", "whole", "file"));
    ScanAll(files, options.Threads, [&](Scanned& scanned) {
        if (scanned.Result != 0) {
            Fail(scanned.File, ErrorText(scanned.Result, scanned.Reason));
            ok = false;
            return;
        }
        const PackedSummary& summary = scanned.Summary;
        const std::string name = options.Names.ToLocal(summary.Name);
        double ratio = summary.RestoredSize ? static_cast<double>(summary.PackedSize) /
                                                  static_cast<double>(summary.RestoredSize)
                                            : 0.0;
        if (options.Json) {
            std::string entry =
                Format("%s\n  {\"file\": %s, \"name\": %s, \"packed\": %llu, \"restored\": %llu, ",
                       first ? "" : ",", JsonString(scanned.File).c_str(), JsonString(name).c_str(),
                       static_cast<unsigned long long>(summary.PackedSize),
                       static_cast<unsigned long long>(summary.RestoredSize));
            entry +=
                summary.RestoredSize ? Format("\"ratio\": %.4f, ", ratio) : "\"ratio\": null, ";
            entry += Format("\"complete\": %s}", summary.CutInReference ? "false" : "true");
            SayOutput(entry);
        } else {
            std::string ratioText =
                summary.RestoredSize ? Format("%.1f%%", 100.0 * ratio) : std::string("-");
            SayOutput(Format("%s %14llu %14llu %7s %-6s %s\n", PadTo(Printable(name), 14).c_str(),
                             static_cast<unsigned long long>(summary.PackedSize),
                             static_cast<unsigned long long>(summary.RestoredSize),
                             ratioText.c_str(), summary.CutInReference ? "no" : "yes",
                             Printable(scanned.File).c_str()));
        }
        first = false;
    });
    if (options.Json) SayOutput(first ? "]\n" : "\n]\n");
    return ok ? 0 : 1;
}

int Test(const Options& options, const std::vector<std::string>& files) {
    bool ok = true;
    ScanAll(files, options.Threads, [&](Scanned& scanned) {
        if (scanned.Result != 0) {
            Fail(scanned.File, ErrorText(scanned.Result, scanned.Reason));
            ok = false;
        } else if (scanned.Summary.CutInReference) {
            Fail(scanned.File, "cut short: the body ends inside a reference");
            ok = false;
        } else if (options.Verbose) {
            Fail(scanned.File,
                 Format("OK (valid header, body ends on a whole item, %llu bytes)",
                        static_cast<unsigned long long>(scanned.Summary.RestoredSize)));
        }
    });
    return ok ? 0 : 1;
}
