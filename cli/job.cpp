// One job, from its preparation to its end (job.h).
#include "cli/job.h"

#include <algorithm>
#include <cstdio>

#include "cli/batch.h"
#include "cli/names.h"

namespace {

// A packed file the codec can't read, or a failed read, is the source's failure; anything
// else is the destination's.
bool IsSourceError(ErrorCode code, const StreamMeter& meter) {
    return code == InvalidFormat || meter.ReadFailed;
}

const char* ShownPath(const std::string& path) {
    return path == "-" ? "(standard input)" : path.c_str();
}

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

// A file that is no plain file may keep its opener waiting (a FIFO until its other end is
// opened): the jobs before are in place first, as they would be on one thread.
bool MayBlock(const FileFacts& facts) {
    return facts.Kind == FileKind::Pipe || facts.Kind == FileKind::Device;
}

// The note of an operand that is done once already.
JobState Repeated(const Job& job, const Options& options, const std::string& before) {
    if (!options.Quiet)
        SayError("yalpack: note: " + Printable(job.ShownSource) +
                 (before == job.Source ? ": named twice"
                                       : ": the same file and output as " + Printable(before)) +
                 "; done once\n");
    return JobState::Done;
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
bool OpenOutput(Job& job, const Options& options, Batch* batch) {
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
    if (batch) batch->WaitForEntry(job.OutputPlace, FactsOfPath(destination), false);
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
    if (batch && batch->IsOperand(plan.Existing)) {
        Fail(destination, "is also a file to " + std::string(job.Pack ? "pack" : "restore") +
                              "; not overwritten");
        return false;
    }
    if (batch && batch->WasWritten(destination, plan.Path, plan.Existing)) {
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
        if (canAsk && batch) batch->WaitForAll();  // the question comes in its turn
        if (!canAsk || !AskToReplace(destination)) {
            Fail(destination, "already exists; not overwritten (use -f to replace it)");
            return false;
        }
        job.Replace = true;
    }
    if (plan.InPlace()) {
        if (MayBlock(plan.Existing) && batch) batch->WaitForAll();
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

}  // namespace

void ShowProgressOf(Job& job) {
    job.Shown.Label = ShownPath(job.Source);
    job.Shown.Start = job.Shown.LastShown = Now();
    job.Meter.OnRead = ShowProgress;
    job.Meter.Context = &job.Shown;
}

JobState Prepare(Job& job, const Options& options, Batch* batch) {
    LastSystemError = 0;
    const bool fromStdin = job.Source == "-";
    job.ShownSource = ShownPath(job.Source);
    // The source first: a missing source is the failure, whatever stands at the destination.
    ErrorCode error = 0;
    if (!fromStdin && batch) {
        if (!batch->NameOperand(job.Source)) return Repeated(job, options, job.Source);
        // Opened once no job before may still make or replace it.
        job.SourcePlace = PlaceOf(job.Source);
        const FileFacts named = FactsOfPath(job.Source);
        batch->WaitForEntry(job.SourcePlace, named, true);
        if (MayBlock(named)) batch->WaitForAll();
    }
    if (!fromStdin) job.Input.Handle = OpenInput(job.Source, error);
    job.In = fromStdin ? StdInputHandle() : job.Input.Handle;
    if (job.In == BadHandle) {
        Fail(job.Source, HostErrorText(error));
        return JobState::Failed;
    }
    job.SourceFacts = FactsOfHandle(job.In);

    std::string& destination = job.Destination;
    if (options.ToStdout || (fromStdin && destination.empty())) destination = "-";
    if (destination.empty()) {
        if (job.Pack) {
            destination = PackedNameBeside(job.Source);
            if (destination.empty()) {
                Fail(job.Source, "no base name to name the packed file after; give DST");
                return JobState::Failed;
            }
        } else {
            char stored[NameFieldSizeWithNul];
            ErrorCode result = ReadPackedName(job.In, stored);
            if (result == 0 && !Rewind(job.In)) result = ReadFault;
            if (result != 0) {
                Fail(job.Source, ErrorText(result));
                return JobState::Failed;
            }
            std::string name = options.Names.ToLocal(stored);
            if (!IsPlainFileName(name)) {
                Fail(job.Source, "the stored name \"" + Printable(name) +
                                     "\" is not a plain file name; give DST");
                return JobState::Failed;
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
    if (!job.ToStdout && batch) {
        job.OutputPlace = PlaceOf(destination);
        if (const std::string* before =
                batch->NameJob(job.Source, job.SourceFacts, job.OutputPlace))
            return Repeated(job, options, *before);
    }
    if (job.ToStdout && job.Pack && !options.Force && IsTerminal(StdStream::Output)) {
        Fail("(standard output)", "is a terminal; packed data is not written there without -f");
        return JobState::Failed;
    }
    if (fromStdin && !job.Pack && !options.Force && IsTerminal(StdStream::Input)) {
        Fail("(standard input)", "is a terminal; packed data is not read from there without -f");
        return JobState::Failed;
    }
    return OpenOutput(job, options, batch) ? JobState::Working : JobState::Failed;
}
void Work(Job& job, unsigned encoderThreads, PackHelpers* helpers) {
    LastSystemError = 0;
    job.Result = job.Pack ? PackStreamAs(job.In, job.Out(), job.NameField.c_str(), &job.Meter,
                                         encoderThreads, helpers)
                          : UnpackStream(job.In, job.Out(), &job.Meter);
    if (job.Result != 0) job.Reason = HostErrorReason(job.Result);
    ClearProgress(job.Shown);
}

JobState End(Job& job, const Options& options, Batch* batch) {
    job.Input.Close();
    job.InPlace.Close();
    if (job.Result != 0) {
        job.File.Abandon();
        Fail(IsSourceError(job.Result, job.Meter) ? job.ShownSource : job.ShownDestination,
             ErrorText(job.Result, job.Reason));
        return JobState::Failed;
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
            return JobState::Failed;
        }
    }
    if (!job.ToStdout && batch) batch->AddWritten(job.Destination, job.Plan.Path);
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
    return JobState::Done;
}

bool RunOneJob(const Options& options, bool pack, const std::string& source,
               const std::string& destination) {
    Job job;
    job.Pack = pack;
    job.Source = source;
    job.Destination = destination;
    const JobState prepared = Prepare(job, options, nullptr);
    if (prepared != JobState::Working) return prepared == JobState::Done;
    if (!options.Quiet && IsTerminal(StdStream::Error)) ShowProgressOf(job);
    Work(job, std::min(options.Threads, options.EncoderThreadsAtMost()));
    return End(job, options, nullptr) == JobState::Done;
}
