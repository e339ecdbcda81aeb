/*
 * Splits the tree work of a stretch of positions between threads. CountOperations weighs each tree
 * by the first byte of its strings, OneTreeHoldsMost judges from those counts whether sharing
 * pays, ShareTrees turns them into owners, and ListOperations lets a thread filter the common
 * sequence down to its own trees.
 */
#include "codec/stretch_plan.h"

#include <algorithm>
#include <cstring>

void CountOperations(const std::uint8_t* text, std::int64_t first, std::int64_t end,
                     std::uint32_t (&count)[256]) {
    std::memset(count, 0, sizeof count);
    ForEachOperation(first, end, [&](unsigned node, bool, bool) { ++count[text[node]]; });
}

bool OneTreeHoldsMost(const std::uint32_t (&count)[256]) {
    std::uint64_t total = 0, largest = 0;
    for (unsigned t = 0; t < 256; ++t) {
        total += count[t];
        largest = std::max<std::uint64_t>(largest, count[t]);
    }
    // Exactly three quarters is not enough: 75 of 100 compares 300 with 300.
    return 4 * largest > 3 * total;
}

void ShareTrees(const std::uint32_t (&count)[256], const std::uint8_t (&before)[256],
                std::size_t threads, unsigned mainShare, std::uint8_t (&owner)[256]) {
    unsigned order[256];
    for (unsigned t = 0; t < 256; ++t) order[t] = t;
    // The tie on byte value fixes the order, which std::sort leaves open among equals.
    std::sort(order, order + 256, [&](unsigned a, unsigned b) {
        return count[a] != count[b] ? count[a] > count[b] : a < b;
    });
    std::uint64_t load[MaxThreads] = {};
    std::uint64_t total = 0;
    for (unsigned t = 0; t < 256; ++t) total += count[t];
    // For 24576 operations, 4 threads and mainShare 4, the even share is 6144: thread 0 starts at
    // 6144 * 12 / 16 = 4608, and fair is 6144 + 768 + 1 = 6913.
    load[0] = total / threads * (ShareSteps - mainShare) / ShareSteps;
    const std::uint64_t fair = total / threads + total / threads / 8 + 1;
    for (unsigned t : order) {
        std::size_t best = before[t];
        if (load[best] + count[t] > fair) {
            for (std::size_t k = 0; k < threads; ++k)
                if (load[k] < load[best]) best = k;
        }
        owner[t] = static_cast<std::uint8_t>(best);
        load[best] += count[t];
    }
}

// Each thread lists its own: the list is then in its own cache, and no other thread's.
std::size_t ListOperations(const std::uint8_t* text, const std::uint8_t (&owner)[256],
                           std::size_t k, std::int64_t first, std::int64_t end,
                           std::uint32_t* ops) {
    bool mine[256];
    for (unsigned t = 0; t < 256; ++t) mine[t] = owner[t] == k;
    std::size_t n = 0;
    ForEachOperation(first, end, [&](unsigned node, bool add, bool keep) {
        // n never exceeds the number of operations seen before, so the unconditional write stays
        // within OpsSize entries.
        ops[n] = add ? MatchTree::Add(node, keep) : MatchTree::Remove(node);
        n += mine[text[node]];  // written always, kept when it is this thread's
    });
    return n;
}
