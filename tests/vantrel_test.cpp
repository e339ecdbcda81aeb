// The real launcher, run as a user runs it: a copy of vantrel.exe named SETUP.EXE beside a
// SETUP.BIN that holds the test installer (support/test_installer.cpp), which records how it
// was started. The launcher's temporary folder is the test's own, so that what it leaves
// there can be counted.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codec.h"
#include "fileutil.h"
#include "gui_driver.h"
#include "test_files.h"

namespace fs = std::filesystem;
using namespace gui;

namespace {

struct Record {
    std::string Mode, CommandLine, Directory, Program;
};

std::vector<Record> ReadRecords(const std::string& log) {
    std::vector<Record> records;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        Record record;
        std::size_t mode = line.find(' ') + 1;
        std::size_t cmd = line.find(" cmd="), cwd = line.find(" cwd="), exe = line.find(" exe=");
        if (cmd == std::string::npos || cwd == std::string::npos || exe == std::string::npos)
            continue;
        record.Mode = line.substr(mode, cmd - mode);
        record.CommandLine = line.substr(cmd + 5, cwd - cmd - 5);
        record.Directory = line.substr(cwd + 5, exe - cwd - 5);
        record.Program = line.substr(exe + 5);
        records.push_back(record);
    }
    return records;
}

// Sets an environment variable for the lifetime of the object.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const std::string& value) : Name(name) {
        char old[1024];
        DWORD length = GetEnvironmentVariableA(name, old, sizeof old);
        Had = length > 0 && length < sizeof old;
        if (Had) Old = old;
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~EnvironmentOverride() { SetEnvironmentVariableA(Name, Had ? Old.c_str() : nullptr); }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    const char* Name;
    bool Had = false;
    std::string Old;
};

class Launcher : public ::testing::Test {
protected:
    // Makes dir\<name>.EXE (the launcher) and, unless bin is null, dir\<name>.BIN.
    void Ship(const std::string& dir, const std::string& name, const Bytes* bin) {
        LauncherDir = dir;
        fs::create_directories(dir);
        LauncherPath = (fs::path(dir) / (name + ".EXE")).string();
        fs::copy_file(YAL_VANTREL_EXE, LauncherPath, fs::copy_options::overwrite_existing);
        BinPath = (fs::path(dir) / (name + ".BIN")).string();
        if (bin != nullptr) WriteFile(BinPath, *bin);
        Shipped.push_back(LauncherPath);
        Shipped.push_back(BinPath);
    }

    static Bytes PackedInstaller() {
        TempDir dir;
        EXPECT_EQ(PackFile(YAL_TEST_INSTALLER_EXE, (dir / "installer.bin").c_str()), 0);
        return ReadFile(dir / "installer.bin");
    }

    // Starts the launcher from another directory, with the test's temporary folder.
    void Start(const std::string& installerMode = "exit", const std::string& tempName = "Temp") {
        TempFolder = Dir / tempName;
        fs::create_directories(TempFolder);
        Log = Dir / "installer.log";
        // The launcher inherits these; the test's own temporary folder must not change.
        EnvironmentOverride tmp("TMP", TempFolder), temp("TEMP", TempFolder);
        EnvironmentOverride log("YAL_INSTALLER_LOG", Log),
            mode("YAL_INSTALLER_MODE", installerMode);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        std::string commandLine = "\"" + LauncherPath + "\"";
        ASSERT_TRUE(CreateProcessA(LauncherPath.c_str(), commandLine.data(), nullptr, nullptr,
                                   FALSE, 0, nullptr, "C:\\", &startup, &Process))
            << GetLastError();
    }

    DWORD ExitCode(DWORD wait = Patience) {
        if (WaitForSingleObject(Process.hProcess, wait) != WAIT_OBJECT_0) return STILL_ACTIVE;
        DWORD code = 0;
        GetExitCodeProcess(Process.hProcess, &code);
        return code;
    }

