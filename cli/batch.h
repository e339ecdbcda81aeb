// pack -m and unpack -m: every operand a job of its own, done beside itself.
//
// The jobs are prepared one after another on the main thread, in the order of the operands,
// worked on the runner's threads, and ended on the main thread again, so that every decision
// about names is taken on one thread and in the order a single thread would take it. A job
// whose source or output an unfinished job may still make, replace or read waits for that one
// to end first. The messages of each job are held and written out in the order of the
// operands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/job_runner.h"
#include "cli/options.h"
#include "cli/threads.h"
#include "platform/file_host/file_host.h"

struct Job;

// On up to options.Threads threads shared between the files at once and their encoders. False
// when any job failed; the others are still done.
bool RunJobs(const Options& options, bool pack, const std::vector<std::string>& operands);

// The jobs of one -m command, and what they share: the operands and the files written so far,
// none of which a job may overwrite, and the jobs named so far.
class Batch {
public:
    Batch(const Options& options, const std::vector<std::string>& operands);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Does every operand's job. False when any failed.
    bool Run(bool pack);

    // For the job being prepared, so that it finds what it would find if each job ran alone in
    // turn. Until no unfinished job makes or replaces the entry at place or the file of facts;
    // for an output (not reading), also until none reads it.
    void WaitForEntry(const EntryPlace& place, const FileFacts& facts, bool reading);
    // Until every job started before has ended and said what it had to say.
    void WaitForAll();

    // False when an earlier operand was the same source (by name).
    bool NameOperand(const std::string& source);
    // The source of an earlier job of the same file to the same output, or nullptr when there
    // is none (this one is then noted).
    const std::string* NameJob(const std::string& source, const FileFacts& facts,
                               const EntryPlace& output);
    bool IsOperand(const FileFacts& facts) const;
    // Whether this command wrote destination, its file at path, or the file of existing.
    bool WasWritten(const std::string& destination, const std::string& path,
                    const FileFacts& existing) const;
    void AddWritten(const std::string& destination, const std::string& path);

private:
    // A file is found under any of its names with one lookup: checking each job against every
    // operand by name would cost a lookup of every operand for every job.
    class FileTable {
    public:
        void Add(const FileFacts& facts);
        bool Holds(const FileFacts& facts) const;

    private:
        std::multimap<std::uint64_t, FileFacts> ByIndex;
    };
    struct NamedJob {
        std::string Source;
        FileFacts SourceFacts;
        EntryPlace Output;
    };

    void EndJobs();
    void WaitUntil(const std::function<bool()>& clear);

    const Options& Opts;
    const std::vector<std::string>& Sources;
    const ThreadSplit Split;
    // Each job holds two handles until it has ended, so only so many are under way at once.
    const std::size_t UnderWayAtMost;

    // Jobs in the order of their operands, until their messages are out. Declared before the
    // runner, which ends their work when it goes.
    std::list<std::unique_ptr<Job>> Jobs;
    // The encoder's helpers of each of the runner's slots, kept for the slot's next file.
    // Declared before the runner: they end after the jobs that use them.
    std::vector<std::unique_ptr<PackHelpers>> SlotHelpers;
    JobRunner Runner;
    std::size_t UnderWay = 0;
    Job* Preparing = nullptr;
    bool Ok = true;

    FileTable Operands, WrittenFiles;
    std::set<std::string> WrittenPaths;
    std::vector<NamedJob> NamedJobs;
    std::set<std::string> NamedOperands;
};
