#include "codec/crew.h"

#include <exception>
#include <new>

#include "platform/system/worker_thread.h"

namespace {

std::atomic<std::uint64_t> StartedSoFar{0};

}  // namespace

std::uint64_t Crew::ThreadsStarted() { return StartedSoFar.load(); }

Crew::Crew(std::size_t helpers, Job job) : Work(std::move(job)) {
    Through.reset(new (std::nothrow) Counter[helpers + 1]);
    if (!Through) return;
    try {
        Threads.reserve(helpers);
        for (std::size_t i = 0; i < helpers; ++i) {
            Threads.push_back(StartWorker([this, i] { Run(i); }));
            StartedSoFar.fetch_add(1);
        }
    } catch (const std::exception&) {
        // A thread that can't be started (std::system_error) means fewer helpers. Nothing is
        // published yet, so the ones started have touched nothing.
    }
}

Crew::~Crew() {
    Stopping.store(true);
    Wake();
    for (std::thread& thread : Threads) thread.join();
}

void Crew::Publish(std::uint64_t s) {
    Published.store(Base.load() + s + 1);
    Wake();
}

void Crew::Finished(std::size_t k, std::uint64_t s) {
    Through[k].Stretches.store(Base.load() + s + 1);
    Wake();
}

void Crew::WaitForPublished() {
    // Stretch published - 1 of the counters is the run's last published, if it has one.
    const std::uint64_t published = Published.load(), base = Base.load();
    if (published > base) WaitForAll(published - 1 - base);
}

void Crew::Begin(Job job) {
    Work = std::move(job);
    const std::uint64_t base = Published.load();
    Base.store(base);
    // Thread 0 may have left a published stretch undone (a run that failed): it starts the
    // new numbering through none of it.
    Through[0].Stretches.store(base);
}

void Crew::WaitFor(std::size_t k, std::uint64_t s) {
    Await([this, k, s] { return Through[k].Stretches.load() > Base.load() + s; });
}

bool Crew::AllThrough(std::uint64_t s) const {
    const std::uint64_t through = Base.load() + s;
    for (std::size_t k = 1; k <= Size(); ++k)
        if (Through[k].Stretches.load() <= through) return false;
    return true;
}

bool Crew::WaitForAll(std::uint64_t s) {
    if (AllThrough(s)) return true;
    Await([this, s] { return AllThrough(s); });
    return false;
}

// Watches for SpinTime, then sleeps until a change wakes it. Between its looks it offers its
// core to any other thread that is ready to run there: on a busy machine the thread it waits
// for may be one of those, and watching would only keep it from running.
template <typename Ready>
void Crew::Await(const Ready& ready) {
    const auto until = std::chrono::steady_clock::now() + SpinTime;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() > until) break;
        std::this_thread::yield();
    }
    Sleepers.fetch_add(1);
    Asleep.SleepUntil(ready);
    Sleepers.fetch_sub(1);
}

// After a change that a thread may wait for. A sleeper counts itself before it looks at what it
// waits for, and the change is stored before Sleepers is read: either the waker sees the
// sleeper, or the sleeper sees the change.
void Crew::Wake() {
    if (Sleepers.load() != 0) Asleep.WakeAll();
}

void Crew::Run(std::size_t i) {
    // g counts the stretches of all runs; the job is given its run's own number.
    for (std::uint64_t g = 0;; ++g) {
        Await([this, g] { return Published.load() > g || Stopping.load(); });
        if (Stopping.load()) return;
        Work(i, g - Base.load());
        Through[i + 1].Stretches.store(g + 1);
        Wake();
    }
}
