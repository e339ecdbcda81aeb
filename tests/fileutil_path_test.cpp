// The path helpers, and that none writes past its buffer or cuts a path into another path.
#include <cstring>
#include <string>

#include "fileutil/fileutil.h"
#include "tests/support/test_files.h"

namespace {

// The separator that JoinPath inserts is the platform's: '\\' on Windows, '/' on POSIX.
std::string Joined(const char* dir, const char* name) {
    return std::string(dir) + DirSeparator + name;
}

TEST(JoinPath, OneSeparatorBetween) {
    const struct {
        const char* Dir;
        const char* Name;
        std::string Joined;
    } rows[] = {
        {"C:\\", "A.TXT", "C:\\A.TXT"},           {"C:\\DIR", "A.TXT", Joined("C:\\DIR", "A.TXT")},
        {"C:", "A.TXT", Joined("C:", "A.TXT")},   {"", "A.TXT", "A.TXT"},
        {"C:\\DIR\\", "A.TXT", "C:\\DIR\\A.TXT"}, {"/tmp/", "a", "/tmp/a"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Dir);
        char dir[PathBufferSize];
        std::strcpy(dir, row.Dir);
        EXPECT_EQ(JoinPath(dir, row.Name), dir);
        EXPECT_EQ(std::string(dir), row.Joined);
    }
}

// Before the fix, a join that did not fit ran past the buffer.
TEST(JoinPath, FailsWhenTheResultWouldNotFit) {
    char dir[16] = "C:\\DIR";
    EXPECT_EQ(JoinPath(dir, sizeof dir, "ABCDEFGH.TXT"), nullptr) << "6 + 1 + 12 = 19 > 15";
    EXPECT_STREQ(dir, "C:\\DIR") << "unchanged";
    EXPECT_EQ(JoinPath(dir, sizeof dir, "ABCDEFG"), dir) << "6 + 1 + 7 = 14 fits with its NUL";
    EXPECT_EQ(JoinPath(dir, sizeof dir, "X"), nullptr) << "exactly 16 characters need 17 bytes";
}

TEST(StripBackslash, OneTrailingSeparator) {
    const struct {
        const char* Path;
        const char* Stripped;
    } rows[] = {
        {"C:\\DIR\\", "C:\\DIR"},     {"C:\\", "C:\\"}, {"C:", "C:"},           {"\\", ""},
        {"C:\\DIR\\\\", "C:\\DIR\\"}, {"", ""},         {"C:\\DIR", "C:\\DIR"}, {"dir/", "dir"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Path);
        char path[PathBufferSize];
        std::strcpy(path, row.Path);
        EXPECT_EQ(StripBackslash(path), path);
        EXPECT_STREQ(path, row.Stripped);
    }
}

TEST(NameSplit, FileBaseAndDirectory) {
    const struct {
        const char* Path;
        const char* FileName;
        const char* BaseName;
        const char* Dir;
    } rows[] = {
        {"README", "README", "README", ""},
        {"C:\\A.B\\FILE", "FILE", "FILE", "C:\\A.B\\"},
        {"A:NAME.TXT", "NAME.TXT", "NAME", "A:"},
        {"X.TAR.GZ", "X.TAR", "X", ""},
        {"C:\\TEXTS\\LONGFILENAME.TEXT", "LONGFILE.TEX", "LONGFILE", "C:\\TEXTS\\"},
        {"C:\\", "", "", "C:\\"},
        {"C:\\SETUP.EXE", "SETUP.EXE", "SETUP", "C:\\"},
        {".profile", ".pro", "", ""},
        {"/home/user/readme.txt", "readme.txt", "readme", "/home/user/"},
        {"C:\\Program Files\\App\\setup.exe", "setup.exe", "setup", "C:\\Program Files\\App\\"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Path);
        char name[FileNameSize], base[BaseNameSize], dir[PathBufferSize];
        EXPECT_STREQ(ExtractFileName(name, row.Path), row.FileName);
        EXPECT_STREQ(ExtractBaseName(base, row.Path), row.BaseName);
        EXPECT_STREQ(ExtractDir(dir, sizeof dir, row.Path), row.Dir);

        char inPlace[PathBufferSize];
        std::strcpy(inPlace, row.Path);
        EXPECT_STREQ(ExtractBaseName(inPlace, inPlace), row.BaseName);
        std::strcpy(inPlace, row.Path);
        EXPECT_STREQ(ExtractDir(inPlace, sizeof inPlace, inPlace), row.Dir);
    }
}

// A directory deeper than 67 characters is kept whole, so a program there finds its own
// directory; one that does not fit its buffer is refused instead of cut.
TEST(NameSplit, DeepDirectoriesAreNeverCut) {
    std::string deep = "C:\\" + std::string(90, 'd') + "\\" + std::string(50, 'e') + "\\SETUP.EXE";
    char dir[PathBufferSize];
    ASSERT_NE(ExtractDir(dir, sizeof dir, deep.c_str()), nullptr);
    EXPECT_EQ(std::string(dir), deep.substr(0, deep.size() - 9));
    char small[40] = "untouched";
    EXPECT_EQ(ExtractDir(small, sizeof small, deep.c_str()), nullptr);
    EXPECT_STREQ(small, "untouched");
}

// A share's root (\\SERVER\SHARE\) and the long forms' roots are roots like C:\: the directory
// of a program there, as the launcher works it out (ExtractDir, then StripBackslash), is never
// cut below them. Before the fix, \\SERVER\SHARE\ lost its backslash and \\SERVER\SHARE gave the
// name SHARE in the directory \\SERVER\.
TEST(SharePaths, TheRootOfAShareIsNeverCut) {
    const struct {
        const char* Path;
        const char* Dir;          // ExtractDir
        const char* FileName;     // ExtractFileName
        const char* LauncherDir;  // StripBackslash of Dir
    } rows[] = {
        {"\\\\server\\share\\app\\SETUP.EXE", "\\\\server\\share\\app\\", "SETUP.EXE",
         "\\\\server\\share\\app"},
        {"\\\\server\\share\\SETUP.EXE", "\\\\server\\share\\", "SETUP.EXE", "\\\\server\\share\\"},
        {"\\\\server\\share\\", "\\\\server\\share\\", "", "\\\\server\\share\\"},
        {"\\\\server\\share", "\\\\server\\share", "", "\\\\server\\share"},
        {"\\\\server\\share.v2", "\\\\server\\share.v2", "", "\\\\server\\share.v2"},
        {"\\\\server\\", "\\\\server\\", "", "\\\\server\\"},
        {"\\\\?\\C:\\APP\\SETUP.EXE", "\\\\?\\C:\\APP\\", "SETUP.EXE", "\\\\?\\C:\\APP"},
        {"\\\\?\\C:\\SETUP.EXE", "\\\\?\\C:\\", "SETUP.EXE", "\\\\?\\C:\\"},
        {"\\\\?\\C:", "\\\\?\\C:", "", "\\\\?\\C:"},
        {"\\\\?\\UNC\\server\\share\\SETUP.EXE", "\\\\?\\UNC\\server\\share\\", "SETUP.EXE",
         "\\\\?\\UNC\\server\\share\\"},
        {"\\\\?\\unc\\server\\share\\app\\SETUP.EXE", "\\\\?\\unc\\server\\share\\app\\",
         "SETUP.EXE", "\\\\?\\unc\\server\\share\\app"},
        {"\\\\?\\UNC\\server\\share", "\\\\?\\UNC\\server\\share", "", "\\\\?\\UNC\\server\\share"},
        {"\\\\.\\C:\\SETUP.EXE", "\\\\.\\C:\\", "SETUP.EXE", "\\\\.\\C:\\"},
        // Drive paths as before.
        {"C:\\APP\\SETUP.EXE", "C:\\APP\\", "SETUP.EXE", "C:\\APP"},
        {"C:\\SETUP.EXE", "C:\\", "SETUP.EXE", "C:\\"},
        {"\\APP\\SETUP.EXE", "\\APP\\", "SETUP.EXE", "\\APP"},
#ifdef _WIN32
        {"//server/share/SETUP.EXE", "//server/share/", "SETUP.EXE", "//server/share/"},
#else
        {"//server/share/SETUP.EXE", "//server/share/", "SETUP.EXE", "//server/share"},  // POSIX
#endif
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Path);
        char dir[PathBufferSize], name[FileNameSize];
        ASSERT_STREQ(ExtractDir(dir, sizeof dir, row.Path), row.Dir);
        EXPECT_STREQ(ExtractFileName(name, row.Path), row.FileName);
        EXPECT_STREQ(StripBackslash(dir), row.LauncherDir);

        char inPlace[PathBufferSize];  // as the launcher does it, in one buffer
        std::strcpy(inPlace, row.Path);
        ASSERT_NE(ExtractDir(inPlace, sizeof inPlace, inPlace), nullptr);
        EXPECT_STREQ(StripBackslash(inPlace), row.LauncherDir);
    }
}

