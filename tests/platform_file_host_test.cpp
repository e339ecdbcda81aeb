// The new file of a job: it takes its destination's place only when complete, never takes the
// place of a file without consent, and leaves nothing behind when it fails, also when putting
// it in place fails.
#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/file_host/file_host.h"
#include "platform/system/dos_errors.h"
#include "tests/support/fault_seam.h"
#include "tests/support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The names in a folder other than the ones a test made.
std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes text through the new file's handle.
void Fill(NewFile& file, const std::string& text) {
    ErrorCode error = 0;
    ASSERT_EQ(Dos.Write(file.Handle(), text.data(), static_cast<unsigned>(text.size()), &error),
              static_cast<long>(text.size()));
}

struct CommitCase {
    const char* Name;
    bool OldFile;  // a file is at the destination before
    bool Replace;  // the commit may replace it
    int FailMove;  // putting the file in place: 0 works, 1 fails once, 2 fails every time
    bool Placed;   // the new file is at the destination afterwards
    bool Exists;   // the commit reports that a file is there
    ErrorCode Error;
};

class NewFileCommit : public ::testing::TestWithParam<CommitCase> {};

TEST_P(NewFileCommit, PlacesTheFileOrLeavesEverythingAsItWas) {
    const CommitCase& c = GetParam();
    TempDir dir;
    const std::string target = dir / "out.inf";
    if (c.OldFile) WriteFile(target, ToBytes("old"));
    {
        NewFile file;
        ErrorCode error = 0;
        ASSERT_TRUE(file.Create(target, error)) << error;
        Fill(file, "new");
        bool exists = false;
        bool committed;
        if (c.FailMove != 0) {
            FaultScope fault(c.FailMove == 1 ? Fault::Fail(Call::Place, 1, AccessDenied)
                                             : Fault::FailFrom(Call::Place, 1, AccessDenied));
            committed = file.Commit(0644, c.Replace, exists, error);
            EXPECT_TRUE(fault.Fired());
        } else {
            committed = file.Commit(0644, c.Replace, exists, error);
        }
        EXPECT_EQ(committed, c.Placed);
        EXPECT_EQ(exists, c.Exists);
        EXPECT_EQ(error, c.Error);
    }
    const std::string expected = c.Placed ? "new" : c.OldFile ? "old" : "";
    if (expected.empty())
        EXPECT_FALSE(Exists(target));
    else
        EXPECT_EQ(ReadFile(target), ToBytes(expected));
    // Nothing but the destination: no unfinished file under any name.
    std::vector<std::string> left = Names(dir);
    EXPECT_EQ(left, (expected.empty() ? std::vector<std::string>{}
                                      : std::vector<std::string>{"out.inf"}));
}

const CommitCase CommitCases[] = {
    {"NewName", false, false, 0, true, false, 0},
    {"ReplacesWithConsent", true, true, 0, true, false, 0},
    {"KeepsAnOldFileWithoutConsent", true, false, 0, false, true, 0},
    {"FailedMoveToANewName", false, false, 1, false, false, AccessDenied},
    {"FailedMoveOverAnOldFile", true, true, 2, false, false, AccessDenied},
#ifdef _WIN32
    // Windows refuses to replace a file that is open for a moment: the move is tried again.
    {"ReplacesOnceAMomentaryHoldEnds", true, true, 1, true, false, 0},
#endif
};

INSTANTIATE_TEST_SUITE_P(Cases, NewFileCommit, ::testing::ValuesIn(CommitCases),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST(NewFile, AbandonedOrDestroyedLeavesNothing) {
    TempDir dir;
    ErrorCode error = 0;
    {
        NewFile file;
        ASSERT_TRUE(file.Create(dir / "a.inf", error));
        Fill(file, "partial");
        file.Abandon();
        NewFile other;
        ASSERT_TRUE(other.Create(dir / "b.inf", error));
        Fill(other, "partial");
    }
    EXPECT_TRUE(Names(dir).empty());
}

TEST(NewFile, MissingFolderIsPathNotFound) {
    TempDir dir;
    NewFile file;
    ErrorCode error = 0;
    EXPECT_FALSE(file.Create(dir / "no/a.inf", error));
    EXPECT_EQ(error, PathNotFound);
}

}  // namespace

namespace {

// Spellings of one entry, also before the file exists, against spellings of another.
TEST(EntryPlace, OneEntryUnderEverySpelling) {
    TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir / "sub"));
    const std::string a = dir / "a.inf";
    const EntryPlace place = PlaceOf(a);
    ASSERT_TRUE(place.Known);
    const struct {
        std::string Path;
        bool Same;
    } rows[] = {
        {a, true},
        {dir / "sub/../a.inf", true},
        {dir / "./a.inf", true},
        {dir / "b.inf", false},
        {dir / "sub/a.inf", false},
        {dir / "missing/a.inf", false},
#ifdef _WIN32
        // The folder's own rules for names: case-blind, trailing dots and spaces dropped.
        {dir / "A.INF", true},
        {dir / "a.inf.", true},
        {dir / "a.inf .", true},
        {dir / "sub\\..\\A.inf", true},
#else
        {dir / "A.INF", false},
        {dir / "a.inf.", false},
#endif
    };
    for (const auto& row : rows)
        EXPECT_EQ(SameEntry(place, PlaceOf(row.Path)), row.Same) << row.Path;
    EXPECT_FALSE(SameEntry(PlaceOf(dir / "missing/a.inf"), PlaceOf(dir / "missing/a.inf")))
        << "no file can come to be in a folder that is not there";
}

