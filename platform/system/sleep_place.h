// A place where threads sleep until another wakes them: the codec's crew waits there for its
// helpers' next stretch.
//
// On Windows it is the system's own SRW lock and condition variable, not the C++ runtime's
// mutex and condition variable: those of mingw's thread library wait on kernel objects, which
// Wine serves through its wine server, one request at a time, for every thread that sleeps or
// wakes. Measured under Wine, 15 threads packed 8 MiB of text in 2.6 s through them and in
// 0.22 s through the SRW lock and condition variable (one thread: 0.55 s).
#pragma once

#ifndef _WIN32
#include <condition_variable>
#include <mutex>
#endif

class SleepPlace {
public:
    SleepPlace() = default;
    SleepPlace(const SleepPlace&) = delete;
    SleepPlace& operator=(const SleepPlace&) = delete;

    // Sleeps until ready(), which is called with the place held, returns true; at once if it
    // does already. A waker changes what ready() reads before it calls WakeAll.
    template <typename Ready>
    void SleepUntil(const Ready& ready) {
#ifdef _WIN32
        Hold();
        while (!ready()) Wait();
        Let();
#else
        std::unique_lock<std::mutex> held(Lock);
        Changed.wait(held, ready);
#endif
    }
    // Wakes every thread asleep here. Holds the place for a moment first, so that a sleeper
    // that has looked at what it waits for has gone to sleep before the notice.
    void WakeAll();

private:
#ifdef _WIN32
    void Hold();
    void Let();
    void Wait();  // held: lets go while asleep, holds again when woken

    // An SRWLOCK and a CONDITION_VARIABLE, each one pointer that starts null.
    void* Lock = nullptr;
    void* Changed = nullptr;
#else
    std::mutex Lock;
    std::condition_variable Changed;
#endif
};
