// The host functions that are the same everywhere.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/file_host/file_host.h"
#include "platform/system/ascii.h"
#include "platform/system/path_name.h"

std::string DirectoryOf(const std::string& path) {
    return path.substr(0, NameStart(path, HostNameRule));
}
std::string NameOf(const std::string& path) { return path.substr(NameStart(path, HostNameRule)); }

bool IsWindowsDeviceName(const std::string& name) {
    std::string stem = AsciiUpper(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const char* const devices[] = {"CON",    "PRN",    "AUX",    "NUL",
                                          "CLOCK$", "CONIN$", "CONOUT$"};
    for (const char* device : devices)
        if (stem == device) return true;
    if (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0) return false;
    // COM0 to COM9 and LPT0 to LPT9, and with the superscript digits 1, 2 and 3 (U+00B9,
    // U+00B2, U+00B3 in UTF-8), which Windows takes for the same devices.
    if (stem.size() == 4) return stem[3] >= '0' && stem[3] <= '9';
    return stem.size() == 5 && stem[3] == '\xC2' &&
           (stem[4] == '\xB9' || stem[4] == '\xB2' || stem[4] == '\xB3');
}

bool SameData(const FileFacts& a, const FileFacts& b) {
    auto holdsData = [](const FileFacts& facts) {
        return facts.Kind == FileKind::Regular || facts.Kind == FileKind::BlockDevice;
    };
    // A volume of 0 is one the system did not tell: the file alone decides then, since taking
    // two files for one only refuses a job, while the opposite would destroy a file.
    bool sameVolume =
        a.Identity.Volume == b.Identity.Volume || a.Identity.Volume == 0 || b.Identity.Volume == 0;
    return holdsData(a) && holdsData(b) && sameVolume && a.Identity.Index == b.Identity.Index;
}

std::string ReasonOf(std::string sentence) {
    while (!sentence.empty() && (sentence.back() == '\n' || sentence.back() == '\r' ||
                                 sentence.back() == '.' || sentence.back() == ' '))
        sentence.pop_back();
    // "No space left on device": "no space left on device"; a word in capitals stays.
    if (!sentence.empty() && (sentence.size() < 2 || !IsAsciiUpper(sentence[1])))
        sentence[0] = AsciiLower(sentence[0]);
    return sentence;
}

unsigned CoresOfQuota(long long quota, long long period, unsigned cores) {
    if (quota <= 0 || period <= 0) return cores;
    const long long allowed = (quota + period - 1) / period;
    return static_cast<unsigned>(std::max(1LL, std::min<long long>(allowed, cores)));
}

unsigned CoresOfCpuMax(const std::string& cpuMax, unsigned cores) {
    long long quota = 0, period = 0;
    char first[32] = {};
    if (std::sscanf(cpuMax.c_str(), "%31s %lld", first, &period) != 2) return cores;
    if (std::string(first) == "max") return cores;
    char* end = nullptr;
    quota = std::strtoll(first, &end, 10);
    if (end == first || *end != '\0') return cores;
    return CoresOfQuota(quota, period, cores);
}

unsigned BusyOfLoadLine(const std::string& line, unsigned cores) {
    double averages[3];
    long long runnable = 0, total = 0;
    if (std::sscanf(line.c_str(), "%lf %lf %lf %lld/%lld", &averages[0], &averages[1], &averages[2],
                    &runnable, &total) != 5 ||
        runnable < 1 || cores < 1)
        return 0;
    return static_cast<unsigned>(std::min<long long>(runnable - 1, cores - 1));
}

double Now() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}
