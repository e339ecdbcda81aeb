// The file wrappers' results and LastError, and the same-file test.
#include <cstring>
#include <filesystem>
#include <string>

#include "fileutil/fileutil.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

// LastError is shared by all the wrappers and, in these calls, set on success as well as failure,
// so each check must directly follow the call it is about.
TEST(FileWrappers, ResultsAndLastError) {
    TempDir dir;
    WriteFile(dir / "a.txt", ToBytes("hello"));

    EXPECT_EQ(FileOpen((dir / "missing.txt").c_str(), 0), BadHandle);
    EXPECT_EQ(LastError, FileNotFound);
    EXPECT_EQ(FileOpen((dir / "nodir/x.txt").c_str(), 0), BadHandle);
    EXPECT_EQ(LastError, PathNotFound);
    EXPECT_EQ(FileOpen(dir.Path().c_str(), 0), BadHandle) << "a directory is not a file";
    EXPECT_EQ(LastError, AccessDenied);
    // The file exists and opens with code 0 below, so only the access code 3 can cause this
    // failure.
    EXPECT_EQ(FileOpen((dir / "a.txt").c_str(), 3), BadHandle);
    EXPECT_EQ(LastError, 12) << "invalid access code";

    FileHandle handle = FileOpen((dir / "a.txt").c_str(), 0);
    ASSERT_NE(handle, BadHandle);
    EXPECT_EQ(LastError, 0);
    char buffer[16];
    // Takes 3 of the 5 bytes in "hello", which leaves "lo" for the next read even though that one
    // asks for 16.
    EXPECT_EQ(FileRead(handle, buffer, 3), 3);
    EXPECT_EQ(FileRead(handle, buffer, 16), 2) << "near the end: what remains";
    EXPECT_EQ(FileRead(handle, buffer, 16), 0) << "at the end";
    // A return of 0 with LastError 0 means end of file; a failed call returns -1 and sets
    // LastError, as the write below does.
    EXPECT_EQ(LastError, 0);
    EXPECT_EQ(FileWrite(handle, "x", 1), -1) << "opened for reading only";
    EXPECT_EQ(LastError, AccessDenied);
    EXPECT_NE(FileClose(handle), -1);
    EXPECT_EQ(LastError, 0) << "a successful close clears it";
    EXPECT_EQ(FileClose(handle), -1) << "not open any more";
    EXPECT_EQ(LastError, InvalidHandle);
}

TEST(FileWrappers, CreateTruncatesAndDeleteLeavesLastError) {
    TempDir dir;
    WriteFile(dir / "a.txt", ToBytes("old content"));
    FileHandle handle = FileCreate((dir / "a.txt").c_str(), 0);
    ASSERT_NE(handle, BadHandle);
    // Three bytes over the 11 of "old content": if FileCreate kept the old data, the file would
    // read "new content".
    EXPECT_EQ(FileWrite(handle, "new", 3), 3);
    FileClose(handle);
    EXPECT_TRUE(SameBytes(ToBytes("new"), ReadFile(dir / "a.txt")));
    EXPECT_EQ(FileCreate((dir / "nodir/a.txt").c_str(), 0), BadHandle);
    EXPECT_EQ(LastError, PathNotFound);

    // A marker that neither success (0) nor the error codes expected here would leave, so clearing
    // LastError shows up as surely as setting it. FileDelete hands its error code back as the
    // result instead.
    LastError = 1234;
    EXPECT_EQ(FileDelete((dir / "missing").c_str()), FileNotFound);
    EXPECT_EQ(LastError, 1234) << "FileDelete never touches LastError";
    EXPECT_EQ(FileDelete((dir / "a.txt").c_str()), 0);
    EXPECT_FALSE(Exists(dir / "a.txt"));
    EXPECT_EQ(FileDelete(dir.Path().c_str()), AccessDenied) << "a directory is not deleted";
    EXPECT_EQ(LastError, 1234);
}

