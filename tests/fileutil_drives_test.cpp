// Drives, current directories, path expansion and ProbePath on real drives (Windows; under
// Wine the test run maps its own letters: one to a folder, one to a folder that does not
// exist, and one it leaves unmapped, named by YAL_TEST_DRIVE_PRESENT, _NOT_READY and
// _MISSING).
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <windows.h>

#include "fileutil.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

char DriveFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value[0] : '\0';
}

class Drives : public ::testing::Test {
protected:
    void SetUp() override {
        Present = DriveFromEnvironment("YAL_TEST_DRIVE_PRESENT");
        NotReady = DriveFromEnvironment("YAL_TEST_DRIVE_NOT_READY");
        Missing = DriveFromEnvironment("YAL_TEST_DRIVE_MISSING");
        if (!Present || !NotReady || !Missing) GTEST_SKIP() << "the test drives are not set up";
        // A folder of this test on the present drive.
        Root = std::string(1, Present) + ":\\T" + std::to_string(GetCurrentProcessId());
        fs::create_directories(Root + "\\Dir\\Sub");
        fs::create_directories(Root + "\\Long Name Directory");
        WriteFile(Root + "\\Dir\\a.txt", ToBytes("a"));
        WriteFile(Root + "\\Dir\\b.txt", ToBytes("b"));
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(sizeof cwd, cwd);
        Saved = cwd;
    }
    void TearDown() override {
        if (Root.empty()) return;
        SetCurrentDirectoryA(Saved.c_str());
        std::error_code error;
        fs::remove_all(Root, error);
    }
    static std::string Upper(std::string text) {
        CharUpperA(text.data());
        return text;
    }
    char Present = 0, NotReady = 0, Missing = 0;
    std::string Root, Saved;
};

TEST_F(Drives, ValidAndReady) {
    char before[PathBufferSize];
    GetDriveDir(before, sizeof before, 0);
    const struct {
        char Letter;
        bool Valid, Ready;
    } rows[] = {
        {'C', true, true},
        {'c', true, true},
        {Present, true, true},
        {static_cast<char>(Present | 0x20), true, true},
        {NotReady, true, false},  // a drive without its disk is valid, not ready
        {Missing, false, false},
        {'1', false, false},
        {'*', false, false},
    };
    UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(1, row.Letter));
        EXPECT_EQ(DriveValid(row.Letter), row.Valid);
        EXPECT_EQ(DriveReady(row.Letter), row.Ready);
        char after[PathBufferSize];
        EXPECT_STREQ(GetDriveDir(after, sizeof after, 0), before) << "the current drive stays";
    }
    SetErrorMode(mode);
}

TEST_F(Drives, EachDriveKeepsItsDirectory) {
    SetCurDir((Root + "\\Dir").c_str());
    EXPECT_EQ(LastError, 0);
    SetCurDir("C:\\windows");
    EXPECT_EQ(LastError, 0);
    char dir[PathBufferSize];
    GetDriveDir(dir, sizeof dir, Present - 'A' + 1);
    EXPECT_EQ(LastError, 0);
    EXPECT_EQ(Upper(dir), Upper(Root + "\\Dir")) << "a drive leads back to its last directory";
    GetDriveDir(dir, sizeof dir, 0);
    EXPECT_EQ(Upper(dir), "C:\\WINDOWS");
    GetDriveDir(dir, sizeof dir, 3);
    EXPECT_EQ(Upper(dir), "C:\\WINDOWS");

    GetDriveDir(dir, sizeof dir, Missing - 'A' + 1);
    EXPECT_EQ(LastError, InvalidDrive);
    EXPECT_EQ(std::string(dir), std::string(1, Missing) + ":\\");

    SetCurDir((std::string(1, Missing) + ":\\X").c_str());
    EXPECT_EQ(LastError, InvalidDrive);
    GetDriveDir(dir, sizeof dir, 0);
    EXPECT_EQ(Upper(dir), "C:\\WINDOWS") << "a drive that can't be selected changes nothing";
    SetCurDir((Root + "\\NoSuchDir").c_str());
    EXPECT_EQ(LastError, PathNotFound);
}

