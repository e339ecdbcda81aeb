// yalpack: packs, restores, lists and checks files of the YALLZSS1 format.
//
//   yalpack pack [-f] [-c] SRC [DST]    yalpack pack -m FILE...
//   yalpack unpack [-f] [-c] SRC [DST]  yalpack unpack -m FILE...
//   yalpack info [--json] FILE...       yalpack test FILE...
//
// Exit status 0 on success, 1 when a job failed (the others still run), 2 for a usage error.
// A failure is reported on stderr as "yalpack: PATH: TEXT". This file reads the command line
// and hands the work to the jobs (job.h, batch.h, scan.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/command_line.h"
#include "cli/job.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/scan.h"
#include "cli/threads.h"
#include "fileutil/fileutil.h"
#include "platform/file_host/file_host.h"

#ifndef YAL_VERSION
#define YAL_VERSION "0"
#endif

namespace {

const char* const UsageText =
    "usage: yalpack pack [-fcqv] [--name NAME] SRC [DST]\n"
    "       yalpack pack -m [-fqv] [-T N] FILE...\n"
    "       yalpack unpack [-fcqv] SRC [DST]\n"
    "       yalpack unpack -m [-fqv] [-T N] FILE...\n"
    "       yalpack info [--json] [-T N] FILE...\n"
    "       yalpack test [-qv] [-T N] FILE...\n";

const char* const HelpText =
    "Packs files into the YALLZSS1 format and restores them.\n"
    "\n"
    "Commands:\n"
    "  pack SRC [DST]     pack SRC into DST; without DST, into a file beside SRC named by the\n"
    "                     first 8 characters of its base name and .inf (README.TXT: readme.inf)\n"
    "  unpack SRC [DST]   restore SRC into DST; without DST, beside SRC under the name stored\n"
    "                     in its header (only a plain file name is taken)\n"
    "  info FILE...       the stored name, packed and restored sizes and ratio of each file\n"
    "  test FILE...       check that each is a packed file whose body ends on a whole item\n"
    "\n"
    "Options:\n"
    "  -c, --stdout       write to standard output (as DST '-' does); SRC '-' reads standard "
    "input\n"
    "  -m, --multiple     every operand is a source, each packed or restored beside itself\n"
    "  -f, --force        replace existing output; pack to a terminal\n"
    "  -q, --quiet        no progress and no notes, only errors\n"
    "  -v, --verbose      say what was done with each file\n"
    "  -T, --threads N    use up to N threads: for several files at once, and for each\n"
    "                     file's encoder (0, the default: one per free core; 1: no thread)\n"
    "      --codepage CP  the character set of the names in packed files: a Windows code\n"
    "                     page number (default 1252; 437, 850, 932, 65001 for UTF-8, ...)\n"
    "      --name NAME    the name stored in the header when packing standard input\n"
    "      --json         info as JSON\n"
    "  -h, --help         this text\n"
    "      --version      the version\n"
    "\n"
    "Exit status: 0 success, 1 a job failed, 2 usage error.\n";

/* ---------------------------------------------------------------------------------------- */
/* The command line                                                                          */
/* ---------------------------------------------------------------------------------------- */

// What went to standard output must have arrived there: a full disk, a closed output or a
// failed close is a failure of the command, not a success with a truncated result.
int Finish(int status) {
    bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    written = std::fclose(stdout) == 0 && written;
    if (!written) {
        Fail("(standard output)", ErrorText(WriteFault));
        return 1;
    }
    return status;
}

int UsageError(const std::string& why) {
    if (!why.empty()) WriteText(StdStream::Error, "yalpack: " + why + "\n");
    std::fputs(UsageText, stderr);
    return 2;
}

// The value of a long option: "--option VALUE" (the next argument, taken) or "--option=VALUE";
// nullptr when args[i] is not that option, NoValue when its value is missing.
const char* const NoValue = "";
const char* OptionValue(const std::vector<std::string>& args, std::size_t& i, const char* option) {
    const std::string& arg = args[i];
    const std::size_t length = std::strlen(option);
    if (arg == option) return ++i < args.size() ? args[i].c_str() : NoValue;
    if (arg.compare(0, length, option) == 0 && arg.size() > length && arg[length] == '=')
        return arg.c_str() + length + 1;
    return nullptr;
}

// N of -T N: a count of threads, 0 for one per free core.
bool ParseThreads(const std::string& text, unsigned& threads) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    threads = static_cast<unsigned>(std::atoi(text.c_str()));
    return true;
}

// The file operands as the program is to take them. On Windows, where the shell leaves
// wildcards to the program, each operand with * or ? in its name stands for the files it
// matches; a pattern that matches nothing is said (and makes the command fail), and the
// other operands are still done. Elsewhere the shell has expanded them already.
std::vector<std::string> FileOperands(const std::vector<Argument>& given, bool& unmatched) {
    unmatched = false;
#ifdef _WIN32
    ExpandedOperands expanded = ExpandOperands(given, ListDirectory, FileExists);
    for (const std::string& pattern : expanded.Unmatched) Fail(pattern, "no file matches");
    unmatched = !expanded.Unmatched.empty();
    return expanded.Operands;
#else
    std::vector<std::string> operands;
    for (const Argument& argument : given) operands.push_back(argument.Text);
    return operands;
#endif
}

