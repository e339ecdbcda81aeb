#include "job_runner.h"

#include <exception>

#include "worker_thread.h"

JobRunner::JobRunner(unsigned threads) {
    if (threads > 1) {
        try {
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
        Stopping = true;
    }
    Ready.notify_all();
    for (std::thread& worker : Workers) worker.join();
}

void JobRunner::Submit(std::function<void()> work, bool& done) {
    if (Inline) {
        work();
        done = true;
        ++EndedSinceWait;
        return;
    }
    {
        std::lock_guard<std::mutex> guard(Lock);
        Queue.emplace_back(std::move(work), &done);
    }
    Ready.notify_one();
}

void JobRunner::WaitForAny() {
    std::unique_lock<std::mutex> guard(Lock);
    Ended.wait(guard, [this] { return EndedSinceWait > 0; });
    EndedSinceWait = 0;
}

bool JobRunner::IsDone(const bool& done) {
    std::lock_guard<std::mutex> guard(Lock);
    return done;
}

void JobRunner::Work() {
    for (;;) {
        std::pair<std::function<void()>, bool*> job;
        {
            std::unique_lock<std::mutex> guard(Lock);
            Ready.wait(guard, [this] { return Stopping || !Queue.empty(); });
            if (Queue.empty()) return;  // stopping, with nothing left to do
            job = std::move(Queue.front());
            Queue.pop_front();
        }
        job.first();
        {
            std::lock_guard<std::mutex> guard(Lock);
            *job.second = true;
            ++EndedSinceWait;
        }
        Ended.notify_all();
    }
}