TEST(SharePaths, StripBackslashRemovesOneSeparatorAboveTheRoot) {
    const struct {
        const char* Path;
        const char* Stripped;
    } rows[] = {
        {"\\\\server\\share\\app\\", "\\\\server\\share\\app"},
        {"\\\\server\\share\\\\", "\\\\server\\share\\"},
        {"\\\\?\\UNC\\server\\share\\app\\", "\\\\?\\UNC\\server\\share\\app"},
        {"\\\\?\\C:\\\\", "\\\\?\\C:\\"},
        {"\\\\", "\\\\"},
    };
    for (const auto& row : rows) {
        char path[PathBufferSize];
        std::strcpy(path, row.Path);
        EXPECT_STREQ(StripBackslash(path), row.Stripped) << row.Path;
    }
}

TEST(HasWildcardsInCutName, OnlyTheKeptNameAndExtension) {
    const struct {
        const char* Path;
        bool Wild;
    } rows[] = {
        {"C:\\*\\A.TXT", false},  // the directory part is not looked at
        {"C:\\DIR\\A?.TXT", true},
        {"ABCDEFGHI*.TXT", false},  // the star lies beyond the 8 kept characters
        {"*.TXT", true},
        {"A.T*", true},
        {"A.TXT*", false},  // beyond the 3 kept characters of the extension
        {"C:\\DIR\\A.TXT", false},
    };
    for (const auto& row : rows) EXPECT_EQ(HasWildcardsInCutName(row.Path), row.Wild) << row.Path;
}

}  // namespace

