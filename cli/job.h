// One pack or unpack job. Each job opens its source first and once and its output once, and
// works on those two handles to the end; a new file takes its destination's place only when
// complete.
//
// A job is prepared on the main thread (every check, a question to the user, the opening of
// both files), worked on any thread, and ended on the main thread again (the new file put in
// place or removed).
#pragma once

#include <string>

#include "cli/job_runner.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "codec/codec.h"
#include "fileutil/fileutil.h"
#include "platform/file_host/file_host.h"

class Batch;

// The progress line of a lone job on a terminal.
struct Progress {
    std::string Label;
    double Start = 0, LastShown = 0;
    bool Shown = false;
};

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

// Where a job is. Invariant: it only moves down the list.
enum class JobState {
    Preparing,  // on the main thread
    Working,    // prepared, its work handed on
    Done,       // put in place, or nothing to do (an operand named before for the same output)
    Failed,     // its failure said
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

    JobState State = JobState::Preparing;  // Written only on the main thread.
    JobRunner::Ticket Running = 0;         // once Working in a batch: its work in the runner
    MessageSink Messages;

    FileHandle Out() const {
        if (ToStdout) return StdOutputHandle();
        return Plan.InPlace() ? InPlace.Handle : File.Handle();
    }
};

// Everything before the work: the source opened, the destination named and opened. Working
// when ready; Done for an operand that an earlier job does already (with a note); Failed with
// the failure said. batch is the -m batch the job is in; a lone job has none.
JobState Prepare(Job& job, const Options& options, Batch* batch);

// The work of a prepared job; on any thread. Packing, on up to encoderThreads threads, with
// helpers kept from an earlier job when given (one job at a time uses them).
void Work(Job& job, unsigned encoderThreads, PackHelpers* helpers = nullptr);

// Puts the output of a job that has done its work in place, or removes it; on the main
// thread. Done, or Failed with the failure said.
JobState End(Job& job, const Options& options, Batch* batch);

// Shows the progress of a job alone at work, on a terminal.
void ShowProgressOf(Job& job);

// One pack or unpack. destination "" means the default name beside the source, "-" standard
// output; source "-" is standard input. False when it failed (said on standard error).
bool RunOneJob(const Options& options, bool pack, const std::string& source,
               const std::string& destination);
