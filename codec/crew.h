// The crew: helper threads that go through numbered stretches of work in step with a calling
// thread, without waiting for each other at every stretch.
//
// The calling thread (thread 0) publishes stretch s once everything the helpers read for it is
// written; each helper (thread i + 1 for helper i) does the job for every published stretch in
// turn and then tells it is through. A thread that needs another's work of a stretch waits for
// that thread alone (WaitFor), and the calling thread waits for all helpers (WaitForAll) before
// it reads their results or writes over what they read. A wait that is left out shows as a
// wrong result or a hang, never as an error: tests/crew_test.cpp checks each one with a bound
// on its time.
//
// Every change (Publish, Finished) is a sequentially consistent store, and every wait ends on
// a load of it: what a thread wrote before the change is seen by a thread whose wait it ended.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/system/sleep_place.h"

class Crew {
public:
    using Job = std::function<void(std::size_t helper, std::uint64_t stretch)>;

    // How long a waiting thread watches for the change before it sleeps. A stretch's work is a
    // fraction of a millisecond, and waking a thread that sleeps takes much of that: shorter
    // makes threads sleep between stretches and wake late; longer spends a core on watching
    // when the work is uneven. It changes only the timing, never a result.
    static constexpr std::chrono::microseconds SpinTime{300};

    // Starts up to helpers threads that do job(i, s) for helper i and each published stretch s
    // in turn, from 0. Fewer start when the system starts no more threads (a limit on a user's
    // processes, say), none when the crew's own counters can't be had: Size() tells. No job
    // runs before the first Publish.
    Crew(std::size_t helpers, Job job);
    // Stops and joins the helpers. A helper finishes the stretch it is on first: the calling
    // thread must have called Finished(0, s) for every stretch s that one of them may wait
    // for, and what the jobs use must outlive the crew.
    ~Crew();
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // The helpers that started.
    std::size_t Size() const { return Threads.size(); }
    // The helpers that all crews of the process started so far, for tests that tell kept
    // helpers from new ones.
    static std::uint64_t ThreadsStarted();

    // Called by thread 0: the helpers may start stretch s, whose inputs are written. Stretches
    // are published in their order.
    void Publish(std::uint64_t s);
    // Called by thread k (0 the calling thread, i + 1 helper i; the helpers' own calls are the
    // crew's): thread k is through stretch s and writes nothing more of it.
    void Finished(std::size_t k, std::uint64_t s);
    // Waits until thread k is through stretch s.
    void WaitFor(std::size_t k, std::uint64_t s);
    // Called by thread 0: waits until every helper is through stretch s. Returns whether they
    // all were when it was called (the calling thread then had more work than they did).
    bool WaitForAll(std::uint64_t s);

    // Called by thread 0 at the end of a run: waits until every helper is through every stretch
    // published, so that nothing of the run is in use any more.
    void WaitForPublished();
    // Called by thread 0 after WaitForPublished, to use the helpers for another run: its
    // stretches are numbered from 0 again, and job does them. The threads stay: starting and
    // joining them for every file would cost more than a small file's work.
    void Begin(Job job);

private:
    template <typename Ready>
    void Await(const Ready& ready);
    void Wake();
    void Run(std::size_t i);
    bool AllThrough(std::uint64_t s) const;

    // Each thread's count of the stretches it is through, on a cache line of its own.
    struct alignas(64) Counter {
        std::atomic<std::uint64_t> Stretches{0};
    };

    Job Work;
    std::unique_ptr<Counter[]> Through;  // thread k's at k
    std::vector<std::thread> Threads;
    SleepPlace Asleep;
    std::atomic<unsigned> Sleepers{0};
    std::atomic<std::uint64_t> Published{0};  // stretches published, over all runs
    // The stretches of the runs before this one: stretch s of this run is Base + s of the
    // counters. Written only by Begin, while every helper waits for the next publication.
    std::atomic<std::uint64_t> Base{0};
    std::atomic<bool> Stopping{false};
};
