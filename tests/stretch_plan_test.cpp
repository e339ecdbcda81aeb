// The stretch plan: the operations of consecutive stretches keep the ring's strings in the
// trees, and the sharing of the trees gives every operation to exactly one thread, in order.
#include "codec/stretch_plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "tests/support/test_files.h"

namespace {

struct Operation {
    unsigned Node;
    bool Add, Keep;
};

std::vector<Operation> OperationsOf(std::int64_t first, std::int64_t end) {
    std::vector<Operation> ops;
    ForEachOperation(first, end, [&](unsigned node, bool add, bool keep) {
        ops.push_back({node, add, keep});
    });
    return ops;
}

// Over the stretches that split the source at the given positions, the trees hold exactly the
// ring's strings: each position's string is added once, in order, with its result kept, after
// the 18 strings of spaces before the source, and the string of the earliest position is
// removed whenever 4079 are in the trees.
TEST(StretchPlan, OperationsKeepTheRingsStringsInTheTrees) {
    const std::vector<std::int64_t> splits[] = {
        {0, StretchSize, 2 * StretchSize, 3 * StretchSize + 100},  // past the node numbers' wrap
        {0, 4060, 4061, 4062, 9000},                               // around the first removal
        {0, 10},
    };
    for (const auto& split : splits) {
        SCOPED_TRACE(::testing::PrintToString(split));
        std::set<std::int64_t> inTrees;  // positions
        std::int64_t next = -static_cast<std::int64_t>(MaxMatch);
        for (std::size_t j = 0; j + 1 < split.size(); ++j) {
            for (const Operation& op : OperationsOf(split[j], split[j + 1])) {
                if (!op.Add) {
                    ASSERT_FALSE(inTrees.empty());
                    ASSERT_EQ(op.Node, MatchTree::NodeOf(*inTrees.begin()))
                        << "not the earliest string removed";
                    ASSERT_EQ(inTrees.size(), LeavingBefore) << "removed at " << next;
                    inTrees.erase(inTrees.begin());
                    continue;
                }
                // The strings of spaces go in from the nearest to the source back.
                const std::int64_t position = next < 0 ? -(next + MaxMatch) - 1 : next;
                ASSERT_EQ(op.Node, MatchTree::NodeOf(position)) << "added after " << next;
                ASSERT_EQ(op.Keep, position >= 0);
                ASSERT_TRUE(inTrees.insert(position).second);
                ++next;
            }
        }
        EXPECT_EQ(next, split.back());
    }
}

// A text of English-like words whose alphabet shifts every 3000 bytes, so that the trees'
// work changes from stretch to stretch.
std::vector<std::uint8_t> ShiftingText() {
    Bytes words = EnglishLikeText(MatchTree::TextSize, 11);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint8_t>(words[i] + 32 * ((i / 3000) % 5));
    return words;
}

// Every operation of a stretch is in the list of exactly the thread that owner gives its tree,
// each list in the operations' order, for any number of threads, share of the calling thread
// and sharing of the stretch before.
TEST(StretchPlan, ListsHoldEveryOperationOnceInItsOrder) {
    const std::vector<std::uint8_t> text = ShiftingText();
    for (std::size_t threads :
         {std::size_t{2}, std::size_t{3}, std::size_t{8}, std::size_t{MaxThreads}}) {
        for (unsigned mainShare : {0u, ShareSteps / 2, ShareSteps}) {
            std::uint8_t before[256] = {};
            for (std::int64_t first : {std::int64_t{0}, std::int64_t{StretchSize}}) {
                SCOPED_TRACE(std::to_string(first) + ", " + std::to_string(threads) +
                             " threads, main share " + std::to_string(mainShare));
                const std::int64_t end = first + StretchSize;
                const std::vector<Operation> all = OperationsOf(first, end);
                std::uint32_t count[256];
                CountOperations(text.data(), first, end, count);
                std::uint64_t counted = 0;
                for (std::uint32_t c : count) counted += c;
                EXPECT_EQ(counted, all.size());
                std::uint8_t owner[256];
                ShareTrees(count, before, threads, mainShare, owner);
                std::vector<std::vector<std::uint32_t>> lists(threads);
                for (std::size_t k = 0; k < threads; ++k) {
                    lists[k].resize(OpsSize);
                    lists[k].resize(
                        ListOperations(text.data(), owner, k, first, end, lists[k].data()));
                }
                std::vector<std::size_t> taken(threads, 0);
                for (const Operation& op : all) {
                    const std::size_t k = owner[text[op.Node]];
                    ASSERT_LT(k, threads);
                    const std::uint32_t expected =
                        op.Add ? MatchTree::Add(op.Node, op.Keep) : MatchTree::Remove(op.Node);
                    ASSERT_LT(taken[k], lists[k].size()) << "thread " << k << "'s list short";
                    ASSERT_EQ(lists[k][taken[k]++], expected) << "thread " << k;
                }
                for (std::size_t k = 0; k < threads; ++k)
                    EXPECT_EQ(taken[k], lists[k].size()) << "thread " << k << "'s list long";
                std::memcpy(before, owner, sizeof before);  // for the next stretch
            }
        }
    }
}

// Counts and owners are written whole: what the arrays held before changes nothing.
TEST(StretchPlan, CountsAndSharesDependOnlyOnTheirInputs) {
    const std::vector<std::uint8_t> text = ShiftingText();
    std::uint32_t count[256], again[256];
    std::memset(again, 0xEE, sizeof again);
    CountOperations(text.data(), StretchSize, 2 * StretchSize, count);
    CountOperations(text.data(), StretchSize, 2 * StretchSize, again);
    EXPECT_EQ(std::memcmp(count, again, sizeof count), 0);
    count[std::uint8_t{'q'}] = 0;  // a tree without work has an owner too
    const std::uint8_t before[256] = {};
    std::uint8_t owner[256], owner2[256];
    std::memset(owner, 0, sizeof owner);
    std::memset(owner2, 0xEE, sizeof owner2);
    ShareTrees(count, before, 5, ShareSteps / 2, owner);
    ShareTrees(count, before, 5, ShareSteps / 2, owner2);
    EXPECT_EQ(std::memcmp(owner, owner2, sizeof owner), 0);
}

std::vector<std::uint64_t> Loads(const std::uint32_t (&count)[256],
                                 const std::uint8_t (&owner)[256], std::size_t threads) {
    std::vector<std::uint64_t> load(threads, 0);
    for (unsigned t = 0; t < 256; ++t) load[owner[t]] += count[t];
    return load;
}

// A tree moves only when its thread would have more than an eighth over the even share, and
// then to the thread with the least work: no thread ends with more than that unless it had the
// least when it took its last tree.
TEST(StretchPlan, TreesStayWithTheirThreadUnlessItHasTooMuch) {
    std::uint32_t even[256];
    std::uint8_t inBlocks[256];  // trees 0 to 63 on thread 0, and so on
    for (unsigned t = 0; t < 256; ++t) {
        even[t] = 40;
        inBlocks[t] = static_cast<std::uint8_t>(t / 64);
    }
    std::uint8_t owner[256];
    ShareTrees(even, inBlocks, 4, ShareSteps, owner);  // no head start for thread 0
    EXPECT_EQ(std::memcmp(owner, inBlocks, sizeof owner), 0) << "an even sharing changed";

    const std::vector<std::uint8_t> text = ShiftingText();
    std::uint32_t count[256];
    CountOperations(text.data(), 0, StretchSize, count);
    std::uint64_t total = 0, largest = 0;
    for (std::uint32_t c : count) {
        total += c;
        largest = std::max<std::uint64_t>(largest, c);
    }
    for (std::size_t threads : {std::size_t{2}, std::size_t{5}, std::size_t{16}}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const std::uint8_t allOnZero[256] = {};
        ShareTrees(count, allOnZero, threads, ShareSteps, owner);
        const std::vector<std::uint64_t> load = Loads(count, owner, threads);
        const std::uint64_t fair = total / threads + total / threads / 8 + 1;
        const std::uint64_t least = *std::min_element(load.begin(), load.end());
        for (std::size_t k = 0; k < threads; ++k)
            EXPECT_LE(load[k], std::max(fair, least + largest)) << "thread " << k;
        // The calling thread, which reads and codes too, takes less with a head start.
        std::uint8_t withHeadStart[256];
        ShareTrees(count, allOnZero, threads, 0, withHeadStart);
        EXPECT_LT(Loads(count, withHeadStart, threads)[0], load[0]);
    }
}

// Line numbers, whose trees splay, then text whose alphabet shifts every 2000 bytes: the trees'
// work moves from stretch to stretch.
Bytes ReplaySource(std::size_t size) {
    Bytes data = LineNumbers(1200);
    Bytes text = EnglishLikeText(size, 12);
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<std::uint8_t>(text[i] + 32 * ((i / 2000) % 5));
    data.insert(data.end(), text.begin(), text.end());
    data.resize(size);
    return data;
}

// Each position's result as the encoder on one thread finds it: over the ring, each string
// added after the one that leaves the ring is removed. The matches and the splays.
struct InOrder {
    std::vector<std::uint32_t> Results;
    unsigned Splays;
};

InOrder WalkInOrder(const Bytes& data, std::size_t positions) {
    std::vector<std::uint8_t> ring(RingTree::TextSize, RingFill);
    RingTree tree(ring.data());
    auto store = [&](unsigned at, std::uint8_t c) {
        ring[at] = c;
        if (at < MaxMatch - 1) ring[RingSize + at] = c;
    };
    unsigned r = RingStart, s = 0;
    for (unsigned i = 0; i < MaxMatch; ++i) store(r + i, data[i]);
    for (unsigned i = 1; i <= MaxMatch; ++i) tree.InsertString(r - i);
    InOrder walk;
    for (std::size_t i = 0; i < positions; ++i) {
        if (i > 0) {
            tree.RemoveString(s);
            store(s, data[i + MaxMatch - 1]);
            s = (s + 1) & RingMask;
            r = (r + 1) & RingMask;
        }
        tree.AddString(r);
        walk.Results.push_back(MatchTree::Result(tree.MatchPosition(), tree.MatchLength()));
    }
    walk.Splays = tree.Splays();
    return walk;
}

// Which thread replays each tree in stretch number s: owner, from count and the owners of the
// stretch before.
using Owners = std::function<void(std::uint64_t s, const std::uint32_t (&count)[256],
                                  const std::uint8_t (&before)[256], std::uint8_t (&owner)[256])>;

// Whether to holds tree t as from does: the same root, and each of its nodes with the same
// links. A tree taken over without all of them would make a later walk loop or go astray.
::testing::AssertionResult SameTree(const MatchTree& to, const MatchTree& from, std::uint8_t t) {
    if (to.Root(t) != from.Root(t)) return ::testing::AssertionFailure() << "another root";
    std::vector<unsigned> stack{from.Root(t)};
    for (unsigned steps = 0; !stack.empty() && steps <= MatchTree::Nodes; ++steps) {
        const unsigned x = stack.back();
        stack.pop_back();
        if (x == MatchTree::NoNode) continue;
        if (to.Left(x) != from.Left(x) || to.Right(x) != from.Right(x) ||
            to.Parent(x) != from.Parent(x))
            return ::testing::AssertionFailure() << "node " << x << " has other links";
        stack.push_back(from.Left(x));
        stack.push_back(from.Right(x));
    }
    return ::testing::AssertionSuccess();
}

// The trees replayed stretch by stretch, each by the thread that owner gives it, as the
// encoder's threads do it one after the other: a thread that takes a tree over from another
// first copies its root and its nodes of the ring before the stretch. The results are read in
// the order of the positions from the threads' lists, as the encoder picks its items.
InOrder ReplayInStretches(const Bytes& data, std::size_t positions, std::size_t stretch,
                          std::size_t threads, const Owners& owners) {
    std::vector<std::uint8_t> text(MatchTree::TextSize, RingFill);
    EXPECT_LE(MatchTree::NodeOf(0) + positions + MaxMatch, MatchTree::Nodes) << "no wrap";
    for (std::size_t i = 0; i < positions + MaxMatch - 1; ++i) {
        const unsigned node = MatchTree::NodeOf(static_cast<std::int64_t>(i));
        text[node] = data[i];
        if (node < MaxMatch - 1) text[MatchTree::Nodes + node] = data[i];
    }
    std::vector<std::unique_ptr<MatchTree>> trees;
    for (std::size_t k = 0; k < threads; ++k) trees.emplace_back(new MatchTree(text.data()));
    std::vector<std::uint32_t> ops(2 * stretch + MaxMatch);
    std::vector<std::vector<std::uint32_t>> results(threads,
                                                    std::vector<std::uint32_t>(stretch + 1));
    std::uint8_t before[256] = {};
    InOrder replayed;
    for (std::int64_t first = 0, s = 0; first < static_cast<std::int64_t>(positions);
         first += static_cast<std::int64_t>(stretch), ++s) {
        const std::int64_t end = std::min(first + static_cast<std::int64_t>(stretch),
                                          static_cast<std::int64_t>(positions));
        std::uint32_t count[256];
        CountOperations(text.data(), first, end, count);
        std::uint8_t owner[256];
        owners(static_cast<std::uint64_t>(s), count, before, owner);
        for (std::size_t k = 0; k < threads; ++k) {
            bool comes[256];
            for (unsigned t = 0; t < 256; ++t) {
                comes[t] = s > 0 && owner[t] == k && before[t] != k;
                if (comes[t]) trees[k]->CopyRoot(*trees[before[t]], static_cast<std::uint8_t>(t));
            }
            for (std::int64_t i = first - static_cast<std::int64_t>(RingSize); i < first; ++i) {
                const unsigned node = MatchTree::NodeOf(i);
                if (comes[text[node]]) trees[k]->CopyNode(*trees[before[text[node]]], node);
            }
            for (unsigned t = 0; t < 256; ++t) {
                if (!comes[t]) continue;
                const auto same =
                    SameTree(*trees[k], *trees[before[t]], static_cast<std::uint8_t>(t));
                if (!same) {
                    ADD_FAILURE() << "tree " << t << " taken over by thread " << k << " in stretch "
                                  << s << ": " << same.message();
                    return replayed;
                }
            }
            const std::size_t n = ListOperations(text.data(), owner, k, first, end, ops.data());
            trees[k]->Replay(ops.data(), n, results[k].data());
        }
        std::vector<std::size_t> next(threads, 0);
        for (std::int64_t i = first; i < end; ++i)
            replayed.Results.push_back(results[owner[text[MatchTree::NodeOf(i)]]]
                                              [next[owner[text[MatchTree::NodeOf(i)]]]++]);
        std::memcpy(before, owner, sizeof before);
    }
    replayed.Splays = 0;
    for (const auto& tree : trees) replayed.Splays += tree->Splays();
    return replayed;
}

// Each tree's operations replayed alone and in their order give every position the match, and
// the trees the splays, of the walk in order on one thread, whichever thread replays a tree and
// however often it changes thread, its nodes of the ring with it.
TEST(StretchPlan, ReplayedTreesGiveTheMatchesOfTheWalkInOrder) {
    constexpr std::size_t positions = 20000;
    const Bytes data = ReplaySource(positions + MaxMatch);
    const InOrder expected = WalkInOrder(data, positions);
    ASSERT_GT(expected.Splays, 0u) << "the source should splay";
    const struct {
        const char* What;
        std::size_t Stretch, Threads;
        Owners Share;
    } rows[] = {
        {"one tree object replays every tree, in one stretch", positions, 1,
         [](std::uint64_t, const std::uint32_t(&)[256], const std::uint8_t(&)[256],
            std::uint8_t(&owner)[256]) { std::memset(owner, 0, sizeof owner); }},
        {"the encoder's sharing between three threads", 1000, 3,
         [](std::uint64_t, const std::uint32_t(&count)[256], const std::uint8_t(&before)[256],
            std::uint8_t(&owner)[256]) { ShareTrees(count, before, 3, ShareSteps / 2, owner); }},
        // Stretches shorter than the ring: a tree's nodes come from several threads before.
        {"every tree moves at every stretch", 1000, 4,
         [](std::uint64_t s, const std::uint32_t(&)[256], const std::uint8_t(&)[256],
            std::uint8_t(&owner)[256]) {
             for (unsigned t = 0; t < 256; ++t) owner[t] = static_cast<std::uint8_t>((t + s) % 4);
         }},
        {"half the trees move once, in the middle of the source", 3000, 2,
         [](std::uint64_t s, const std::uint32_t(&)[256], const std::uint8_t(&)[256],
            std::uint8_t(&owner)[256]) {
             for (unsigned t = 0; t < 256; ++t) owner[t] = s >= 3 && t % 2 == 1;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        const InOrder replayed =
            ReplayInStretches(data, positions, row.Stretch, row.Threads, row.Share);
        ASSERT_EQ(replayed.Results.size(), positions);
        std::size_t wrong = 0, firstWrong = positions;
        for (std::size_t i = 0; i < positions; ++i)
            if (replayed.Results[i] != expected.Results[i] && wrong++ == 0) firstWrong = i;
        EXPECT_EQ(wrong, 0u) << "results differ, first at position " << firstWrong;
        EXPECT_EQ(replayed.Splays, expected.Splays);
    }
}

TEST(StretchPlan, OneTreeHoldsMostPastThreeQuarters) {
    const struct {
        std::uint32_t Largest, Others;  // the largest tree's count, and each of 3 others'
        bool Expected;
    } rows[] = {
        {300, 0, true},    // all in one
        {298, 33, true},   // 298 of 397: just past three quarters
        {297, 33, false},  // 297 of 396: three quarters
        {10, 10, false},   // even
    };
    for (const auto& row : rows) {
        std::uint32_t count[256] = {};
        count[200] = row.Largest;
        count[1] = count[2] = count[3] = row.Others;
        EXPECT_EQ(OneTreeHoldsMost(count), row.Expected) << row.Largest << ", " << row.Others;
    }
}

}  // namespace