    bool StillRunning(DWORD wait) {
        return WaitForSingleObject(Process.hProcess, wait) == WAIT_TIMEOUT;
    }

    MessageBoxSeen WaitForMessageBox() {
        return gui::WaitForMessageBox(Process.hProcess, Process.dwProcessId);
    }

    std::vector<Record> WaitForRecords(std::size_t count) {
        for (DWORD waited = 0; waited < Patience; waited += 50) {
            std::vector<Record> records = ReadRecords(Log);
            if (records.size() >= count) return records;
            Sleep(50);
        }
        return ReadRecords(Log);
    }

    std::vector<std::string> TemporaryFiles() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(TempFolder))
            found.push_back(entry.path().string());
        return found;
    }

    // The installer's first record: started from the temporary file, quoted, with the
    // launcher's base name, in the launcher's directory.
    void ExpectStartedProperly(const Record& record, const std::string& baseName) {
        ASSERT_GE(record.CommandLine.size(), 2u);
        ASSERT_EQ(record.CommandLine[0], '"') << record.CommandLine;
        std::size_t close = record.CommandLine.find('"', 1);
        ASSERT_NE(close, std::string::npos);
        std::string temp = record.CommandLine.substr(1, close - 1);
        EXPECT_EQ(record.CommandLine.substr(close), "\" " + baseName) << "one space, the base name";
        EXPECT_EQ(Lower(temp), Lower(record.Program)) << "the program named is the one started";
        EXPECT_TRUE(SameFile(fs::path(temp).parent_path().string().c_str(), TempFolder.c_str()));
        std::string file = Lower(fs::path(temp).filename().string());
        EXPECT_EQ(file.substr(0, 3), "ins") << file;
        EXPECT_EQ(file.substr(file.size() - 4), ".tmp") << file;
        std::string expectedDir = LauncherDir;
        if (expectedDir.size() > 3 && expectedDir.back() == '\\') expectedDir.pop_back();
        EXPECT_EQ(Lower(record.Directory), Lower(expectedDir))
            << "the launcher's directory is current";
    }

    void TearDown() override {
        if (Process.hProcess != nullptr) {
            WriteFile(Log + ".release", {});
            if (WaitForSingleObject(Process.hProcess, Patience) != WAIT_OBJECT_0)
                TerminateProcess(Process.hProcess, 99);
            CloseHandle(Process.hProcess);
            CloseHandle(Process.hThread);
        }
        Sleep(100);  // let a released installer end before its file goes
        std::error_code error;
        for (const std::string& path : Shipped) fs::remove(path, error);
    }

    TempDir Dir;
    std::string LauncherDir, LauncherPath, BinPath, TempFolder, Log;
    std::vector<std::string> Shipped;
    PROCESS_INFORMATION Process = {};
};

TEST_F(Launcher, RestoresStartsWithItsBaseNameAndCleansUp) {
    Bytes bin = PackedInstaller();
    Ship(Dir / "app", "SETUP", &bin);
    Start();
    EXPECT_EQ(ExitCode(), 0u);
    std::vector<Record> records = ReadRecords(Log);
    ASSERT_EQ(records.size(), 1u);
    ExpectStartedProperly(records[0], "SETUP");
    EXPECT_TRUE(TemporaryFiles().empty()) << "the restored installer is deleted";
}

