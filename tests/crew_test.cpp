// The crew alone: each helper does each published stretch once, in order, and only once it is
// published; each wait returns only once what it waits for is done. A wait that were dropped
// shows as a wrong value read, a lost wake-up as a test that ends at its deadline.
#include "codec/crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Ends the test program with a message when the scope is not left in time: a thread that waits
// for a change no one wakes it for would otherwise hang the test.
class Deadline {
public:
    explicit Deadline(const char* what, std::chrono::seconds limit = std::chrono::seconds(20))
        : Watcher([this, what, limit] {
              std::unique_lock<std::mutex> guard(Lock);
              if (!Ended.wait_for(guard, limit, [this] { return Left; })) {
                  std::fprintf(stderr, "%s: still waiting after %llds\n", what,
                               static_cast<long long>(limit.count()));
                  std::_Exit(1);
              }
          }) {}
    ~Deadline() {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Left = true;
        }
        Ended.notify_all();
        Watcher.join();
    }

private:
    std::mutex Lock;
    std::condition_variable Ended;
    bool Left = false;
    std::thread Watcher;
};

// What stretch s gives, so that a value read before it was written is seen.
std::uint64_t ValueOf(std::uint64_t s, std::size_t thread) { return s * 1000 + thread + 1; }

constexpr std::uint64_t Stretches = 120;

struct Pace {
    const char* What;
    std::size_t Helpers;
    microseconds Publisher;  // thread 0's pause before each publication
    microseconds Job;        // a helper's work on every fourth stretch
};

// Paces longer than Crew::SpinTime make the waiting side sleep: the helpers between
// publications, thread 0 in WaitForAll.
const Pace Paces[] = {
    {"one helper, no pauses", 1, microseconds(0), microseconds(0)},
    {"seven helpers, no pauses", 7, microseconds(0), microseconds(0)},
    {"helpers wait for publications", 3, microseconds(1500), microseconds(0)},
    {"thread 0 waits for the helpers", 3, microseconds(0), microseconds(1500)},
};

// As the encoder runs it: thread 0 publishes stretch s + 1 before it waits for the helpers to
// be through s, and reads their results of s only after that wait. Each helper writes its own
// results; a job that ran before its stretch's publication sees the input unwritten.
TEST(Crew, HelpersDoEachPublishedStretchOnceInOrder) {
    for (const Pace& pace : Paces) {
        SCOPED_TRACE(pace.What);
        Deadline deadline(pace.What);
        std::vector<std::uint64_t> input(Stretches, 0);
        std::vector<std::vector<std::uint64_t>> output(pace.Helpers,
                                                       std::vector<std::uint64_t>(Stretches, 0));
        std::vector<std::vector<std::uint64_t>> done(pace.Helpers);
        std::atomic<unsigned> early{0};
        Crew crew(pace.Helpers, [&](std::size_t i, std::uint64_t s) {
            if (input[s] != ValueOf(s, 0)) early.fetch_add(1);
            if (pace.Job.count() > 0 && s % 4 == 0) std::this_thread::sleep_for(pace.Job);
            output[i][s] = input[s] + i + 1;
            done[i].push_back(s);
        });
        ASSERT_EQ(crew.Size(), pace.Helpers);
        auto publish = [&](std::uint64_t s) {
            if (pace.Publisher.count() > 0) std::this_thread::sleep_for(pace.Publisher);
            input[s] = ValueOf(s, 0);
            crew.Publish(s);
        };
        publish(0);
        for (std::uint64_t s = 0; s < Stretches; ++s) {
            if (s + 1 < Stretches) publish(s + 1);
            crew.WaitForAll(s);
            for (std::size_t i = 0; i < pace.Helpers; ++i)
                ASSERT_EQ(output[i][s], ValueOf(s, 0) + i + 1) << "helper " << i << ", " << s;
        }
        EXPECT_EQ(early.load(), 0u) << "jobs ran before their stretch was published";
        for (std::size_t i = 0; i < pace.Helpers; ++i) {
            ASSERT_EQ(done[i].size(), Stretches) << "helper " << i;
            for (std::uint64_t s = 0; s < Stretches; ++s) ASSERT_EQ(done[i][s], s);
        }
    }
}