#ifndef _WIN32
// Writes to Linux's /dev/full fail for lack of space. FileWrite returns 0 here, not -1, and
// LastError stays 0, so a caller notices a full disk only by comparing the count with the length
// it asked for.
TEST(FileWrappers, FullDiskIsAShortWriteNotAnError) {
    FileHandle handle = FileOpen("/dev/full", 1);
    ASSERT_NE(handle, BadHandle);
    EXPECT_EQ(FileWrite(handle, "abc", 3), 0);
    EXPECT_EQ(LastError, 0);
    FileClose(handle);
}
#endif

// Before the fix, the test toggled the archive bit and, where the file system keeps no such
// bit, never saw a change: two names of one file counted as different, and packing a file
// onto itself truncated it.
TEST(SameFile, OneFileUnderEveryName) {
    TempDir dir;
    WriteFile(dir / "a.txt", ToBytes("a"));
    WriteFile(dir / "b.txt", ToBytes("a"));
    fs::create_directory(dir / "sub");
    std::string a = dir / "a.txt";

    // The current directory belongs to the whole process. It must be put back before other tests
    // run and before the temporary directory goes away.
    fs::path saved = fs::current_path();
    // From here "../a.txt" leads to the a.txt in the temporary directory.
    fs::current_path(dir / "sub");
    const struct {
        std::string Other;
        bool Same;
    } rows[] = {
        {a, true},
        {dir.Path() + "/./a.txt", true},
        {dir.Path() + "/sub/../a.txt", true},
        {"../a.txt", true},
        {dir / "b.txt", false},  // another file with the same attributes and content
        {dir / "missing.txt", false},
        {dir / "sub", false},
#ifdef _WIN32
        {dir / "A.TXT", true},
#endif
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SameFile(a.c_str(), row.Other.c_str()), row.Same) << row.Other;
        // Swapping the arguments puts the missing file and the directory first too, so a failure
        // on either side must give false.
        EXPECT_EQ(SameFile(row.Other.c_str(), a.c_str()), row.Same) << row.Other;
    }
    fs::current_path(saved);
    EXPECT_FALSE(SameFile((dir / "missing").c_str(), (dir / "missing").c_str()))
        << "a missing file is never the same as anything";
    EXPECT_NE(LastError, 0);
    EXPECT_TRUE(SameFile(a.c_str(), a.c_str()));
    EXPECT_EQ(LastError, 0);
}

TEST(SameFile, LinksReachTheSameFile) {
    TempDir dir;
    WriteFile(dir / "a.txt", ToBytes("a"));
    std::error_code error;
    // With the error_code overload, a file system without hard links reports an error instead of
    // throwing, and the check is skipped.
    fs::create_hard_link(dir / "a.txt", dir / "hard.txt", error);
    if (!error) {
        EXPECT_TRUE(SameFile((dir / "a.txt").c_str(), (dir / "hard.txt").c_str()));
    }
#ifndef _WIN32
    fs::create_symlink(dir / "a.txt", dir / "soft.txt");
    EXPECT_TRUE(SameFile((dir / "a.txt").c_str(), (dir / "soft.txt").c_str()));
    EXPECT_TRUE(SameFile((dir / "soft.txt").c_str(), (dir / "hard.txt").c_str()));
#endif
}

TEST(SameFile, ChangesNothingOnDisk) {
    TempDir dir;
    WriteFile(dir / "a.txt", ToBytes("a"));
    // Both values are read before the call, whose result is ignored because only its side effects
    // matter here.
    auto before = fs::last_write_time(dir / "a.txt");
    auto permissions = fs::status(dir / "a.txt").permissions();
    SameFile((dir / "a.txt").c_str(), (dir / "a.txt").c_str());
    EXPECT_EQ(fs::last_write_time(dir / "a.txt"), before);
    EXPECT_EQ(fs::status(dir / "a.txt").permissions(), permissions);
}

}  // namespace
