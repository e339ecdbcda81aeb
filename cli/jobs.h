// The file jobs of yalpack: pack and unpack, one file or several at once, and info and test.
#pragma once

#include <string>
#include <vector>

#include "options.h"

// One pack or unpack. destination "" means the default name beside the source, "-" standard
// output; source "-" is standard input. False when it failed (said on standard error).
bool RunOneJob(const Options& options, bool pack, const std::string& source,
               const std::string& destination);

// pack -m or unpack -m: every operand a source, each done beside itself, on up to
// options.Threads threads shared between the files at once and their encoders, with the
// messages in the order of the operands. False when any job failed; the others are still done.
bool RunJobs(const Options& options, bool pack, const std::vector<std::string>& operands);

// info and test of several files, on up to options.Threads threads; exit status 0 or 1.
int Info(const Options& options, const std::vector<std::string>& files);
int Test(const Options& options, const std::vector<std::string>& files);
