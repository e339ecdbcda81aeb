// The runner of several jobs at once: which thread each runs on, and when it is known to have
// ended.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "cli/job_runner.h"

namespace {

// Holds jobs at work until opened.
class Gate {
public:
    void Open() {
        std::lock_guard<std::mutex> guard(Lock);
        Opened = true;
        Changed.notify_all();
    }
    // Says that a job is at work, and waits for the gate.
    void Pass() {
        std::unique_lock<std::mutex> guard(Lock);
        ++Waiting;
        Changed.notify_all();
        Changed.wait(guard, [this] { return Opened; });
    }
    void AwaitWaiting(unsigned count) {
        std::unique_lock<std::mutex> guard(Lock);
        Changed.wait(guard, [&] { return Waiting >= count; });
    }

private:
    std::mutex Lock;
    std::condition_variable Changed;
    unsigned Waiting = 0;
    bool Opened = false;
};

TEST(JobRunner, JobsAtWorkAtOnceHaveSlotsOfTheirOwn) {
    constexpr unsigned Threads = 4;
    JobRunner runner(Threads);
    // Two rounds of as many jobs as threads, each round all at work at once: the second round
    // has the same slots as the first, one each.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Gate gate;
        std::mutex lock;
        std::multiset<unsigned> slots;
        std::vector<JobRunner::Ticket> jobs;
        for (unsigned i = 0; i < Threads; ++i) {
            jobs.push_back(runner.Submit([&](unsigned slot) {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    slots.insert(slot);
                }
                gate.Pass();
            }));
        }
        gate.AwaitWaiting(Threads);
        gate.Open();
        for (JobRunner::Ticket job : jobs)
            while (!runner.HasEnded(job)) runner.WaitForAny();
        EXPECT_EQ(slots, (std::multiset<unsigned>{0, 1, 2, 3}));
    }
}

TEST(JobRunner, AJobHasEndedOnlyWhenItsWorkHas) {
    Gate gate;
    JobRunner runner(2);
    const JobRunner::Ticket held = runner.Submit([&](unsigned) { gate.Pass(); });
    const JobRunner::Ticket quick = runner.Submit([](unsigned) {});
    EXPECT_NE(held, quick);
    while (!runner.HasEnded(quick)) runner.WaitForAny();
    gate.AwaitWaiting(1);
    EXPECT_FALSE(runner.HasEnded(held));
    gate.Open();
    while (!runner.HasEnded(held)) runner.WaitForAny();
}

TEST(JobRunner, WithOneThreadAJobRunsAtOnceOnTheCaller) {
    JobRunner runner(1);
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ranOn;
    unsigned ranInSlot = 99;
    const JobRunner::Ticket job = runner.Submit([&](unsigned slot) {
        ranOn = std::this_thread::get_id();
        ranInSlot = slot;
    });
    EXPECT_TRUE(runner.HasEnded(job));
    EXPECT_EQ(ranOn, caller);
    EXPECT_EQ(ranInSlot, 0u);
    runner.WaitForAny();  // the job ended since no call: at once
}

}  // namespace
