// The stretch plan of the threaded encoder: which tree operations a stretch of positions has,
// and which thread replays each tree. Deterministic functions of the text and the counts; the
// encoder (compress.cpp) sequences them between its threads.
//
// At every position the encoder removes the string that leaves the ring and adds the one that
// enters it, whatever items it codes. Each of the 256 trees is touched only by the strings of
// its own first byte, so each tree's operations, replayed alone and in their order, give every
// addition the same match as the whole sequential run would. Which thread replays a tree
// changes no result.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codec/codec.h"  // MaxThreads
#include "codec/compiler.h"
#include "codec/format.h"
#include "codec/match_tree.h"

// Positions per stretch. Larger stretches make fewer hand-overs between the threads but keep
// more results and bytes (three stretches' each) and wait longer for the first; the node
// numbers bound them (below). The packed bytes do not depend on it: a test build sets another
// (YAL_STRETCH_SIZE), so that small sources cross many stretches.
#ifdef YAL_STRETCH_SIZE
constexpr unsigned StretchSize = YAL_STRETCH_SIZE;
#else
constexpr unsigned StretchSize = 12288;
#endif
static_assert(StretchSize >= 1, "a stretch has positions");
// With many threads the next stretch is read while the trees of one are replayed: the nodes of
// both, the ring before them and their look-ahead have numbers of their own.
static_assert(2 * StretchSize + RingSize + 2 * MaxMatch <= MatchTree::Nodes,
              "two stretches' nodes and the ring's before them have numbers of their own");

// A stretch's operations at most: a removal and an addition per position, and the 18
// additions before the first.
constexpr std::size_t OpsSize = 2 * StretchSize + MaxMatch;

// The string that leaves the ring when the string at position i enters it.
constexpr std::int64_t LeavingBefore = RingSize - MaxMatch + 1;  // i - 4079

// The operations of positions first to end, in their order: for each position the removal
// of the string that leaves the ring, then the addition of its own; before position 0, the
// additions of the 18 strings of spaces that end where the source starts, whose results are
// not kept. op(node, add, keep) for each.
template <typename Op>
FORCE_INLINE void ForEachOperation(std::int64_t first, std::int64_t end, const Op& op) {
    if (first == 0)
        for (std::int64_t i = -1; i >= -static_cast<std::int64_t>(MaxMatch); --i)
            op(MatchTree::NodeOf(i), true, false);
    // Strings that leave before the first 18 of spaces were never added.
    const std::int64_t firstLeaving =
        std::max<std::int64_t>(first, LeavingBefore - static_cast<std::int64_t>(MaxMatch));
    std::int64_t i = first;
    unsigned node = MatchTree::NodeOf(i);
    for (; i < std::min(firstLeaving, end); ++i, node = (node + 1) & (MatchTree::Nodes - 1))
        op(node, true, true);
    unsigned leaving = MatchTree::NodeOf(i - LeavingBefore);
    for (; i < end; ++i) {
        op(leaving, false, false);
        op(node, true, true);
        node = (node + 1) & (MatchTree::Nodes - 1);
        leaving = (leaving + 1) & (MatchTree::Nodes - 1);
    }
}

// Counts each tree's operations of positions first to end over text (MatchTree's).
void CountOperations(const std::uint8_t* text, std::int64_t first, std::int64_t end,
                     std::uint32_t (&count)[256]);

// Whether one tree holds so much of the work (a run of zeros, say) that threads have little to
// share: more than three quarters of the operations counted. The source is then coded in order,
// as on one thread. A lower fraction sends more sources to one thread; a higher one starts
// threads that mostly wait for the one with the large tree.
bool OneTreeHoldsMost(const std::uint32_t (&count)[256]);

// How much of a share of the trees the calling thread replays is counted in ShareSteps: more
// steps let it follow the helpers' pace more finely, and take longer to get there.
constexpr unsigned ShareSteps = 16;

// Shares the trees out between threads threads (2 to MaxThreads) by their operations, the
// largest first, into owner (0 the calling thread, i + 1 helper i). The calling thread reads
// and codes too: it starts with (ShareSteps - mainShare) / ShareSteps of an even share already
// counted. A tree stays with its thread of the stretch before (before) while that thread's work
// stays within an eighth of the even share (and one operation): a tree that moves finds its nodes
// in no cache of its new thread. Otherwise it goes to the thread with the least work. A wider
// margin moves fewer trees but lets one thread have more work than the others; with none, every
// tree that tips its thread over the even share moves.
void ShareTrees(const std::uint32_t (&count)[256], const std::uint8_t (&before)[256],
                std::size_t threads, unsigned mainShare, std::uint8_t (&owner)[256]);

// Lists the operations of positions first to end of the trees that owner gives thread k, in
// their order, into ops (OpsSize entries), as MatchTree::Replay takes them. Returns how many.
std::size_t ListOperations(const std::uint8_t* text, const std::uint8_t (&owner)[256],
                           std::size_t k, std::int64_t first, std::int64_t end, std::uint32_t* ops);

// After a pack on this thread: how many times a helper thread replayed operations of a stretch
// (once for each helper and stretch it had operations in). 0 for a pack that went in order.
// Which thread replays what depends on the timing: for tests that check that threads worked,
// not for how many.
unsigned HelperReplays();