int Main(const std::vector<Argument>& arguments) {
    std::vector<std::string> args;
    for (const Argument& argument : arguments) args.push_back(argument.Text);
    const std::size_t argc = args.size();
    std::string command;
    std::vector<Argument> given;
    Switches switches;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < argc; ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            if (command.empty())
                command = arg;
            else
                given.push_back(arguments[i]);
            continue;
        }
        if (arg == "--")
            optionsEnded = true;
        else if (arg == "--help")
            command = "--help";
        else if (arg == "--version")
            command = "--version";
        else if (arg == "--force")
            switches.Force = true;
        else if (arg == "--quiet")
            switches.Quiet = true;
        else if (arg == "--verbose")
            switches.Verbose = true;
        else if (arg == "--stdout")
            switches.ToStdout = true;
        else if (arg == "--multiple")
            switches.Multiple = true;
        else if (arg == "--json")
            switches.Json = true;
        else if (const char* nameValue = OptionValue(args, i, "--name")) {
            if (nameValue == NoValue) return UsageError("--name needs a NAME");
            switches.Name = nameValue;
        } else if (const char* pageValue = OptionValue(args, i, "--codepage")) {
            if (pageValue == NoValue) return UsageError("--codepage needs a code page number");
            const std::string number = pageValue;
            if (number.empty() || number.size() > 5 ||
                number.find_first_not_of("0123456789") != std::string::npos)
                return UsageError("--codepage takes a code page number (1252, 437, 850, 932, ...)");
            switches.CodePageNumber = static_cast<unsigned>(std::atoi(number.c_str()));
        } else if (const char* threadsValue = OptionValue(args, i, "--threads")) {
            if (threadsValue == NoValue) return UsageError("--threads needs a count");
            if (!ParseThreads(threadsValue, switches.ThreadsAsked))
                return UsageError("--threads takes a count, 0 to 9999");
        } else if (arg[1] == '-') {
            return UsageError("unknown option " + arg);
        } else {
            for (std::size_t k = 1; k < arg.size(); ++k) {
                switch (arg[k]) {
                    case 'f':
                        switches.Force = true;
                        break;
                    case 'q':
                        switches.Quiet = true;
                        break;
                    case 'v':
                        switches.Verbose = true;
                        break;
                    case 'c':
                        switches.ToStdout = true;
                        break;
                    case 'm':
                        switches.Multiple = true;
                        break;
                    case 'h':
                        command = "--help";
                        break;
                    case 'T': {
                        // -T N or -TN: the rest of the word, or the next one.
                        std::string count = arg.substr(k + 1);
                        if (count.empty()) {
                            if (++i == argc) return UsageError("-T needs a count");
                            count = args[i];
                        }
                        if (!ParseThreads(count, switches.ThreadsAsked))
                            return UsageError("-T takes a count, 0 to 9999");
                        k = arg.size();
                        break;
                    }
                    default:
                        return UsageError(std::string("unknown option -") + arg[k]);
                }
            }
        }
    }
    if (switches.Quiet) switches.Verbose = false;
    if (command == "--help") {
        std::fputs(UsageText, stdout);
        std::fputs("\n", stdout);
        std::fputs(HelpText, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("yalpack %s\n", YAL_VERSION);
        return 0;
    }
    if (command.empty()) return UsageError("");
    bool unmatched = false;
    const std::vector<std::string> operands = FileOperands(given, unmatched);
    if (unmatched && operands.empty()) return 1;
    // pack and unpack of one file take their operands by place: without a pattern's files
    // the others would take another meaning.
    if (unmatched && !switches.Multiple && command != "info" && command != "test") return 1;
    const int failed = unmatched ? 1 : 0;

    std::optional<CodePage> names = CodePage::Open(switches.CodePageNumber);
    if (!names) {
        const std::string number = std::to_string(switches.CodePageNumber);
        if (switches.CodePageNumber != Switches{}.CodePageNumber)
            return UsageError("unknown code page " + number);
        Fail("code page " + number, "this system can't convert it");
        return 1;
    }
    const Options options(switches,
                          ThreadsFor(switches.ThreadsAsked, CoreCount(),
                                     switches.ThreadsAsked == 0 ? BusyCores() : 0),
                          std::move(*names));
    CleanUpOnSignals();
    if (command == "info" || command == "test") {
        if (operands.empty()) return UsageError(command + " needs at least one FILE");
        for (const std::string& operand : operands)
            if (operand == "-") return UsageError(command + " reads files, not standard input");
        return std::max(failed,
                        command == "info" ? Info(options, operands) : Test(options, operands));
    }
    if (command != "pack" && command != "unpack")
        return UsageError("unknown command " + Printable(command));
    bool pack = command == "pack";
    if (!pack && options.Name != nullptr) return UsageError("--name is for pack");
    if (options.Multiple) {
        if (operands.empty()) return UsageError(command + " -m needs at least one FILE");
        if (options.ToStdout)
            return UsageError("-m and -c don't go together: each file has its own output");
        for (const std::string& operand : operands)
            if (operand == "-") return UsageError("-m takes files, not standard input");
        if (options.Name != nullptr) return UsageError("--name is for standard input, not for -m");
        return RunJobs(options, pack, operands) ? failed : 1;
    }
    for (const std::string& operand : operands)
        if (operand.empty()) return UsageError("an empty name is no file");
    if (operands.empty() || operands.size() > 2)
        return UsageError(command + " takes SRC and at most one DST (use -m for several files)");
    if (options.ToStdout && operands.size() == 2) return UsageError("-c and DST don't go together");
    if (options.Name != nullptr && operands[0] != "-")
        return UsageError("--name is for standard input");
    return RunOneJob(options, pack, operands[0], operands.size() == 2 ? operands[1] : "") ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    UseBinaryStdio();
#ifdef _WIN32
    // The command line itself, in UTF-16, so that nothing depends on a code page and the
    // quotes that keep a name from being a pattern are seen.
    (void)argc;
    (void)argv;
    std::vector<Argument> arguments = WindowsArguments();
#else
    std::vector<Argument> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back({argv[i], false});
#endif
    return Finish(Main(arguments));
}
