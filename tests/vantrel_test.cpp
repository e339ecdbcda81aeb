// The real launcher, run as a user runs it: a copy of vantrel.exe named SETUP.EXE beside a
// SETUP.BIN that holds the test installer (support/test_installer.cpp), which records how it
// was started. The launcher's temporary folder is the test's own, so that what it leaves
// there can be counted.
//
// It runs twice: on this build's 64-bit launcher, and on the 32-bit one that the package ships,
// named by the environment:
//     YAL_LAUNCHER, YAL_LAUNCHER_SEAM  the launcher and its test build (support/launch_seam.cpp)
//     YAL_LAUNCHER_MACHINE             x86 or x64 (the default): what both must be built for
#include <windows.h>
// This needs windows.h first.
#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "fileutil/fileutil.h"
#include "tests/support/gui_driver.h"
#include "tests/support/pe_resources.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using namespace gui;

namespace {

std::string FromEnvironment(const char* name, const char* otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : otherwise;
}

const std::string LauncherExe = FromEnvironment("YAL_LAUNCHER", YAL_VANTREL_EXE);
const std::string LauncherSeamExe = FromEnvironment("YAL_LAUNCHER_SEAM", YAL_VANTREL_SEAM_EXE);

// Without it, a run that should test the 32-bit launcher and was not handed it would test the
// 64-bit one again and pass.
TEST(LauncherUnderTest, IsBuiltForTheProcessorTheRunNames) {
    const std::string named = FromEnvironment("YAL_LAUNCHER_MACHINE", "x64");
    ASSERT_TRUE(named == "x86" || named == "x64") << named;
    const unsigned machine = named == "x86" ? pe::MachineX86 : pe::MachineX64;
    for (const std::string& program : {LauncherExe, LauncherSeamExe})
        EXPECT_EQ(pe::Machine(ReadFile(program)), machine) << program;
}

struct Record {
    DWORD ProcessId = 0;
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
        record.ProcessId = static_cast<DWORD>(std::strtoul(line.c_str(), nullptr, 10));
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

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The value of " name=" in a line of the seam's log: up to the next " word=" or the end.
std::string Field(const std::string& line, const std::string& name) {
    std::size_t start = line.find(" " + name + "=");
    if (start == std::string::npos) return "(missing)";
    start += name.size() + 2;
    std::size_t end = start;
    while (end < line.size()) {
        std::size_t space = line.find(' ', end);
        if (space == std::string::npos) return line.substr(start);
        std::size_t equals = line.find('=', space);
        std::size_t nextSpace = line.find(' ', space + 1);
        if (equals != std::string::npos && (nextSpace == std::string::npos || equals < nextSpace))
            return line.substr(start, space - start);
        end = space + 1;
    }
    return line.substr(start);
}

// True when the folder's rights are its own (none inherited from the temporary folder) and
// only the user, the system and the administrators are granted anything. (Wine keeps rights as
// the Unix mode bits: it drops the administrators and never reports a protected list, so that
// part is for real Windows alone.)
bool OnlyTheUserMayWrite(const std::string& folder) {
    DWORD size = 0;
    GetFileSecurityA(folder.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<char> space(size);
    auto* descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(space.data());
    if (size == 0 ||
        !GetFileSecurityA(folder.c_str(), DACL_SECURITY_INFORMATION, descriptor, size, &size)) {
        ADD_FAILURE() << "no rights to read: " << GetLastError();
        return false;
    }
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !present ||
        acl == nullptr) {
        ADD_FAILURE() << "no access list: everyone may write";
        return false;
    }
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    union {
        TOKEN_USER User;
        char Space[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } user;
    DWORD userSize = 0;
    GetTokenInformation(token, TokenUser, &user, sizeof user, &userSize);
    CloseHandle(token);
    char system[SECURITY_MAX_SID_SIZE], administrators[SECURITY_MAX_SID_SIZE];
    DWORD systemSize = sizeof system, administratorsSize = sizeof administrators;
    CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize);
    CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &administratorsSize);
    bool userGranted = false, onlyThem = true;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace)) continue;
        auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        if (header->AceFlags & INHERITED_ACE) onlyThem = false;
        PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
        bool isUser = EqualSid(sid, user.User.User.Sid);
        userGranted = userGranted || isUser;
        if (!isUser && !EqualSid(sid, system) && !EqualSid(sid, administrators)) onlyThem = false;
    }
    EXPECT_TRUE(userGranted) << "the user may use the folder";
    EXPECT_TRUE(onlyThem) << "someone else is granted access";
    return userGranted && onlyThem;
}

