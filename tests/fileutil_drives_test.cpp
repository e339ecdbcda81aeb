// Drives, current directories, path expansion and ProbePath on real drives (Windows; under
// Wine the test run maps its own letters: one to a folder, one to a folder that does not
// exist, and one it leaves unmapped, named by YAL_TEST_DRIVE_PRESENT, _NOT_READY and
// _MISSING; one more mapped after Wine's list of drives was made, YAL_TEST_DRIVE_LATE; and a
// network share, YAL_TEST_UNC_SHARE).
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fileutil/fileutil.h"
#include "tests/support/test_files.h"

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
        {'C', true, true},       {'c', true, true},
        {Present, true, true},   {static_cast<char>(Present | 0x20), true, true},
        {NotReady, true, false},  // a drive without its disk is valid, not ready
        {Missing, false, false}, {'1', false, false},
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

// A drive mapped while the system runs is missing from its list of drives (GetLogicalDrives),
// which Wine makes once; its root answers all the same. Before the fix such a drive was
// refused: DriveValid false, ProbePath -1 with 15, and a launcher in its root found nothing.
TEST_F(Drives, ADriveMissingFromTheSystemsListButAnsweringIsValid) {
    char late = DriveFromEnvironment("YAL_TEST_DRIVE_LATE");
    if (!late) GTEST_SKIP() << "no late drive";
    EXPECT_EQ(GetLogicalDrives() & (1u << (late - 'A')), 0u)
        << "the test run maps this drive after the list is made; otherwise this tests nothing new";
    std::string l(1, late);
    std::string top = l + ":\\L" + std::to_string(GetCurrentProcessId());
    fs::create_directories(top + "\\Sub");
    WriteFile(top + "\\a.txt", ToBytes("a"));

    UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
    EXPECT_TRUE(DriveValid(late));
    EXPECT_TRUE(DriveValid(static_cast<char>(late | 0x20)));
    EXPECT_TRUE(DriveReady(late));
    SetErrorMode(mode);
    const struct {
        std::string Path;
        int Result;
        ErrorCode Error;
    } rows[] = {
        {l + ":\\", 1, 0},       {top, 1, 0},
        {top + "\\Sub\\", 1, 0}, {top + "\\a.txt", 0, 0},
        {top + "\\NEW", -1, 2},  {l + ":\\..\\" + top.substr(3), 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Path);
        EXPECT_EQ(ProbePath(row.Path.c_str()), row.Result);
        EXPECT_EQ(LastError, row.Error);
    }

    // The launcher in the drive's root makes it current.
    SetCurDir((l + ":\\").c_str());
    EXPECT_EQ(LastError, 0);
    char dir[PathBufferSize];
    EXPECT_EQ(std::string(GetDriveDir(dir, sizeof dir, 0)), l + ":\\");
    SetCurDir((top + "\\Sub").c_str());
    EXPECT_EQ(LastError, 0);
    EXPECT_EQ(Upper(GetDriveDir(dir, sizeof dir, late - 'A' + 1)), Upper(top + "\\Sub"));
    SetCurDir("C:\\windows");
    EXPECT_EQ(Upper(GetDriveDir(dir, sizeof dir, late - 'A' + 1)), Upper(top + "\\Sub"))
        << "the drive keeps its directory";
    std::error_code error;
    fs::remove_all(top, error);
}

// The share of the test run: \\SERVER\SHARE\ is the root of a place of its own, which nothing
// moves onto a drive letter.
class Share : public ::testing::Test {
protected:
    void SetUp() override {
        const char* share = std::getenv("YAL_TEST_UNC_SHARE");
        if (share == nullptr || share[0] == '\0') GTEST_SKIP() << "no test share";
        ShareRoot = share;
        Root = ShareRoot + "\\T" + std::to_string(GetCurrentProcessId());
        for (const std::string& dir : {Root, Root + "\\Dir", Root + "\\Dir\\Sub"})
            ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr)) << dir << ": " << GetLastError();
        WriteFile(Root + "\\Dir\\a.txt", ToBytes("a"));
        WriteFile(Root + "\\SETUP.BIN", ToBytes("root"));
        WriteFile(Root + "\\Dir\\SETUP.BIN", ToBytes("dir"));
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(sizeof cwd, cwd);
        Saved = cwd;
    }
    void TearDown() override {
        if (Root.empty()) return;
        SetCurrentDirectoryA(Saved.c_str());
        std::error_code error;
        fs::remove_all(Root, error);
        EXPECT_FALSE(error) << error.message();
    }
    static std::string Upper(std::string text) {
        CharUpperA(text.data());
        return text;
    }
    // The process's current directory as Wine spells it: a share's root without its backslash.
    static std::string ProcessDirectory() {
        char cwd[MAX_PATH];
        DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
        std::string dir(cwd, n < sizeof cwd ? n : 0);
        if (!dir.empty() && dir.back() == '\\') dir.pop_back();
        return Upper(dir);
    }
    std::string ShareRoot, Root, Saved;
};

