// info and test: what the header and body of each packed file say, without restoring it.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"

// info and test of several files, on up to options.Threads threads, with the results in the
// order of the files; exit status 0 or 1.
int Info(const Options& options, const std::vector<std::string>& files);
int Test(const Options& options, const std::vector<std::string>& files);