// Before the fix, the temporary file's name went unquoted before the argument: a temporary
// folder with a space started the wrong program.
TEST_F(Launcher, SpacesAndDeepDirectories) {
    Bytes bin = PackedInstaller();
    std::string deep =
        Dir / ("Program Files\\" + std::string(40, 'd') + "\\" + std::string(30, 'e'));
    ASSERT_GT(deep.size(), 67u) << "deeper than DOS's directory part";
    Ship(deep, "INSTALL", &bin);
    Start("exit", "Temp Files");
    EXPECT_EQ(ExitCode(), 0u);
    std::vector<Record> records = ReadRecords(Log);
    ASSERT_EQ(records.size(), 1u) << "the installer ran, and only it";
    ExpectStartedProperly(records[0], "INSTALL");
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(Launcher, InADriveRoot) {
    const char* drive = std::getenv("YAL_TEST_DRIVE_PRESENT");
    if (drive == nullptr) GTEST_SKIP() << "no test drive";
    Bytes bin = PackedInstaller();
    std::string name = "R" + std::to_string(GetCurrentProcessId() % 10000000);
    Ship(std::string(1, drive[0]) + ":\\", name, &bin);
    Start();
    EXPECT_EQ(ExitCode(), 0u);
    std::vector<Record> records = ReadRecords(Log);
    ASSERT_EQ(records.size(), 1u);
    ExpectStartedProperly(records[0], name);
}

TEST_F(Launcher, FailedRestoreShowsTheErrorAndLeavesNoTemporaryFile) {
    Bytes badMagic = ToBytes("YALLZSs1not a packed file at all");
    const struct {
        const char* What;
        const Bytes* Bin;
        const char* Text;
    } rows[] = {
        {"missing .BIN", nullptr, "DOS error #2, unable to start installer."},
        {"bad magic", &badMagic, "DOS error #11, unable to start installer."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        Ship(Dir / row.What, "SETUP", row.Bin);
        Start();
        MessageBoxSeen box = WaitForMessageBox();
        ASSERT_NE(box.Window, nullptr) << "no message box";
        EXPECT_EQ(box.Text, row.Text);
        EXPECT_EQ(box.Caption, "Error") << "no caption of its own";
        PostMessageA(box.Window, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(ExitCode(), 0u);
        EXPECT_TRUE(TemporaryFiles().empty())
            << "after any failed restore no temporary file remains";
        EXPECT_TRUE(ReadRecords(Log).empty()) << "nothing started";
        CloseHandle(Process.hProcess);
        CloseHandle(Process.hThread);
        Process = {};
    }
}

TEST_F(Launcher, SomethingThatIsNotAProgramStartsNothingAndShowsNothing) {
    Bytes headerOnly = ToBytes("YALLZSS1empty.exe");
    headerOnly.resize(21, 0);
    Ship(Dir / "app", "SETUP", &headerOnly);
    Start();
    EXPECT_EQ(ExitCode(), 0u) << "a box would keep it running";
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_TRUE(ReadRecords(Log).empty());
}

TEST_F(Launcher, QuitWhileWaitingEndsTheWaitAndKeepsTheFile) {
    Bytes bin = PackedInstaller();
    Ship(Dir / "app", "SETUP", &bin);
    Start("wait");
    ASSERT_EQ(WaitForRecords(1).size(), 1u);
    EXPECT_TRUE(StillRunning(300)) << "waits for the installer";
    bool posted = false;
    for (int i = 0; i < 100 && !posted; ++i) {
        posted = PostThreadMessageA(Process.dwThreadId, WM_QUIT, 0, 0);
        if (!posted) Sleep(50);
    }
    ASSERT_TRUE(posted);
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_EQ(TemporaryFiles().size(), 1u) << "the running installer's file stays";
}

TEST_F(Launcher, WaitsForASecondCopyOfTheInstaller) {
    Bytes bin = PackedInstaller();
    Ship(Dir / "app", "SETUP", &bin);
    Start("spawn");
    std::vector<Record> records = WaitForRecords(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Mode, "spawn");
    EXPECT_EQ(records[1].Mode, "wait");
    EXPECT_EQ(Lower(records[0].Program), Lower(records[1].Program));
    EXPECT_TRUE(StillRunning(1500)) << "the first copy has ended, the second still runs";
    WriteFile(Log + ".release", {});
    EXPECT_EQ(ExitCode(), 0u);
    Sleep(100);
    EXPECT_TRUE(TemporaryFiles().empty());
}

}  // namespace