// The launcher makes its own directory current with ExtractDir, StripBackslash and SetCurDir and
// then opens its packed file by its bare name. Before the fix, \\SERVER\SHARE\APP became
// C:\SERVER\SHARE\APP, the change failed, and the packed file was not found (2).
TEST_F(Share, TheLauncherMakesItsDirectoryOnAShareCurrent) {
    const struct {
        std::string Module;
        std::string Current;  // the process's directory then, as ProcessDirectory() gives it
        const char* Content;
    } rows[] = {
        {Root + "\\Dir\\SETUP.EXE", Upper(Root + "\\Dir"), "dir"},
        {Root + "\\SETUP.EXE", Upper(Root), "root"},
        {"\\\\?\\UNC\\" + Root.substr(2) + "\\Dir\\SETUP.EXE", Upper(Root + "\\Dir"), "dir"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Module);
        SetCurDir("C:\\windows");  // started from elsewhere
        char directory[PathBufferSize];
        std::strcpy(directory, row.Module.c_str());
        ASSERT_NE(ExtractDir(directory, sizeof directory, directory), nullptr);
        StripBackslash(directory);
        SetCurDir(directory);
        EXPECT_EQ(LastError, 0);
        EXPECT_EQ(ProcessDirectory(), row.Current);
        FileHandle packed = FileOpen("SETUP.BIN", 0);
        ASSERT_NE(packed, BadHandle) << LastError;
        char content[8] = "";
        int got = FileRead(packed, content, sizeof content - 1);
        FileClose(packed);
        EXPECT_EQ(std::string(content, got > 0 ? static_cast<std::size_t>(got) : 0u), row.Content);
    }
    // The share's own root: the process's directory is the share.
    char directory[PathBufferSize];
    std::strcpy(directory, (ShareRoot + "\\SETUP.EXE").c_str());
    ExtractDir(directory, sizeof directory, directory);
    StripBackslash(directory);
    EXPECT_EQ(std::string(directory), ShareRoot + "\\") << "the root keeps its backslash";
    SetCurDir(directory);
    EXPECT_EQ(LastError, 0);
    EXPECT_EQ(ProcessDirectory(), Upper(ShareRoot));
}

// Before the fix, a share's directory was never the current place: the drives' layer went on
// with drive C, and a relative path or ".." resolved there.
TEST_F(Share, IsAPlaceOfItsOwn) {
    SetCurDir("C:\\windows");
    SetCurDir((Root + "\\Dir").c_str());
    ASSERT_EQ(LastError, 0);
    char dir[PathBufferSize];
    EXPECT_EQ(Upper(GetDriveDir(dir, sizeof dir, 0)), Upper(Root + "\\Dir"));
    EXPECT_EQ(LastError, 0);
    EXPECT_TRUE(DriveValid('C'));
    EXPECT_EQ(Upper(GetDriveDir(dir, sizeof dir, 0)), Upper(Root + "\\Dir"))
        << "testing a drive does not move the share onto it";
    EXPECT_EQ(Upper(GetDriveDir(dir, sizeof dir, 3)), "C:\\WINDOWS") << "drive C keeps its own";

    const struct {
        std::string Path;
        std::string Expanded;
    } rows[] = {
        {"a.txt", Upper(Root + "\\Dir\\a.txt")},     {"..", Upper(Root)},
        {"..\\..\\..\\..", Upper(ShareRoot + "\\")}, {"\\x", Upper(ShareRoot + "\\x")},
        {"C:a.txt", "C:\\WINDOWS\\A.TXT"},           {Root + "\\..\\..", Upper(ShareRoot + "\\")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Path);
        char out[PathBufferSize];
        ASSERT_EQ(ExpandPath(out, sizeof out, row.Path.c_str()), out);
        EXPECT_EQ(std::string(out), row.Expanded);
    }

    // ".." climbs to the share's root and stops there.
    for (int i = 0; i < 4; ++i) SetCurDir("..");
    EXPECT_EQ(LastError, 0);
    EXPECT_EQ(Upper(GetDriveDir(dir, sizeof dir, 0)), Upper(ShareRoot + "\\"));
    EXPECT_EQ(ProcessDirectory(), Upper(ShareRoot));

    SetCurDir("C:");
    EXPECT_EQ(LastError, 0);
    EXPECT_EQ(Upper(GetDriveDir(dir, sizeof dir, 0)), "C:\\WINDOWS") << "a drive leads back";
    SetCurDir((ShareRoot + "\\NoSuchDir").c_str());
    EXPECT_EQ(LastError, PathNotFound);
    EXPECT_EQ(Upper(GetDriveDir(dir, sizeof dir, 0)), "C:\\WINDOWS")
        << "a failed change moves nothing";
}

