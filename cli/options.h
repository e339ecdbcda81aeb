// The options of a yalpack command, as the command line gave them.
#pragma once

struct Options {
    bool Force = false, Quiet = false, Verbose = false, ToStdout = false, Multiple = false,
         Json = false;
    const char* Name = nullptr;  // header name for standard input
    unsigned Threads = 1;        // jobs at once; 0 is one per core until the command starts
};

extern Options Opt;