// As a thread that takes over a tree does: in each stretch, each helper waits for thread 0
// and for the next helper to be through the stretch before, and reads what they wrote of it.
// Thread 0 is slow to be through (longer than the spin), so that the helpers sleep.
TEST(Crew, WaitForReturnsOnceTheThreadIsThrough) {
    constexpr std::size_t helpers = 4;
    constexpr std::uint64_t stretches = 40;
    Deadline deadline("WaitFor");
    // written[k][s]: thread k's value of stretch s, thread 0's at 0.
    std::vector<std::vector<std::uint64_t>> written(helpers + 1,
                                                    std::vector<std::uint64_t>(stretches, 0));
    std::atomic<unsigned> wrong{0};
    Crew crew(helpers, [&](std::size_t i, std::uint64_t s) {
        if (s > 0) {
            const std::size_t next = (i + 1) % helpers + 1;
            for (std::size_t k : {std::size_t{0}, next}) {
                crew.WaitFor(k, s - 1);
                if (written[k][s - 1] != ValueOf(s - 1, k)) wrong.fetch_add(1);
            }
        }
        written[i + 1][s] = ValueOf(s, i + 1);
    });
    ASSERT_EQ(crew.Size(), helpers);
    for (std::uint64_t s = 0; s < stretches; ++s) {
        crew.Publish(s);
        std::this_thread::sleep_for(microseconds(s % 2 == 0 ? 1000 : 0));
        written[0][s] = ValueOf(s, 0);
        crew.Finished(0, s);
        if (s > 0) crew.WaitForAll(s - 1);
    }
    crew.WaitForAll(stretches - 1);
    EXPECT_EQ(wrong.load(), 0u) << "values read before the thread that wrote them was through";
}

TEST(Crew, WaitForAllTellsWhetherItWaited) {
    Deadline deadline("WaitForAll");
    std::atomic<bool> release{false};
    Crew crew(2, [&](std::size_t, std::uint64_t s) {
        while (s == 1 && !release.load()) std::this_thread::sleep_for(microseconds(100));
    });
    ASSERT_EQ(crew.Size(), 2u);
    crew.Publish(0);
    crew.WaitForAll(0);
    EXPECT_TRUE(crew.WaitForAll(0)) << "the helpers were through already";
    // Stretch 1 is held until well after thread 0 has begun to wait.
    crew.Publish(1);
    std::thread releaser([&] {
        std::this_thread::sleep_for(milliseconds(100));
        release.store(true);
    });
    EXPECT_FALSE(crew.WaitForAll(1));
    releaser.join();
}

// A crew that started no helper: the encoder then codes in order.
TEST(Crew, NoHelpers) {
    Deadline deadline("no helpers");
    bool ran = false;
    Crew crew(0, [&](std::size_t, std::uint64_t) { ran = true; });
    EXPECT_EQ(crew.Size(), 0u);
    crew.Publish(0);
    EXPECT_TRUE(crew.WaitForAll(0));
    EXPECT_FALSE(ran);
}

}  // namespace

namespace {

// One crew for several runs, as a thread's packs one after another keep it: each run numbers
// its stretches from 0, its job does each of them once, and a run that ended with a stretch
// published but not done by thread 0 (a pack that failed) leaves the next run sound.
TEST(Crew, RunsOneAfterAnotherStartFromStretchZero) {
    Deadline deadline("runs one after another");
    constexpr std::size_t Helpers = 3;
    std::vector<std::vector<std::uint64_t>> done(Helpers);
    int run = 0;
    Crew crew(Helpers, [](std::size_t, std::uint64_t) {});
    ASSERT_EQ(crew.Size(), Helpers);
    for (run = 0; run < 4; ++run) {
        for (auto& d : done) d.clear();
        const std::uint64_t stretches = 5 + static_cast<std::uint64_t>(run);
        const bool fails = run == 1;  // thread 0 gives up after publishing stretch 2
        crew.Begin(
            [&done, run](std::size_t i, std::uint64_t s) { done[i].push_back(s * 10 + run); });
        crew.Publish(0);
        for (std::uint64_t s = 0; s < stretches; ++s) {
            if (s + 1 < stretches) crew.Publish(s + 1);
            if (fails && s == 1) break;
            crew.Finished(0, s);
            crew.WaitForAll(s);
            for (std::size_t i = 0; i < Helpers; ++i)
                crew.WaitFor(i + 1, s);  // returns: helper i is through s of this run
        }
        crew.WaitForPublished();
        const std::uint64_t published = fails ? 3 : stretches;
        for (std::size_t i = 0; i < Helpers; ++i) {
            ASSERT_EQ(done[i].size(), published) << "run " << run << ", helper " << i;
            for (std::uint64_t s = 0; s < published; ++s)
                EXPECT_EQ(done[i][s], s * 10 + static_cast<std::uint64_t>(run))
                    << "run " << run << ", helper " << i;
        }
    }
}

}  // namespace
