// How long a thread takes to wake another and be woken back, through the C++ runtime's mutex
// and condition variable and, on Windows, through the system's SRW lock and condition
// variable. Under Wine the first go through the wine server, which serves one request at a
// time: the crew of the encoder sleeps on the second for that reason (sleep_place.h).
//
//   wine_wait [ROUNDS] [PAIRS]   PAIRS pairs of threads at once, each ROUNDS round trips
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// One pair's turn: whose it is, under the kind of lock being measured.
struct StdTurn {
    std::mutex Lock;
    std::condition_variable Changed;
    int Whose = 0;
    void Pass(int me, int next) {
        std::unique_lock<std::mutex> held(Lock);
        Changed.wait(held, [&] { return Whose == me; });
        Whose = next;
        Changed.notify_all();
    }
};

#ifdef _WIN32
struct SrwTurn {
    SRWLOCK Lock = SRWLOCK_INIT;
    CONDITION_VARIABLE Changed = CONDITION_VARIABLE_INIT;
    int Whose = 0;
    void Pass(int me, int next) {
        AcquireSRWLockExclusive(&Lock);
        while (Whose != me) SleepConditionVariableSRW(&Changed, &Lock, INFINITE, 0);
        Whose = next;
        ReleaseSRWLockExclusive(&Lock);
        WakeAllConditionVariable(&Changed);
    }
};
#endif

// Microseconds per round trip, over pairs pairs at once.
template <typename Turn>
double RoundTrip(int rounds, int pairs) {
    std::vector<Turn> turns(static_cast<std::size_t>(pairs));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (Turn& turn : turns) {
        threads.emplace_back([&turn, rounds] {
            for (int i = 0; i < rounds; ++i) turn.Pass(0, 1);
        });
        threads.emplace_back([&turn, rounds] {
            for (int i = 0; i < rounds; ++i) turn.Pass(1, 0);
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    return took.count() / rounds;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int pairs = argc > 2 ? std::atoi(argv[2]) : 1;
    std::printf("%d pair(s) of threads, %d round trips each, microseconds per round trip:\n", pairs,
                rounds);
    std::printf("  std::mutex + std::condition_variable  %8.1f\n",
                RoundTrip<StdTurn>(rounds, pairs));
#ifdef _WIN32
    std::printf("  SRWLOCK + CONDITION_VARIABLE          %8.1f\n",
                RoundTrip<SrwTurn>(rounds, pairs));
#endif
    return 0;
}
