// The thread count of a command and its split between the files at once and their encoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cli/threads.h"

namespace {

std::vector<unsigned> Encoders(const ThreadSplit& split) {
    std::vector<unsigned> threads;
    for (unsigned slot = 0; slot < split.Files; ++slot)
        threads.push_back(split.EncoderThreads(slot));
    return threads;
}

TEST(ThreadsFor, ZeroIsOnePerCoreAndTheCodecLimitHolds) {
    const struct {
        unsigned Asked, Cores, Busy, Threads;
    } rows[] = {
        {0, 8, 0, 8},                    // the default
        {0, 0, 0, 1},                    // a system that says no core count
        {0, 200, 0, MaxThreads},         // more cores than the codec takes
        {0, 15, 7, 8},                   // the default leaves the busy cores be
        {0, 8, 8, 1},                    // all busy: one thread still works
        {0, 8, 20, 1},                   // more busy than cores
        {3, 8, 0, 3},                    // asked for fewer than the cores
        {12, 8, 0, 12},                  // or more
        {12, 8, 6, 12},                  // what is asked is taken, busy or not
        {MaxThreads, 8, 0, MaxThreads},  // the limit itself
        {MaxThreads + 1, 8, 0, MaxThreads},
        {9999, 8, 0, MaxThreads},  // the most the command line takes
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "-T " << row.Asked << ", " << row.Cores << " cores, "
                                          << row.Busy << " busy");
        EXPECT_EQ(ThreadsFor(row.Asked, row.Cores, row.Busy), row.Threads);
    }
}

TEST(SplitThreads, SharesOutTheThreadsLeftOverToTheEncoders) {
    const struct {
        unsigned Threads;
        std::size_t Files;
        std::vector<unsigned> Encoders;  // by slot: as many as files at once
    } rows[] = {
        {7, 4, {2, 2, 2, 1}},  // the remainder is not left idle
        {8, 4, {2, 2, 2, 2}},
        {3, 9, {1, 1, 1}},              // fewer threads than files
        {MaxThreads, 1, {MaxThreads}},  // a lone file takes them all
        {1, 5, {1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.Threads << " threads, " << row.Files << " files");
        EXPECT_EQ(Encoders(SplitThreads(row.Threads, row.Files)), row.Encoders);
    }
}

TEST(SplitThreads, UsesEveryThreadAndNoMore) {
    for (unsigned threads = 1; threads <= MaxThreads; ++threads) {
        for (std::size_t files = 1; files <= MaxThreads + 3; ++files) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, " << files << " files");
            const ThreadSplit split = SplitThreads(threads, files);
            ASSERT_EQ(split.Files, std::min<std::size_t>(threads, files));
            const std::vector<unsigned> encoders = Encoders(split);
            unsigned sum = 0;
            for (unsigned n : encoders) sum += n;
            ASSERT_EQ(sum, threads);
            const auto [least, most] = std::minmax_element(encoders.begin(), encoders.end());
            ASSERT_GE(*least, 1u);
            ASSERT_LE(*most - *least, 1u);  // an even share: no file's encoder starved
        }
    }
}

}  // namespace
