// The options of a yalpack command: as the command line gives them, and as the jobs run with
// them once Main has settled the thread count and opened the code page.
#pragma once

#include <utility>

#include "cli/code_page.h"
#include "codec/codec.h"

// What the command line asked for; nothing is opened or looked up yet.
struct Switches {
    bool Force = false, Quiet = false, Verbose = false, ToStdout = false, Multiple = false,
         Json = false;
    const char* Name = nullptr;  // header name for standard input
    // Threads for the files at once and each file's encoder, as asked: 0 is one per core, the
    // default, since the output never depends on it.
    unsigned ThreadsAsked = 0;
    // The character set of the names in packed files: Windows' Western one, where the format
    // comes from, unless told otherwise.
    unsigned CodePageNumber = 1252;
};

// What every job reads, built once by Main and passed down.
struct Options : Switches {
    Options(const Switches& switches, unsigned threads, CodePage names)
        : Switches(switches), Threads(threads), Names(std::move(names)) {}

    unsigned Threads;  // Invariant: 1 to the codec's limit (ThreadsFor).
    // The most threads a file's encoder gets of them: all when -T was asked, otherwise those
    // it uses to advantage.
    unsigned EncoderThreadsAtMost() const { return ThreadsAsked != 0 ? MaxThreads : UsefulThreads; }
    CodePage Names;  // the code page of every name field read or written
};