TEST_F(Drives, ExpandPathResolvesAgainstTheDrivesDirectory) {
    SetCurDir((Root + "\\Dir\\Sub").c_str());
    ASSERT_EQ(LastError, 0);
    SetCurDir("C:\\windows\\system32");
    ASSERT_EQ(LastError, 0);
    std::string p(1, Present);
    const struct {
        std::string Path;
        std::string Expanded;
    } rows[] = {
        {"a.txt", "C:\\WINDOWS\\SYSTEM32\\A.TXT"},
        {"..", "C:\\WINDOWS"},
        {p + ":..\\a.txt", Upper(Root + "\\Dir\\a.txt")},
        {p + ":", Upper(Root + "\\Dir\\Sub\\")},
        {p + ":\\..\\..", p + ":\\"},
        {"c:\\program files\\..\\Program Files", "C:\\PROGRAM FILES"},
        {p + ":Long Name Directory", Upper(Root + "\\Dir\\Sub\\Long Name Directory")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Path);
        char out[PathBufferSize];
        ASSERT_EQ(ExpandPath(out, sizeof out, row.Path.c_str()), out);
        EXPECT_EQ(std::string(out), row.Expanded);
    }
    char out[PathBufferSize];
    EXPECT_EQ(ExpandPath(out, sizeof out, ("C:\\" + std::string(300, 'x')).c_str()), nullptr);
}

TEST_F(Drives, ProbePathClassifiesWhatAPathNames) {
    SetCurDir((Root + "\\Dir").c_str());
    ASSERT_EQ(LastError, 0);
    SetCurDir("C:\\windows");
    std::string p(1, Present), n(1, NotReady), q(1, Missing);
    std::string deep = Root + "\\" + std::string(250, 'd');
    const struct {
        std::string Path;
        int Result;
        ErrorCode Error;
    } rows[] = {
        {"C:\\", 1, 0},
        {"c:\\", 1, 0},
        {n + ":\\", 1, 0},  // a root, even without its disk
        {Root + "\\Dir", 1, 0},
        {Root + "\\Dir\\", 1, 0},
        {Root + "\\Long Name Directory", 1, 0},
        {Root + "\\Dir\\a.txt", 0, 0},
        {Root + "\\Dir\\*.TXT", 0, 0},
        {Root + "\\Dir\\*", 0, 0},  // a pattern that matches a directory is still 0
        {Root + "\\Dir\\*.XYZ", -1, FileNotFound},
        {Root + "\\NEW", -1, FileNotFound},
        {Root + "\\NEW\\", -1, PathNotFound},  // meant as a directory
        {Root + "\\NODIR\\X", -1, PathNotFound},
        {q + ":\\X", -1, InvalidDrive},
        {q + ":\\", -1, InvalidDrive},
        {p + ":a.txt", 0, 0},  // relative to the drive's current directory
        {p + ":..\\Dir", 1, 0},
        {p + ":\\..\\..\\" + Root.substr(3) + "\\Dir", 1, 0},  // never above the root
        {"..\\windows", 1, 0},
        {deep, -1, PathNotFound},  // too long for a 256-byte buffer: not reachable
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Path);
        LastError = 1234;
        EXPECT_EQ(ProbePath(row.Path.c_str()), row.Result);
        EXPECT_EQ(LastError, row.Error);
    }
    EXPECT_EQ(ProbePath((n + ":\\X").c_str()), -1) << "a drive that can't be read";
    EXPECT_NE(LastError, 0);
}

TEST_F(Drives, ProbePathRestoresTheErrorMode) {
    SetErrorMode(0);
    ProbePath("C:\\windows");
    EXPECT_EQ(SetErrorMode(0), 0u);
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    ProbePath("C:\\windows");
    EXPECT_EQ(SetErrorMode(0), static_cast<UINT>(SEM_NOGPFAULTERRORBOX));
}

TEST(CenterWindow, CentresInSixteenBitArithmetic) {
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    const struct {
        int Width, Height;
        int X, Y;
    } rows[] = {
        {200, 100, (width - 200) / 2, (height - 100) / 2},
        {width + 5, height + 5, -2, -2},  // larger than the screen: truncated toward zero
    };
    for (const auto& row : rows) {
        HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 7, 9, row.Width, row.Height,
                                      nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        CenterWindow(window);
        RECT rect;
        GetWindowRect(window, &rect);
        EXPECT_EQ(rect.left, row.X);
        EXPECT_EQ(rect.top, row.Y);
        EXPECT_EQ(rect.right - rect.left, row.Width) << "the size stays";
        DestroyWindow(window);
    }
}

}  // namespace
