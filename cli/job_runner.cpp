/*
 * Passes jobs from the submitting thread to the workers through a first-in, first-out queue.
 * Submit hands out a ticket, an index into Ended; Work runs the job, marks that ticket and wakes
 * WaitForAny. Without workers Submit does both itself, so callers poll and wait the same way.
 */
#include "cli/job_runner.h"

#include <exception>

#include "platform/system/worker_thread.h"

JobRunner::JobRunner(unsigned threads) {
    if (threads > 1) {
        try {
            // Room is made before the first start: a push_back that threw while growing would
            // destroy a running std::thread, which ends the program.
            Workers.reserve(threads);
            for (unsigned i = 0; i < threads; ++i)
                Workers.push_back(StartWorker([this] { Work(); }));
        } catch (const std::exception&) {
            // Fewer threads than asked: the work goes on with those that started. They wait
            // for jobs and have touched nothing yet.
        }
    }
    Inline = Workers.empty();
}

JobRunner::~JobRunner() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        // Set under Lock, or a worker between its test and its sleep would miss the wake and the
        // join would hang.
        Stopping = true;
    }
    Ready.notify_all();
    for (std::thread& worker : Workers) worker.join();
}

JobRunner::Ticket JobRunner::Submit(std::function<void(unsigned slot)> work) {
    std::unique_lock<std::mutex> guard(Lock);
    const Ticket job = Ended.size();
    Ended.push_back(false);
    if (Inline) {
        // The job may call the runner itself, and std::mutex is not recursive.
        guard.unlock();
        work(0);
        guard.lock();
        Ended[job] = true;
        ++EndedSinceWait;
        return job;
    }
    Queue.emplace_back(std::move(work), job);
    guard.unlock();
    Ready.notify_one();
    return job;
}

bool JobRunner::HasEnded(Ticket job) {
    std::lock_guard<std::mutex> guard(Lock);
    return Ended[job];
}

// If tickets 3 and 4 both end before the call, it returns once and the next call blocks, so the
// caller must check each ticket it awaits. With nothing under way and the count at 0 it never
// returns.
void JobRunner::WaitForAny() {
    std::unique_lock<std::mutex> guard(Lock);
    JobEnded.wait(guard, [this] { return EndedSinceWait > 0; });
    EndedSinceWait = 0;
}

void JobRunner::Work() {
    unsigned slot;
    {
        std::lock_guard<std::mutex> guard(Lock);
        slot = SlotsTaken++;
    }
    for (;;) {
        std::pair<std::function<void(unsigned)>, Ticket> job;
        {
            std::unique_lock<std::mutex> guard(Lock);
            Ready.wait(guard, [this] { return Stopping || !Queue.empty(); });
            if (Queue.empty()) return;  // stopping, with nothing left to do
            job = std::move(Queue.front());
            Queue.pop_front();
        }
        // Run without Lock, so that other workers and Submit go on meanwhile.
        job.first(slot);
        {
            std::lock_guard<std::mutex> guard(Lock);
            Ended[job.second] = true;
            ++EndedSinceWait;
        }
        JobEnded.notify_all();
    }
}
