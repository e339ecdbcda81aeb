// The options of a yalpack command, as the command line gave them.
#pragma once

struct Options {
    bool Force = false, Quiet = false, Verbose = false, ToStdout = false, Multiple = false,
         Json = false;
    const char* Name = nullptr;  // header name for standard input
    // Threads for the files at once and each file's encoder; 0 is one per core, the default,
    // since the output never depends on it.
    unsigned Threads = 0;
    // The character set of the names in packed files: Windows' Western one, where the format
    // comes from, unless told otherwise.
    unsigned CodePage = 1252;
};

extern Options Opt;
