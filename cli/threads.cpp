#include "cli/threads.h"

#include <algorithm>

unsigned ThreadsFor(unsigned asked, unsigned cores, unsigned busy) {
    const unsigned threads = asked != 0 ? asked : cores > busy ? cores - busy : 1;
    return std::min(std::max(threads, 1u), MaxThreads);
}

unsigned ThreadSplit::EncoderThreads(unsigned slot) const {
    // The remainder of an even share goes one each to the first slots.
    return Threads / Files + (slot < Threads % Files ? 1 : 0);
}

ThreadSplit SplitThreads(unsigned threads, std::size_t files) {
    ThreadSplit split;
    split.Threads = std::max(threads, 1u);
    split.Files = static_cast<unsigned>(
        std::max<std::size_t>(std::min<std::size_t>(split.Threads, files), 1));
    return split;
}
