// How many threads a command uses, and how the files worked on at once share them with each
// file's encoder. Arithmetic only: no thread is started here.
#pragma once

#include <cstddef>

#include "codec/codec.h"

// The threads of a command whose -T is asked, on a system with cores cores of which other work
// keeps busy busy: 0 is one per free core, at least one; an -T asked is taken as it is.
// The one place the count is clamped: 1 to the codec's MaxThreads, which is also the most a
// command uses.
unsigned ThreadsFor(unsigned asked, unsigned cores, unsigned busy = 0);

// threads shared out between files worked on at once, each on a thread of its own.
struct ThreadSplit {
    unsigned Threads = 1;
    unsigned Files = 1;  // worked on at once; Invariant: 1 to Threads

    // The encoder threads of the file on the slot-th of the Files threads (0 to Files - 1),
    // counting the one it runs on. Together the slots have Threads, none idle.
    unsigned EncoderThreads(unsigned slot) const;
};

// As many files at once as there are threads, when there are files enough; the threads left
// over go to their encoders.
ThreadSplit SplitThreads(unsigned threads, std::size_t files);
