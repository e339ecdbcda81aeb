#include "cli/batch.h"

#include <algorithm>

#include "cli/job.h"
#include "cli/messages.h"

namespace {

bool HasEnded(const Job& job) {
    return job.State == JobState::Done || job.State == JobState::Failed;
}

}  // namespace

bool RunJobs(const Options& options, bool pack, const std::vector<std::string>& operands) {
    Batch batch(options, operands);
    return batch.Run(pack);
}

void Batch::FileTable::Add(const FileFacts& facts) {
    if (facts.Kind == FileKind::Regular || facts.Kind == FileKind::BlockDevice)
        ByIndex.emplace(facts.Identity.Index, facts);
}

bool Batch::FileTable::Holds(const FileFacts& facts) const {
    auto range = ByIndex.equal_range(facts.Identity.Index);
    for (auto it = range.first; it != range.second; ++it)
        if (SameData(it->second, facts)) return true;
    return false;
}

// No more files at once than new files can be made at once.
Batch::Batch(const Options& options, const std::vector<std::string>& operands)
    : Opts(options),
      Sources(operands),
      Split(SplitThreads(options.Threads, std::min<std::size_t>(operands.size(), MaxNewFiles))),
      UnderWayAtMost(std::min<std::size_t>(2 * Split.Files, MaxNewFiles)),
      Runner(Split.Files) {
    SlotHelpers.resize(Split.Files);
    for (auto& helpers : SlotHelpers) helpers = std::make_unique<PackHelpers>();
    for (const std::string& operand : operands) Operands.Add(FactsOfPath(operand));
}

Batch::~Batch() = default;

bool Batch::Run(bool pack) {
    // Each operand is a job of its own, also where two name one file, unless they name the
    // same output as well: that is done once, and the later one says so.
    for (const std::string& source : Sources) {
        WaitUntil([&] { return UnderWay < UnderWayAtMost; });
        Jobs.push_back(std::make_unique<Job>());
        Job& job = *Jobs.back();
        job.Pack = pack;
        job.Source = source;
        if (Split.Files == 1 && !Opts.Quiet && IsTerminal(StdStream::Error)) ShowProgressOf(job);
        Preparing = &job;
        SayInto(&job.Messages);
        job.State = Prepare(job, Opts, this);
        SayInto(nullptr);
        if (job.State == JobState::Working) {
            ++UnderWay;
            const ThreadSplit split = Split;
            const unsigned most = Opts.EncoderThreadsAtMost();
            job.Running = Runner.Submit([this, &job, split, most](unsigned slot) {
                Work(job, std::min(split.EncoderThreads(slot), most), SlotHelpers[slot].get());
            });
        } else {
            job.Input.Close();
        }
        Preparing = nullptr;
        EndJobs();
    }
    WaitUntil([&] { return Jobs.empty(); });
    return Ok;
}

// Ends the jobs whose work is done, and writes out the messages of the first ones.
void Batch::EndJobs() {
    for (auto& job : Jobs) {
        if (job->State != JobState::Working || !Runner.HasEnded(job->Running)) continue;
        SayInto(&job->Messages);
        job->State = End(*job, Opts, this);
        SayInto(nullptr);
        --UnderWay;
    }
    while (!Jobs.empty() && HasEnded(*Jobs.front())) {
        Ok = Jobs.front()->State == JobState::Done && Ok;
        WriteOut(Jobs.front()->Messages);
        Jobs.pop_front();
    }
}

void Batch::WaitUntil(const std::function<bool()>& clear) {
    while (!clear()) {
        SayInto(nullptr);
        Runner.WaitForAny();
        EndJobs();
    }
}

// An unfinished job stands in the way of an entry when it writes it (under any spelling of its
// name, or as the file there now), or, for a job that would write it, reads it.
void Batch::WaitForEntry(const EntryPlace& place, const FileFacts& facts, bool reading) {
    WaitUntil([&] {
        for (auto& job : Jobs) {
            if (job->State != JobState::Working) continue;
            if (!job->ToStdout &&
                (SameEntry(job->OutputPlace, place) || SameData(job->Plan.Existing, facts)))
                return false;
            if (!reading &&
                (SameEntry(job->SourcePlace, place) || SameData(job->SourceFacts, facts)))
                return false;
        }
        return true;
    });
    SayInto(&Preparing->Messages);
}

void Batch::WaitForAll() {
    WaitUntil([&] { return Jobs.size() == 1; });  // the one being prepared
    WriteOut(Preparing->Messages);
    SayInto(&Preparing->Messages);
}

bool Batch::NameOperand(const std::string& source) { return NamedOperands.insert(source).second; }

const std::string* Batch::NameJob(const std::string& source, const FileFacts& facts,
                                  const EntryPlace& output) {
    for (const NamedJob& named : NamedJobs)
        if (SameData(named.SourceFacts, facts) && SameEntry(named.Output, output))
            return &named.Source;
    NamedJobs.push_back({source, facts, output});
    return nullptr;
}

bool Batch::IsOperand(const FileFacts& facts) const { return Operands.Holds(facts); }

bool Batch::WasWritten(const std::string& destination, const std::string& path,
                       const FileFacts& existing) const {
    return WrittenPaths.count(destination) != 0 || WrittenPaths.count(path) != 0 ||
           WrittenFiles.Holds(existing);
}

void Batch::AddWritten(const std::string& destination, const std::string& path) {
    WrittenPaths.insert(destination);
    WrittenPaths.insert(path);
    WrittenFiles.Add(FactsOfPath(destination));
}
