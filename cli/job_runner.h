// Runs jobs on up to N threads while the calling thread goes on, and tells it when each is
// done. With one thread, a job runs at once on the calling thread: no thread is started. When
// the system starts fewer threads than asked (a limit on a user's processes), the jobs run on
// those that started; when it starts none, at once on the calling thread, as with one.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class JobRunner {
public:
    explicit JobRunner(unsigned threads);
    ~JobRunner();  // waits for the jobs submitted
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Runs work; done is set (under the runner's lock) when it has ended.
    void Submit(std::function<void()> work, bool& done);

    // Waits until at least one job has ended since the last call (at once if one has).
    void WaitForAny();

    // Reads a done flag set by a worker.
    bool IsDone(const bool& done);

private:
    void Work();

    bool Inline;  // Invariant: true exactly when Workers is empty; jobs then run in Submit.
    std::vector<std::thread> Workers;
    std::mutex Lock;
    std::condition_variable Ready, Ended;
    std::deque<std::pair<std::function<void()>, bool*>> Queue;
    unsigned EndedSinceWait = 0;
    bool Stopping = false;
};