class Launcher : public ::testing::Test {
protected:
    // Makes dir\<name>.EXE (the launcher, or the test build given) and, unless bin is null,
    // dir\<name>.BIN.
    void Ship(const std::string& dir, const std::string& name, const Bytes* bin,
              const std::string& launcher = LauncherExe) {
        LauncherDir = dir;
        fs::create_directories(dir);
        LauncherPath = (fs::path(dir) / (name + ".EXE")).string();
        fs::copy_file(launcher, LauncherPath, fs::copy_options::overwrite_existing);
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

    std::string TempFolderFor(const std::string& tempName) {
        TempFolder = Dir / tempName;
        fs::create_directories(TempFolder);
        return TempFolder;
    }

    // A directory in which <name>.EXE has a full path of exactly length characters.
    std::string DirectoryForLauncherPath(std::size_t length, const std::string& name) const {
        std::string dir = Dir / ("len" + std::to_string(length));
        std::size_t file = 1 + name.size() + 4;  // \NAME.EXE
        EXPECT_LT(dir.size() + 2 + file, length);
        while (dir.size() + file < length) {
            std::size_t room = length - file - dir.size() - 1;  // after the next backslash
            std::size_t part = room > 60 ? 50 : room;  // never leave a one-character remainder
            dir += "\\" + std::string(part, 'd');
        }
        return dir;
    }

    // Starts the launcher from another directory, with the test's temporary folder.
    void Start(const std::string& installerMode = "exit", const std::string& tempName = "Temp") {
        TempFolderFor(tempName);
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

    // What the launcher left in the temporary folder: files and folders.
    std::vector<std::string> TemporaryFiles() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(TempFolder))
            found.push_back(entry.path().string());
        return found;
    }

    // The installer's first record: started from the restored file, quoted, with the
    // launcher's base name, in the launcher's directory. The file lies alone in a folder of its
    // own name (INSxxxx.tmp) in the temporary folder.
    void ExpectStartedProperly(const Record& record, const std::string& baseName) {
        ASSERT_GE(record.CommandLine.size(), 2u);
        ASSERT_EQ(record.CommandLine[0], '"') << record.CommandLine;
        std::size_t close = record.CommandLine.find('"', 1);
        ASSERT_NE(close, std::string::npos);
        fs::path temp = record.CommandLine.substr(1, close - 1);
        EXPECT_EQ(record.CommandLine.substr(close), "\" " + baseName) << "one space, the base name";
        EXPECT_EQ(Lower(temp.string()), Lower(record.Program))
            << "the program named is the one started";
        fs::path folder = temp.parent_path();
        EXPECT_TRUE(SameFile(folder.parent_path().string().c_str(), TempFolder.c_str()))
            << "a folder of the launcher's own in the temporary folder: " << temp;
        std::string file = Lower(temp.filename().string());
        EXPECT_EQ(Lower(folder.filename().string()), file) << "the folder has the file's name";
        EXPECT_EQ(file.substr(0, 3), "ins") << file;
        EXPECT_EQ(file.substr(file.size() - 4), ".tmp") << file;
        EXPECT_EQ(Lower(WithoutTrailingBackslash(record.Directory)), Lower(ExpectedDirectory()))
            << "the launcher's directory is current";
    }

    // The launcher's directory as a program started in it sees it: no trailing backslash but
    // for a drive root (a share's root may have one or not: Wine drops it, Windows keeps it).
    std::string ExpectedDirectory() const { return WithoutTrailingBackslash(LauncherDir); }

    static std::string WithoutTrailingBackslash(std::string dir) {
        if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
        return dir;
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
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
}

// Installers are run from drive roots and from network shares. A drive mapped while the
// system runs is missing from its list of drives, though it answers.
TEST_F(Launcher, InADriveRootOrOnAShare) {
    auto drive = [](const char* variable) -> std::string {
        const char* letter = std::getenv(variable);
        return letter != nullptr && letter[0] != '\0' ? std::string(1, letter[0]) + ":\\" : "";
    };
    const char* share = std::getenv("YAL_TEST_UNC_SHARE");
    std::string shareRoot = share != nullptr && share[0] != '\0' ? std::string(share) + "\\" : "";
    std::string unique = std::to_string(GetCurrentProcessId() % 10000000);
    const struct {
        const char* What;
        std::string Dir;  // "" when the test run has no such place
    } rows[] = {
        {"drive root", drive("YAL_TEST_DRIVE_PRESENT")},
        {"root of a drive mapped late", drive("YAL_TEST_DRIVE_LATE")},
        {"folder on a share", shareRoot.empty() ? "" : shareRoot + "app" + unique},
        {"root of a share", shareRoot},
    };
    Bytes bin = PackedInstaller();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        if (row.Dir.empty()) {
            std::printf("(no %s in this test run)\n", row.What);
            continue;
        }
        std::string name = "R" + unique;
        Ship(row.Dir, name, &bin);
        Start();
        EXPECT_EQ(ExitCode(), 0u) << "a box would keep it running";
        std::vector<Record> records = ReadRecords(Log);
        ASSERT_EQ(records.size(), 1u);
        ExpectStartedProperly(records[0], name);
        EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
        CloseHandle(Process.hProcess);
        CloseHandle(Process.hThread);
        Process = {};
        fs::remove(Log);
        std::error_code error;
        for (const std::string& path : Shipped) fs::remove(path, error);
        Shipped.clear();
        if (row.Dir.back() != '\\') fs::remove(row.Dir, error);
    }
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
        EXPECT_EQ(LookOf(box), (BoxLook{{IDOK}, BoxIcon::Stop}));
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
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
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
    std::vector<std::string> left = TemporaryFiles();
    ASSERT_EQ(left.size(), 1u) << "the running installer's folder stays";
    EXPECT_TRUE(Exists((fs::path(left[0]) / fs::path(left[0]).filename()).string()))
        << "and the installer in it";
}