namespace {

TEST(ResolvePath, AbsoluteUpperCasePathsOnTheirDrive) {
    const struct {
        const char* Path;
        const char* CurrentDir;  // of the path's drive, C
        const char* Resolved;
    } rows[] = {
        {"C:\\DOCS\\README.TXT", "C:\\WORK", "C:\\DOCS\\README.TXT"},
        {"README.TXT", "C:\\WORK", "C:\\WORK\\README.TXT"},
        {"C:README.TXT", "C:\\WORK", "C:\\WORK\\README.TXT"},
        {"C:", "C:\\WORK", "C:\\WORK\\"},
        {"C:", "C:\\", "C:\\"},
        {"C:", "", "C:\\"},
        {"..", "C:\\WORK\\OLD", "C:\\WORK"},
        {"..\\..", "C:\\WORK\\OLD", "C:\\"},
        {"..\\..\\..\\..", "C:\\WORK", "C:\\"},  // never above the root
        {"C:\\..\\DOCS", "C:\\WORK", "C:\\DOCS"},
        {"C:\\DOCS\\.\\OLD\\..\\A.TXT", "", "C:\\DOCS\\A.TXT"},
        {"C:\\DOCS\\", "", "C:\\DOCS\\"},  // a trailing backslash stays
        {"C:\\DOCS\\..\\", "", "C:\\"},
        {"C:\\\\DOCS\\\\\\A", "", "C:\\DOCS\\A"},  // doubled separators
        {"C:/DOCS/a.txt", "", "C:\\DOCS\\a.txt"},
        {"Program Files\\Long Name Directory", "C:\\", "C:\\Program Files\\Long Name Directory"},
        {"LONGFILENAME.TEXT", "C:\\LONGDIRECTORYNAME", "C:\\LONGDIRECTORYNAME\\LONGFILENAME.TEXT"},
        {".", "C:\\WORK", "C:\\WORK"},
        {"*.TXT", "C:\\WORK", "C:\\WORK\\*.TXT"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Path);
        char out[PathBufferSize];
        ASSERT_EQ(ResolvePath(out, sizeof out, row.Path, 'C', row.CurrentDir), out);
        EXPECT_STREQ(out, row.Resolved);
    }
}

// A share is a place of its own: ".." stops at its root, \DIR starts from it, and nothing moves a
// path on it onto a drive. Before the fix, \\SERVER\SHARE\APP resolved to C:\SERVER\SHARE\APP.
TEST(ResolvePath, SharesAndLongFormsKeepTheirRoots) {
    const struct {
        const char* Path;
        const char* CurrentDir;  // of the current drive (C) or share
        const char* Resolved;
    } rows[] = {
        {"\\\\server\\share\\app", "C:\\WORK", "\\\\server\\share\\app"},
        {"\\\\server\\share", "C:\\WORK", "\\\\server\\share\\"},
        {"\\\\server\\share\\", "", "\\\\server\\share\\"},
        {"\\\\server\\share\\app\\", "", "\\\\server\\share\\app\\"},
        {"\\\\server\\share\\app\\..\\..\\..\\x", "", "\\\\server\\share\\x"},
        {"\\\\server\\share\\.\\app\\.\\SETUP.EXE", "", "\\\\server\\share\\app\\SETUP.EXE"},
        {"..", "\\\\server\\share\\app", "\\\\server\\share\\"},
        {"..\\..\\..", "\\\\server\\share\\app\\sub", "\\\\server\\share\\"},
        {"..\\", "\\\\server\\share\\", "\\\\server\\share\\"},
        {".", "\\\\server\\share\\", "\\\\server\\share\\"},
        {"sub\\a.txt", "\\\\server\\share\\app", "\\\\server\\share\\app\\sub\\a.txt"},
        {"sub", "\\\\server\\share", "\\\\server\\share\\sub"},
        {"\\x", "\\\\server\\share\\app", "\\\\server\\share\\x"},
        {"\\", "\\\\server\\share\\app", "\\\\server\\share\\"},
        {"\\\\other\\pub\\x", "\\\\server\\share\\app", "\\\\other\\pub\\x"},
        {"C:README.TXT", "\\\\server\\share\\app", "C:\\README.TXT"},  // a drive is not the share
        {"\\\\?\\C:\\deep\\..\\x", "", "\\\\?\\C:\\x"},
        {"\\\\?\\C:\\..\\..", "C:\\WORK", "\\\\?\\C:\\"},
        {"sub", "\\\\?\\C:\\deep", "\\\\?\\C:\\deep\\sub"},
        {"..", "\\\\?\\UNC\\server\\share\\app", "\\\\?\\UNC\\server\\share\\"},
        {"\\\\?\\UNC\\server\\share", "", "\\\\?\\UNC\\server\\share\\"},
#ifdef _WIN32
        {"//server/share/app/", "", "\\\\server\\share\\app\\"},
#endif
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.Path) + " in " + row.CurrentDir);
        char out[PathBufferSize];
        ASSERT_EQ(ResolvePath(out, sizeof out, row.Path, 'C', row.CurrentDir), out);
        EXPECT_STREQ(out, row.Resolved);
    }
}

// A path that would not fit is refused, never cut into another path.
TEST(ResolvePath, TooLongForTheBufferIsRefused) {
    std::string deep = "C:\\" + std::string(200, 'a') + "\\" + std::string(60, 'b');
    char out[PathBufferSize] = "untouched";
    EXPECT_EQ(ResolvePath(out, sizeof out, deep.c_str(), 'C', ""), nullptr);
    EXPECT_STREQ(out, "untouched");
    std::string fits = "C:\\" + std::string(252, 'a');  // 255 characters
    ASSERT_NE(ResolvePath(out, sizeof out, fits.c_str(), 'C', ""), nullptr);
    EXPECT_EQ(std::string(out), fits);
    std::string relative(250, 'r');
    EXPECT_EQ(ResolvePath(out, sizeof out, relative.c_str(), 'C', "C:\\WORK"), nullptr)
        << "the current directory counts too";
    EXPECT_EQ(ResolvePath(out, sizeof out, relative.c_str(), 'C', "\\\\server\\share"), nullptr)
        << "and so does a share's";
}

}  // namespace