#ifndef _WIN32
// A link names the entry it leads to, whether that exists yet or not.
TEST(EntryPlace, LinksLeadToTheirEntry) {
    TempDir dir;
    std::filesystem::create_symlink("a.inf", dir / "link.inf");
    std::filesystem::create_symlink("link.inf", dir / "link2.inf");
    EXPECT_TRUE(SameEntry(PlaceOf(dir / "a.inf"), PlaceOf(dir / "link.inf")));
    EXPECT_TRUE(SameEntry(PlaceOf(dir / "a.inf"), PlaceOf(dir / "link2.inf")));
    std::filesystem::create_symlink("loop.inf", dir / "loop.inf");
    EXPECT_FALSE(PlaceOf(dir / "loop.inf").Known);
}
#endif

#ifndef _WIN32
// Whoever may write the folder can put a link in the place of a new file's own name: the link
// is never moved onto the output nor removed, and the output is left as it was.
TEST(NewFile, NameTakenOverByAnotherIsNeitherPlacedNorRemoved) {
    for (const bool replace : {false, true}) {
        TempDir dir;
        const std::string target = dir / "out.inf";
        WriteFile(dir / "planted.txt", ToBytes("planted"));
        if (replace) WriteFile(target, ToBytes("old"));
        NewFile file;
        ErrorCode error = 0;
        ASSERT_TRUE(file.Create(target, error));
        Fill(file, "new");
        std::string own;
        for (const std::string& name : Names(dir))
            if (name.find(".yalpack-") != std::string::npos) own = dir / name;
        if (own.empty()) {
            // The named test build must never end here: its new files always have a name.
            ASSERT_TRUE(UseUnnamedNewFiles)
                << "a new file without a name: " << ::testing::PrintToString(Names(dir));
            GTEST_SKIP() << "the new file has no name until it is complete";
        }
        std::filesystem::remove(own);
        std::filesystem::create_symlink(dir / "planted.txt", own);
        bool exists = false;
        EXPECT_FALSE(file.Commit(0644, replace, exists, error));
        EXPECT_EQ(error, AccessDenied);
        EXPECT_TRUE(std::filesystem::is_symlink(own)) << "another's name was removed";
        EXPECT_EQ(Exists(target), replace);
        if (replace) {
            EXPECT_EQ(ReadFile(target), ToBytes("old"));
        }
        EXPECT_EQ(ReadFile(dir / "planted.txt"), ToBytes("planted"));
    }
}
#endif

}  // namespace

namespace {

// What a CPU quota and the system's load leave to a default count of threads.
TEST(Cores, QuotasAndLoadLeaveTheirShare) {
    const struct {
        const char* CpuMax;
        unsigned Cores, Allowed;
    } quotas[] = {
        {"max 100000\n", 15, 15},      // no quota
        {"200000 100000\n", 15, 2},    // a container of 2 CPUs
        {"150000 100000\n", 15, 2},    // 1.5 CPUs: rounded up
        {"50000 100000\n", 15, 1},     // half a CPU still runs one thread
        {"3200000 100000\n", 15, 15},  // more than the affinity allows
        {"", 15, 15},                  // no cgroup file
        {"junk\n", 15, 15},
        {"12x 100000\n", 15, 15},
    };
    for (const auto& row : quotas)
        EXPECT_EQ(CoresOfCpuMax(row.CpuMax, row.Cores), row.Allowed) << row.CpuMax;
    EXPECT_EQ(CoresOfQuota(-1, 100000, 8), 8u);  // cgroup v1's "no quota"
    EXPECT_EQ(CoresOfQuota(250000, 100000, 8), 3u);

    const struct {
        const char* Line;
        unsigned Cores, Busy;
    } loads[] = {
        {"0.10 0.20 0.30 1/250 1234\n", 15, 0},  // only the caller runs
        {"7.80 6.00 5.00 8/300 1234\n", 15, 7},  // seven busy loops beside it
        {"40.0 30.0 20.0 60/900 1\n", 15, 14},   // more runnable than cores
        {"", 15, 0},
        {"0.10 0.20 0.30\n", 15, 0},
    };
    for (const auto& row : loads)
        EXPECT_EQ(BusyOfLoadLine(row.Line, row.Cores), row.Busy) << row.Line;
}

#ifdef _WIN32
// A job object's hard cap on the CPU rate holds the cores to its share of the system's; Wine
// runs no program in such a job, so the table gives the answers Windows would.
TEST(Cores, AJobsHardCpuCapLimitsTheCores) {
    const JobServices saved = Jobs;
    static unsigned long flags, rate;
    Jobs.QueryCpuRate = [](unsigned long* f, unsigned long* r) {
        *f = flags;
        *r = rate;
        return true;
    };
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const unsigned all = CoreCount();  // no cap yet: the affinity's
    flags = JOB_OBJECT_CPU_RATE_CONTROL_ENABLE | JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP;
    rate = 10000 / info.dwNumberOfProcessors;  // one core's share
    EXPECT_EQ(CoreCount(), 1u);
    flags = JOB_OBJECT_CPU_RATE_CONTROL_ENABLE;  // a weight, no cap
    EXPECT_EQ(CoreCount(), all);
    Jobs = saved;
    EXPECT_EQ(CoreCount(), all);
}
#endif

}  // namespace
