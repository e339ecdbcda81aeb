// Runs jobs on up to N threads while the calling thread goes on, and tells it when each is
// done. With one thread, a job runs at once on the calling thread: no thread is started. When
// the system starts fewer threads than asked (a limit on a user's processes), the jobs run on
// those that started; when it starts none, at once on the calling thread, as with one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class JobRunner {
public:
    // A job, numbered from 0 in the order submitted.
    using Ticket = std::size_t;

    explicit JobRunner(unsigned threads);
    ~JobRunner();  // waits for the jobs submitted
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Runs work(slot), where slot is the number (0 to threads - 1) of the runner's thread it
    // runs on: two jobs at work at once never have the same slot.
    Ticket Submit(std::function<void(unsigned slot)> work);

    // Whether a job submitted has ended.
    bool HasEnded(Ticket job);

    // Waits until at least one job has ended since the last call (at once if one has).
    void WaitForAny();

private:
    void Work();

    bool Inline;  // Invariant: true exactly when Workers is empty; jobs then run in Submit.
    std::vector<std::thread> Workers;
    std::mutex Lock;
    std::condition_variable Ready, JobEnded;
    std::deque<std::pair<std::function<void(unsigned)>, Ticket>> Queue;
    // The rest under Lock.
    std::vector<bool> Ended;  // by ticket
    unsigned SlotsTaken = 0;  // by the workers started
    unsigned EndedSinceWait = 0;
    bool Stopping = false;
};