// A directory of the process too long for the caller's buffer reads as the root of its share
// (with 3), never as a path cut into another one, nor as a drive's.
TEST_F(Share, ADirectoryTooLongForTheBufferReadsAsTheSharesRoot) {
    std::string deep = Root;  // of 258 characters, as deep as a current directory goes
    while (deep.size() < 258) {
        std::size_t left = 258 - deep.size() - 1;  // for the next name, after its backslash
        deep += "\\" + std::string(left > 41 ? 40 : left, 'd');
        std::wstring wide = L"\\\\?\\UNC\\" + std::wstring(deep.begin() + 2, deep.end());
        ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr)) << deep;
    }
    ASSERT_EQ(deep.size(), 258u);
    SetCurDir("C:\\windows");
    ASSERT_TRUE(SetCurrentDirectoryA(deep.c_str())) << GetLastError();
    char dir[PathBufferSize];
    GetDriveDir(dir, sizeof dir, 0);
    EXPECT_EQ(LastError, PathNotFound);
    EXPECT_EQ(Upper(dir), Upper(ShareRoot + "\\"));
    SetCurrentDirectoryA((Root + "\\Dir").c_str());
    GetDriveDir(dir, sizeof dir, 0);
    EXPECT_EQ(LastError, 0);
    EXPECT_EQ(Upper(dir), Upper(Root + "\\Dir")) << "taken up when changed from outside";
}

// Before the fix, ProbePath asked DriveValid of the first character, a backslash, and every
// path on a share gave -1 with 15.
TEST_F(Share, ProbePathClassifiesPathsOnAShare) {
    SetCurDir((Root + "\\Dir").c_str());
    ASSERT_EQ(LastError, 0);
    std::string server = ShareRoot.substr(0, ShareRoot.find('\\', 2));
    const struct {
        std::string Path;
        int Result;
        ErrorCode Error;  // -1: any error
    } rows[] = {
        {ShareRoot, 1, 0},
        {ShareRoot + "\\", 1, 0},
        {ShareRoot + "\\..", 1, 0},  // never above the root
        {ShareRoot + "\\..\\..\\" + Root.substr(ShareRoot.size() + 1), 1, 0},
        {Root + "\\Dir", 1, 0},
        {Root + "\\Dir\\", 1, 0},
        {Root + "\\Dir\\a.txt", 0, 0},
        {Root + "\\Dir\\*.TXT", 0, 0},
        {Root + "\\Dir\\*.XYZ", -1, FileNotFound},
        {Root + "\\NEW", -1, FileNotFound},
        {Root + "\\NEW\\", -1, PathNotFound},
        {Root + "\\NODIR\\X", -1, PathNotFound},
        {"a.txt", 0, 0},  // relative to the share's directory
        {"Sub", 1, 0},
        {"..\\..\\..", 1, 0},
        {"\\\\?\\UNC\\" + Root.substr(2) + "\\Dir", 1, 0},
        {"\\\\?\\C:\\windows", 1, 0},
        {"\\\\?\\C:\\", 1, 0},
        {server + "\\noshare\\", -1, -1},
        {"\\\\noserver\\share\\x", -1, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Path);
        LastError = 1234;
        EXPECT_EQ(ProbePath(row.Path.c_str()), row.Result);
        if (row.Error >= 0)
            EXPECT_EQ(LastError, row.Error);
        else
            EXPECT_NE(LastError, 0);
    }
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