// For a moment after an installer has ended, its file may still be open elsewhere (a virus
// scanner reads every new program): the delete fails, or waits for that handle to close and the
// folder is not yet empty. The launcher waits for it rather than leave the file or its folder.
TEST_F(Launcher, AFileStillHeldAfterTheInstallerEndedIsRemovedOnceReleased) {
    Bytes bin = PackedInstaller();
    const struct {
        const char* What;
        DWORD Share;
    } rows[] = {
        {"held, its delete pending", FILE_SHARE_READ | FILE_SHARE_DELETE},
        {"held, its delete refused", FILE_SHARE_READ},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        Ship(Dir / "app", "SETUP", &bin);
        Start("wait");
        std::vector<Record> records = WaitForRecords(1);
        ASSERT_EQ(records.size(), 1u);
        const std::string installer = records[0].Program;
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, records[0].ProcessId);
        ASSERT_NE(process, nullptr) << GetLastError();
        HANDLE held = CreateFileA(installer.c_str(), GENERIC_READ, row.Share, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();

        WriteFile(Log + ".release", {});
        EXPECT_EQ(WaitForSingleObject(process, Patience), WAIT_OBJECT_0) << "the installer ends";
        CloseHandle(process);
        Sleep(300);  // the launcher has tried by now, and the hold has kept its folder
        EXPECT_TRUE(Exists(fs::path(installer).parent_path().string()));
        CloseHandle(held);

        EXPECT_EQ(ExitCode(), 0u);
        EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
        CloseHandle(Process.hProcess);
        CloseHandle(Process.hThread);
        Process = {};
        fs::remove(Log);
        fs::remove(Log + ".release");
    }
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
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
}

// A DLL planted beside a program is loaded before the system's; the user's temporary folder
// is open to every program the user runs, so the installer must not run from there.
TEST_F(Launcher, TheInstallerRunsAloneInAFolderOnlyTheUserMayWrite) {
    Bytes bin = PackedInstaller();
    Ship(Dir / "app", "SETUP", &bin);
    WriteFile(TempFolderFor("Temp") + "\\version.dll", ToBytes("planted"));
    Start("wait");
    std::vector<Record> records = WaitForRecords(1);
    ASSERT_EQ(records.size(), 1u);
    ExpectStartedProperly(records[0], "SETUP");
    fs::path folder = fs::path(records[0].Program).parent_path();
    std::vector<std::string> inside;
    for (const auto& entry : fs::directory_iterator(folder))
        inside.push_back(Lower(entry.path().filename().string()));
    EXPECT_EQ(inside,
              std::vector<std::string>{Lower(fs::path(records[0].Program).filename().string())})
        << "nothing but the installer beside it";
    EXPECT_TRUE(OnlyTheUserMayWrite(folder.string()));

    WriteFile(Log + ".release", {});
    EXPECT_EQ(ExitCode(), 0u);
    std::vector<std::string> left = TemporaryFiles();
    ASSERT_EQ(left.size(), 1u) << "the installer and its folder are gone";
    EXPECT_EQ(Lower(fs::path(left[0]).filename().string()), "version.dll");
}

// Real Windows refuses to start an installer that asks for administrator rights with
// ERROR_ELEVATION_REQUIRED (740); Wine starts it. A test build of the launcher answers as
// Windows does and records what the launcher asks of the shell.
TEST_F(Launcher, AnInstallerThatNeedsAdministratorRightsStartsThroughTheElevationPrompt) {
    const struct {
        const char* What;
        const char* CreateProcessError;  // nullptr: the real start
        const char* ShellExecuteError;   // nullptr: the real shell
        bool AsksTheShell, Starts;
    } rows[] = {
        {"prompt accepted", "740", nullptr, true, true},
        {"prompt declined", "740", "1223", true, false},
        {"the shell fails", "740", "1155", true, false},
        {"access denied is no reason to ask", "5", nullptr, false, false},
    };
    Bytes bin = PackedInstaller();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        Ship(Dir / row.What, "SETUP", &bin, LauncherSeamExe);
        std::string seamLog = Dir / (std::string(row.What) + ".seam.log");
        EnvironmentOverride log("YAL_SEAM_LOG", seamLog);
        EnvironmentOverride create("YAL_SEAM_CREATE_PROCESS", row.CreateProcessError);
        EnvironmentOverride shell("YAL_SEAM_SHELL_EXECUTE",
                                  row.ShellExecuteError ? row.ShellExecuteError : "");
        Start(row.Starts ? "wait" : "exit");

        if (row.Starts) {
            std::vector<Record> records = WaitForRecords(1);
            ASSERT_EQ(records.size(), 1u);
            ExpectStartedProperly(records[0], "SETUP");
            EXPECT_TRUE(StillRunning(300)) << "waits for the elevated installer";
            WriteFile(Log + ".release", {});
        }
        EXPECT_EQ(ExitCode(), 0u) << "no box, whatever the answer";
        EXPECT_FALSE(FindMessageBox(Process.dwProcessId).Window);
        Sleep(100);
        EXPECT_TRUE(TemporaryFiles().empty()) << "the installer and its folder are gone";
        std::vector<Record> records = ReadRecords(Log);
        EXPECT_EQ(records.size(), row.Starts ? 1u : 0u);
        fs::remove(Log);
        fs::remove(Log + ".release");

        std::vector<std::string> calls = ReadLines(seamLog);
        ASSERT_EQ(calls.size(), row.AsksTheShell ? 2u : 1u);
        EXPECT_EQ(calls[0].rfind("CreateProcess ", 0), 0u) << calls[0];
        if (row.AsksTheShell) {
            std::string file = Field(calls[0], "program");
            const std::string& call = calls[1];
            EXPECT_EQ(call.rfind("ShellExecuteEx ", 0), 0u) << call;
            EXPECT_EQ(Field(call, "verb"), "runas");
            EXPECT_EQ(Field(call, "class"), "exefile") << "a .tmp file run as a program";
            unsigned long mask = std::stoul(Field(call, "mask"), nullptr, 16);
            EXPECT_EQ(mask & (SEE_MASK_CLASSNAME | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI),
                      static_cast<unsigned long>(SEE_MASK_CLASSNAME | SEE_MASK_NOCLOSEPROCESS |
                                                 SEE_MASK_FLAG_NO_UI))
                << "the class is used, the process is waited for, the shell shows nothing";
            EXPECT_EQ(Field(call, "file"), file) << "the file that CreateProcess was given";
            EXPECT_EQ(Field(call, "params"), "SETUP");
            EXPECT_EQ(Lower(Field(call, "dir")), Lower(ExpectedDirectory()));
            EXPECT_EQ(Field(call, "show"), std::to_string(SW_SHOWNORMAL));
            if (row.Starts) {
                EXPECT_EQ(Lower(file), Lower(records[0].Program));
            }
        }
        CloseHandle(Process.hProcess);
        CloseHandle(Process.hThread);
        Process = {};
    }
}

// The launcher's own path fills the 256-byte buffers of its Part: 255 characters and its NUL
// fit; a longer path would be cut into another one and counts as not found.
TEST_F(Launcher, APathOf255CharactersWorksAndALongerOneIsNotFound) {
    Bytes bin = PackedInstaller();
    for (std::size_t length : {std::size_t{255}, std::size_t{256}}) {
        SCOPED_TRACE(length);
        std::string dir = DirectoryForLauncherPath(length, "SETUP");
        Ship(dir, "SETUP", &bin);
        ASSERT_EQ(LauncherPath.size(), length);
        Start();
        if (length <= 255) {
            EXPECT_EQ(ExitCode(), 0u);
            std::vector<Record> records = ReadRecords(Log);
            ASSERT_EQ(records.size(), 1u);
            ExpectStartedProperly(records[0], "SETUP");
        } else {
            MessageBoxSeen box = WaitForMessageBox();
            ASSERT_NE(box.Window, nullptr) << "no message box";
            EXPECT_EQ(box.Text, "DOS error #3, unable to start installer.");
            EXPECT_EQ(LookOf(box), (BoxLook{{IDOK}, BoxIcon::Stop}));
            PostMessageA(box.Window, WM_COMMAND, IDOK, 0);
            EXPECT_EQ(ExitCode(), 0u);
            EXPECT_TRUE(ReadRecords(Log).empty()) << "nothing started";
        }
        EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
        CloseHandle(Process.hProcess);
        CloseHandle(Process.hThread);
        Process = {};
        fs::remove(Log);
    }
}

}  // namespace
