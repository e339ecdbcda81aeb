// The real packer, driven from outside as a person drives it: the test starts zanfold.exe in a
// directory of its own, finds its window by class, reads the panes, clicks and double-clicks
// entries, presses the button and keys, answers the boxes, and checks the files on disk.
#include <windows.h>

#include <algorithm>
#include <filesystem>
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

constexpr int PackButton = 10, SrcPath = 100, SrcDirs = 110, SrcFiles = 120;
constexpr int DstPath = 200, DstDirs = 210, DstFiles = 220;

std::string DirEntry(const std::string& name) { return "[" + name + "]"; }
std::string DriveEntry(char letter) { return std::string("[-") + letter + "-]"; }

bool Contains(const std::vector<std::string>& entries, const std::string& entry) {
    for (const std::string& e : entries)
        if (Lower(e) == Lower(entry)) return true;
    return false;
}

std::string ErrorText(ErrorCode code) {
    char text[81];
    return GetErrorText(text, 80, code);
}

// Every kind of box that the packer shows. Its caption is fixed but for a pack failure's, the
// destination's name; "Error" is the system's own, for a box without a caption of its own.
struct BoxKind {
    const char* Name;
    BoxLook Look;
    const char* Caption;  // nullptr: checked where the name is known
};
const BoxKind OverwriteQuestion = {
    "overwrite question", {{IDYES, IDNO}, BoxIcon::Question}, "Error"};
const BoxKind DirectoryMessage = {"directory message", {{IDOK}, BoxIcon::Exclamation}, "Error"};
const BoxKind PackFailure = {"pack failure", {{IDOK}, BoxIcon::Information}, nullptr};
const BoxKind FatalBox = {"fatal error box", {{IDOK}, BoxIcon::Stop}, "Fatal Application Error"};

// The box is there and is of that kind: its buttons, its icon, its caption. Answering it proves
// nothing of its buttons: a box takes IDYES or IDOK from a posted WM_COMMAND whatever it shows.
::testing::AssertionResult IsBox(const MessageBoxSeen& box, const BoxKind& kind) {
    if (box.Window == nullptr) return ::testing::AssertionFailure() << "no " << kind.Name;
    std::string caption = kind.Caption != nullptr ? kind.Caption : box.Caption;
    if (LookOf(box) == kind.Look && box.Caption == caption) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the " << kind.Name << " should show " << kind.Look << " under \"" << caption
           << "\"; it shows " << LookOf(box) << " under \"" << box.Caption
           << "\" with the text: " << box.Text;
}

// The running program and its window.
class Zanfold {
public:
    Zanfold() = default;
    Zanfold(const Zanfold&) = delete;
    Zanfold& operator=(const Zanfold&) = delete;
    ~Zanfold() { Stop(); }

    // Starts the program in dir (empty: in the test's own current directory); false when it
    // made no window.
    bool Start(const std::string& dir, const char* program = YAL_ZANFOLD_EXE) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        std::string commandLine = std::string("\"") + program + "\"";
        if (!CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            dir.empty() ? nullptr : dir.c_str(), &startup, &Process))
            return false;
        WaitUntil([&] {
            Window = FindProcessWindow(Process.dwProcessId, "YALZanfold");
            return Window != nullptr || Ended() || BoxNow().Window != nullptr;
        });
        if (Window != nullptr) Settled();
        return Window != nullptr;
    }

    bool Ended() const { return WaitForSingleObject(Process.hProcess, 0) == WAIT_OBJECT_0; }

    DWORD ExitCode(DWORD patience = Patience) const {
        if (WaitForSingleObject(Process.hProcess, patience) != WAIT_OBJECT_0) return STILL_ACTIVE;
        DWORD code = 0;
        GetExitCodeProcess(Process.hProcess, &code);
        return code;
    }

    void Stop() {
        if (Process.hProcess == nullptr) return;
        for (int i = 0; i < 5 && !Ended(); ++i) {
            MessageBoxSeen box = FindMessageBox(Process.dwProcessId);
            // The last button: No where there is one.
            if (box.Window != nullptr && !box.Buttons.empty()) Answer(box, box.Buttons.back());
            if (Window != nullptr) PostMessageW(Window, WM_CLOSE, 0, 0);
            WaitForSingleObject(Process.hProcess, 2000);
        }
        if (!Ended()) TerminateProcess(Process.hProcess, 99);
        WaitForSingleObject(Process.hProcess, Patience);
        CloseHandle(Process.hProcess);
        CloseHandle(Process.hThread);
        Process = {};
        Window = nullptr;
    }

    HWND Item(int id) const { return GetDlgItem(Window, id); }
    std::string Text(int id) const { return WindowText(Item(id)); }
    std::vector<std::string> List(int id) const { return ListEntries(Item(id)); }

    // Everything posted to the program so far has been handled: its thread has taken a request
    // posted after it. A pause only where the window is gone.
    void Settled() const {
        if (Window == nullptr || !WaitHandled(Window)) Settle(Process.hProcess);
    }

    // A double click on an entry of a list, then the program's answer to it.
    void DoubleClick(int list, const std::string& entry) {
        ASSERT_TRUE(DoubleClickEntry(Item(list), entry)) << entry << " is not in list " << list;
        Settled();
    }
    void Click(int list, const std::string& entry) {
        ASSERT_TRUE(ClickEntry(Item(list), entry)) << entry << " is not in list " << list;
        Settled();
    }
    void PressPack() {
        PostMessageW(Item(PackButton), BM_CLICK, 0, 0);
        Settled();
    }

    MessageBoxSeen Box(DWORD patience = Patience) const {
        return WaitForMessageBox(Process.hProcess, Process.dwProcessId, patience);
    }
    MessageBoxSeen BoxNow() const { return FindMessageBox(Process.dwProcessId); }

    PROCESS_INFORMATION Process = {};
    HWND Window = nullptr;
};

class Packer : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(Work); }

    void Make(const std::string& path, const std::string& content = "some text\r\n") {
        fs::create_directories(fs::path(path).parent_path());
        WriteFile(path, ToBytes(content));
    }

    void StartIn(const std::string& dir) {
        ASSERT_TRUE(App.Start(dir)) << "no window of class YALZanfold";
    }

    // The pane's directory as its static shows it.
    std::string SrcShown() const { return Lower(App.Text(SrcPath)); }
    std::string DstShown() const { return Lower(App.Text(DstPath)); }
    // The label once done accepts what it reads, or what it reads after the driver's patience.
    // A step's change of directory is read this way: the label is set as the pane is listed
    // again, and on a busy machine that can be long after the step was handed over.
    template <typename Done>
    std::string ShownOnce(int label, Done done) const {
        std::string shown;
        WaitUntil([&] {
            shown = Lower(App.Text(label));
            return done(shown);
        });
        return shown;
    }
    std::string SrcShownOnceItIs(const std::string& dir) const {
        return ShownOnce(SrcPath, [&](const std::string& shown) { return shown == Lower(dir); });
    }
    std::string DstShownOnceItIs(const std::string& dir) const {
        return ShownOnce(DstPath, [&](const std::string& shown) { return shown == Lower(dir); });
    }
    // The first characters of the label once they are start.
    std::string ShownStartOnce(int label, const std::string& start) const {
        return ShownOnce(label,
                         [&](const std::string& shown) {
                             return shown.compare(0, start.size(), start) == 0;
                         })
            .substr(0, start.size());
    }

    TempDir Dir;
    std::string Work = Dir / "work";
    Zanfold App;
};

TEST_F(Packer, BothPanesStartInTheStartUpDirectoryAndCloseWithExitCodeZero) {
    Make(Work + "\\alpha.txt");
    Make(Work + "\\Beta.TXT");
    Make(Work + "\\gamma.inf");
    Make(Work + "\\delta.doc");
    fs::create_directories(Work + "\\sub");
    fs::create_directories(Work + "\\Program Files");
    StartIn(Work);

    EXPECT_EQ(WindowText(App.Window), "YAL Zanfold - V1.00");
    EXPECT_EQ(SrcShown(), Lower(Work));
    EXPECT_EQ(DstShown(), Lower(Work));
    for (int list : {SrcDirs, DstDirs}) {
        std::vector<std::string> dirs = App.List(list);
        EXPECT_TRUE(Contains(dirs, DirEntry("sub"))) << list;
        EXPECT_TRUE(Contains(dirs, DirEntry("Program Files"))) << "long names stay whole";
        EXPECT_TRUE(Contains(dirs, DirEntry(".."))) << list;
        EXPECT_TRUE(Contains(dirs, DriveEntry('c'))) << list;
        EXPECT_FALSE(Contains(dirs, "alpha.txt")) << "directories and drives only";
    }
    std::vector<std::string> sources = App.List(SrcFiles);
    EXPECT_EQ(sources.size(), 2u);
    EXPECT_TRUE(Contains(sources, "alpha.txt"));
    EXPECT_TRUE(Contains(sources, "Beta.TXT"));
    std::vector<std::string> packed = App.List(DstFiles);
    EXPECT_EQ(packed.size(), 1u);
    EXPECT_TRUE(Contains(packed, "gamma.inf"));

    // Centred on the screen.
    RECT window;
    GetWindowRect(App.Window, &window);
    int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_NEAR((window.left + window.right) / 2, screenWidth / 2, 2);
    EXPECT_NEAR((window.top + window.bottom) / 2, screenHeight / 2, 2);

    PostMessageW(App.Window, WM_CLOSE, 0, 0);
    EXPECT_EQ(App.ExitCode(), 0u);
}

TEST_F(Packer, DirectoryEntriesChangeThePaneOnlyOnADoubleClick) {
    fs::create_directories(Work + "\\Program Files\\inner");
    Make(Work + "\\Program Files\\inner\\deep.txt");
    StartIn(Work);

    App.Click(SrcDirs, DirEntry("Program Files"));
    EXPECT_EQ(SrcShown(), Lower(Work)) << "a single click changes nothing";
    App.DoubleClick(SrcDirs, DirEntry("Program Files"));
    ASSERT_EQ(SrcShownOnceItIs(Work + "\\Program Files"), Lower(Work + "\\Program Files"));
    App.DoubleClick(SrcDirs, DirEntry("inner"));
    ASSERT_EQ(SrcShownOnceItIs(Work + "\\Program Files\\inner"),
              Lower(Work + "\\Program Files\\inner"));
    EXPECT_TRUE(Contains(App.List(SrcFiles), "deep.txt"));
    EXPECT_EQ(DstShown(), Lower(Work)) << "the other pane stays";
    App.DoubleClick(SrcDirs, DirEntry(".."));
    EXPECT_EQ(SrcShownOnceItIs(Work + "\\Program Files"), Lower(Work + "\\Program Files"));
    EXPECT_FALSE(App.BoxNow().Window);
}

TEST_F(Packer, ParentEntryOfAFirstLevelDirectoryLeadsToTheRoot) {
    const char* drive = std::getenv("YAL_TEST_DRIVE_PRESENT");
    if (drive == nullptr) GTEST_SKIP() << "no test drive";
    std::string top = std::string(1, drive[0]) + ":\\zf" + std::to_string(GetCurrentProcessId());
    fs::create_directories(top + "\\inner");
    StartIn(top + "\\inner");
    App.DoubleClick(DstDirs, DirEntry(".."));
    EXPECT_EQ(DstShownOnceItIs(top), Lower(top));
    App.DoubleClick(DstDirs, DirEntry(".."));
    std::string root = std::string(1, drive[0]) + ":\\";
    EXPECT_EQ(DstShownOnceItIs(root), Lower(root)) << "the root keeps its backslash";
    EXPECT_TRUE(Contains(App.List(DstDirs), DirEntry(Lower(top.substr(3)))) ||
                Contains(App.List(DstDirs), DirEntry(top.substr(3))));
    std::error_code error;
    fs::remove_all(top, error);
}

TEST_F(Packer, DriveEntryLeadsToThatDrivesLastDirectory) {
    const char* drive = std::getenv("YAL_TEST_DRIVE_PRESENT");
    if (drive == nullptr) GTEST_SKIP() << "no test drive";
    char letter = static_cast<char>(std::tolower(drive[0]));
    std::string name = "zd" + std::to_string(GetCurrentProcessId());
    std::string other = std::string(1, letter) + ":\\" + name;
    fs::create_directories(other);
    StartIn(Work);

    // Source: to the test drive, then into a directory there.
    App.DoubleClick(SrcDirs, DriveEntry(letter));
    ASSERT_EQ(ShownStartOnce(SrcPath, std::string(1, letter) + ":"), std::string(1, letter) + ":");
    if (SrcShown() != std::string(1, letter) + ":\\") App.DoubleClick(SrcDirs, DirEntry(".."));
    App.DoubleClick(SrcDirs, DirEntry(name));
    ASSERT_EQ(SrcShownOnceItIs(other), Lower(other));

    // The drive that holds only the source pane's directory leads there.
    App.DoubleClick(DstDirs, DriveEntry(letter));
    EXPECT_EQ(DstShownOnceItIs(other), Lower(other));
    // Drive C's last directory is where the destination pane was.
    App.DoubleClick(SrcDirs, DriveEntry('c'));
    EXPECT_EQ(SrcShownOnceItIs(Work), Lower(Work));
    std::error_code error;
    fs::remove_all(other, error);
}

TEST_F(Packer, UnreachableDirectoriesShowAMessageAndLeaveThePane) {
    fs::create_directories(Work + "\\gone");
    StartIn(Work);
    fs::remove(Work + "\\gone");  // removed since the listing

    const char* notReady = std::getenv("YAL_TEST_DRIVE_NOT_READY");
    struct Row {
        std::string What, Entry, Text;
    };
    std::vector<Row> rows = {
        {"removed directory", DirEntry("gone"), "Unable to access \"" + Work + "\\GONE\"."},
    };
    if (notReady != nullptr) {
        char letter = static_cast<char>(std::tolower(notReady[0]));
        rows.push_back({"drive without its disk", DriveEntry(letter),
                        std::string("Unable to access drive \"") + letter + ":\"."});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        std::vector<std::string> before = App.List(SrcDirs);
        App.DoubleClick(SrcDirs, row.Entry);
        MessageBoxSeen box = App.Box();
        ASSERT_TRUE(IsBox(box, DirectoryMessage));
        EXPECT_EQ(Lower(box.Text), Lower(row.Text));
        Answer(box, IDOK);
        App.Settled();
        EXPECT_EQ(SrcShown(), Lower(Work));
        EXPECT_EQ(App.List(SrcDirs), before) << "not re-listed";
    }
}

TEST_F(Packer, PacksTheWholeSelectedNameIntoItsBaseNameDotInf) {
    std::string text = "A line of text to pack.\r\nAnd another line of text to pack.\r\n";
    struct Row {
        std::string Source, Packed;
    } rows[] = {
        {"README.TXT", "readme.inf"},
        {"Long name notes.txt", "long nam.inf"},  // the long name found; the base name cut
    };
    for (const Row& row : rows) Make(Work + "\\" + row.Source, text + row.Source);
    fs::create_directories(Work + "\\out");
    StartIn(Work);
    App.DoubleClick(DstDirs, DirEntry("out"));
    ASSERT_EQ(DstShownOnceItIs(Work + "\\out"), Lower(Work + "\\out"));

    for (const Row& row : rows) {
        SCOPED_TRACE(row.Source);
        App.Click(SrcFiles, row.Source);
        App.PressPack();
        EXPECT_FALSE(App.BoxNow().Window) << App.BoxNow().Text;
        std::string packed = Work + "\\out\\" + row.Packed;
        ASSERT_TRUE(WaitUntil([&] { return Exists(packed); }));
        EXPECT_TRUE(Contains(App.List(DstFiles), row.Packed)) << "listed at once";
        TempDir check;
        ASSERT_EQ(UnpackFile(packed.c_str(), (check / "restored").c_str()), 0);
        EXPECT_TRUE(SameBytes(ToBytes(text + row.Source), ReadFile(check / "restored")));
    }
    EXPECT_TRUE(Exists(Work + "\\README.TXT")) << "the source stays";
}

TEST_F(Packer, AnExistingInfIsReplacedOnlyWhenTheUserSaysYes) {
    Make(Work + "\\notes.txt", "the new text, packed");
    Make(Work + "\\notes.inf", "old");
    StartIn(Work);  // both panes in one directory: the packed file goes beside its source
    Make(Work + "\\later.inf", "made after the listing");

    App.Click(SrcFiles, "notes.txt");
    App.PressPack();
    MessageBoxSeen box = App.Box();
    ASSERT_TRUE(IsBox(box, OverwriteQuestion));
    EXPECT_EQ(box.Text, "\"" + Lower(Work) + "\\notes.inf\" already exists.\r\rOverwrite it?");
    Answer(box, IDNO);
    App.Settled();
    EXPECT_TRUE(SameBytes(ToBytes("old"), ReadFile(Work + "\\notes.inf"))) << "No keeps it";
    EXPECT_TRUE(Contains(App.List(DstFiles), "later.inf")) << "re-listed after No";
    EXPECT_FALSE(App.BoxNow().Window);

    EXPECT_EQ(ListSelection(App.Item(SrcFiles)), LB_ERR) << "the re-listing drops the selection";
    App.Click(SrcFiles, "notes.txt");
    App.PressPack();
    box = App.Box();
    ASSERT_TRUE(IsBox(box, OverwriteQuestion));
    Answer(box, IDYES);
    App.Settled();
    EXPECT_FALSE(App.BoxNow().Window);
    TempDir check;
    ASSERT_EQ(UnpackFile((Work + "\\notes.inf").c_str(), (check / "restored").c_str()), 0);
    EXPECT_TRUE(SameBytes(ToBytes("the new text, packed"), ReadFile(check / "restored")));
}

// Each failure comes back from the pack as an error code, shown under the destination's name
// (as the list spells the base name, with ".INF").
TEST_F(Packer, AFailedPackShowsItsErrorUnderTheDestinationName) {
    Make(Work + "\\dir.txt");
    fs::create_directories(Work + "\\dir.INF");  // a directory of the destination's name
    Make(Work + "\\Busy.txt", "new");
    Make(Work + "\\busy.inf", "kept");
    Make(Work + "\\gone.txt");
    // The destination is another name of the source: replacing it would empty the source.
    Make(Work + "\\notes.txt", "the source, kept");
    ASSERT_TRUE(
        CreateHardLinkA((Work + "\\notes.inf").c_str(), (Work + "\\notes.txt").c_str(), nullptr));
    StartIn(Work);
    // A destination that another program holds open without sharing, and a source removed
    // since the listing.
    HANDLE held = CreateFileA((Work + "\\busy.inf").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    fs::remove(Work + "\\gone.txt");

    struct Row {
        std::string Source, Caption;
        bool Asked;
        ErrorCode Code;
    } rows[] = {
        {"gone.txt", "gone.INF", false, FileNotFound},  // first: every pack re-lists
        {"dir.txt", "dir.INF", false, AccessDenied},
        {"Busy.txt", "Busy.INF", true, 32},
        {"notes.txt", "notes.INF", true, SameFileError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Source);
        App.Click(SrcFiles, row.Source);
        App.PressPack();
        MessageBoxSeen box = App.Box();
        if (row.Asked) {
            ASSERT_TRUE(IsBox(box, OverwriteQuestion));
            EXPECT_NE(box.Text.find("already exists"), std::string::npos) << box.Text;
            Answer(box, IDYES);
            App.Settled();
            box = App.Box();
        }
        ASSERT_TRUE(IsBox(box, PackFailure));
        EXPECT_EQ(box.Caption, row.Caption);
        EXPECT_EQ(box.Text, ErrorText(row.Code));
        Answer(box, IDOK);
        App.Settled();
    }
    CloseHandle(held);
    EXPECT_TRUE(fs::is_directory(Work + "\\dir.INF"));
    EXPECT_TRUE(SameBytes(ToBytes("kept"), ReadFile(Work + "\\busy.inf")))
        << "a file it never wrote stays";
    EXPECT_FALSE(Exists(Work + "\\gone.INF"));
    EXPECT_TRUE(SameBytes(ToBytes("the source, kept"), ReadFile(Work + "\\notes.txt")))
        << "the source is unchanged";
    EXPECT_TRUE(Exists(Work + "\\notes.inf")) << "and so is its other name";
}

// Paths longer than the 255 characters of the buffers are refused, never cut into another path.
TEST_F(Packer, PathsTooLongForTheBuffersAreRefused) {
    constexpr std::size_t Depth = 241;  // the pane's directory; with the subdirectory 256
    std::string deep = Work;
    while (deep.size() + 41 <= Depth) deep += "\\" + std::string(40, 'd');
    if (deep.size() + 2 <= Depth) deep += "\\" + std::string(Depth - deep.size() - 1, 'e');
    std::string sub = "subdirectory-x";  // joined: more than 255 characters
    ASSERT_GT(deep.size() + 1 + sub.size(), 255u);
    ASSERT_LT(deep.size() + 1 + sub.size(), 260u);
    fs::create_directories(deep + "\\" + sub);
    Make(deep + "\\a-rather-long-name.txt");
    StartIn(deep);
    ASSERT_EQ(SrcShown(), Lower(deep));

    App.DoubleClick(SrcDirs, DirEntry(sub));
    MessageBoxSeen box = App.Box();
    ASSERT_TRUE(IsBox(box, DirectoryMessage));
    EXPECT_EQ(box.Text.substr(0, 18), "Unable to access \"");
    EXPECT_EQ(box.Text.substr(box.Text.size() - 2), "\".")
        << "the whole text, however long the path";
    Answer(box, IDOK);
    App.Settled();
    EXPECT_EQ(SrcShown(), Lower(deep)) << "the pane stays";

    App.Click(SrcFiles, "a-rather-long-name.txt");
    App.PressPack();
    box = App.Box();
    ASSERT_TRUE(IsBox(box, PackFailure));
    EXPECT_EQ(box.Caption, "a-rather.INF");
    EXPECT_EQ(box.Text, ErrorText(PathNotFound));
    Answer(box, IDOK);
    App.Settled();
    EXPECT_FALSE(Exists(deep + "\\a-rather.inf"));
}

TEST_F(Packer, EnterInAnyListRunsThePackCommandAndWithoutASelectionItOnlyBeeps) {
    Make(Work + "\\one.txt", "one");
    fs::create_directories(Work + "\\sub");
    StartIn(Work);

    // Nothing selected: no box, no file, and the panes are not listed again, so that what has
    // appeared since the listing stays unseen.
    Make(Work + "\\later.txt");
    Make(Work + "\\later.inf");
    fs::create_directories(Work + "\\later");
    App.PressPack();
    PostKey(App.Item(SrcFiles), VK_RETURN);
    App.Settled();
    EXPECT_FALSE(App.BoxNow().Window);
    EXPECT_FALSE(Exists(Work + "\\one.inf"));
    EXPECT_FALSE(Contains(App.List(SrcFiles), "later.txt")) << "not re-listed";
    EXPECT_FALSE(Contains(App.List(DstFiles), "later.inf")) << "not re-listed";
    EXPECT_FALSE(Contains(App.List(SrcDirs), DirEntry("later"))) << "not re-listed";
    EXPECT_FALSE(Contains(App.List(DstDirs), DirEntry("later"))) << "not re-listed";

    App.Click(SrcFiles, "one.txt");
    App.Click(SrcDirs, DirEntry("sub"));  // the focus in a directory list
    PostKey(App.Item(SrcDirs), VK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return Exists(Work + "\\one.inf"); }));
    App.Settled();
    EXPECT_EQ(SrcShown(), Lower(Work)) << "Enter enters no directory";
    EXPECT_TRUE(Contains(App.List(DstFiles), "one.inf"));
    // A pack re-lists both panes: what was unseen shows now.
    EXPECT_TRUE(Contains(App.List(SrcFiles), "later.txt"));
    EXPECT_TRUE(Contains(App.List(DstFiles), "later.inf"));
    EXPECT_TRUE(Contains(App.List(SrcDirs), DirEntry("later")));
    EXPECT_TRUE(Contains(App.List(DstDirs), DirEntry("later")));
}

TEST_F(Packer, TheDestinationFileListScrollsButTakesNoInput) {
    for (char c = 'a'; c <= 'z'; ++c) Make(Work + "\\" + std::string(1, c) + "file.inf");
    Make(Work + "\\src.txt");
    StartIn(Work);
    HWND list = App.Item(DstFiles);
    ASSERT_EQ(ListTopIndex(list), 0);

    struct Step {
        const char* What;
        WPARAM Key;
        char Letter;
        int Top;
    } steps[] = {
        {"Up at the top", VK_UP, 0, 0}, {"Down", VK_DOWN, 0, 1},
        {"Down again", VK_DOWN, 0, 2},  {"Up", VK_UP, 0, 1},
        {"End", VK_END, 0, 1},          {"a letter", 0, 'm', 1},
        {"Up to the top", VK_UP, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.What);
        if (step.Key != 0) PostKey(list, step.Key);
        if (step.Letter != 0) PostChar(list, step.Letter);
        App.Settled();
        EXPECT_EQ(ListTopIndex(list), step.Top);
        EXPECT_EQ(ListSelection(list), LB_ERR) << "no selection moves";
    }

    // A click selects an entry, with no effect; a double click on a file does nothing.
    App.Click(DstFiles, "cfile.inf");
    EXPECT_EQ(ListSelection(list), ListIndex(list, "cfile.inf"));
    App.DoubleClick(DstFiles, "cfile.inf");
    App.DoubleClick(SrcFiles, "src.txt");
    EXPECT_FALSE(App.BoxNow().Window);
    EXPECT_EQ(SrcShown(), Lower(Work));
    EXPECT_EQ(DstShown(), Lower(Work));
    EXPECT_FALSE(Exists(Work + "\\src.inf"));
}

TEST_F(Packer, ASecondStartMinimizesTheFirstAndExitsWithZero) {
    StartIn(Work);
    ASSERT_FALSE(IsIconic(App.Window));
    for (int start = 0; start < 2; ++start) {  // the second time the first is minimized already
        SCOPED_TRACE(start);
        Zanfold second;
        EXPECT_FALSE(second.Start(Work)) << "the second copy makes no window";
        EXPECT_EQ(second.ExitCode(), 0u);
        EXPECT_TRUE(WaitUntil([&] { return IsIconic(App.Window) != FALSE; }));
    }
    EXPECT_EQ(FindProcessWindow(App.Process.dwProcessId, "YALZanfold"), App.Window);
}

// The class icon, which shows when the window is minimized, is the program's icon 100 (110 is
// the one inside the window). The window can be neither maximized nor sized, so its system
// menu has no entries for it.
TEST_F(Packer, TheWindowHasIcon100AndNoMaximizeOrSizeInItsSystemMenu) {
    StartIn(Work);
    std::string program = YAL_ZANFOLD_EXE;
    std::replace(program.begin(), program.end(), '/', '\\');
    HMODULE resources = LoadLibraryExA(program.c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(resources, nullptr);
    auto programIcon = [&](int id) {
        return ImageOf(static_cast<HICON>(
            LoadImageA(resources, MAKEINTRESOURCEA(id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE)));
    };
    IconImage icon100 = programIcon(100), icon110 = programIcon(110);
    IconImage application = ImageOf(LoadIconA(nullptr, IDI_APPLICATION));
    FreeLibrary(resources);
    ASSERT_NE(icon100.Width, 0);
    ASSERT_NE(icon100, icon110) << "the compare must tell the icons apart";
    ASSERT_NE(icon100, application);
    EXPECT_EQ(ClassIcon(App.Window), icon100);

    std::vector<UINT> menu = SystemMenuIds(App.Window);
    auto has = [&](UINT id) { return std::find(menu.begin(), menu.end(), id) != menu.end(); };
    EXPECT_TRUE(has(SC_CLOSE));
    EXPECT_TRUE(has(SC_MINIMIZE));
    EXPECT_TRUE(has(SC_MOVE));
    EXPECT_FALSE(has(SC_MAXIMIZE));
    EXPECT_FALSE(has(SC_SIZE));
}

// Copies of the shipped program, each with one resource renumbered where it lies: the dialog
// template is not found, or the template has no list 220.
TEST(PackerStartUp, MissingResourcesEndWithTheFatalBoxAndTheirCode) {
    constexpr unsigned DialogType = 5, Dialog = 100, Unused = 0xffff;  // RT_DIALOG, IDD_PACKER
    struct Row {
        const char* What;
        const char* Program;
        bool (*Remove)(Bytes& image);
        const char* Text;
        int Code;
    } rows[] = {
        {"no dialog resource", "zanfold_no_dialog.exe",
         [](Bytes& image) { return pe::RenumberResource(image, DialogType, Dialog, Unused); },
         "Unable to create window or access resource.\r\rMust terminate application.", -1},
        {"no list 220", "zanfold_no_list.exe",
         [](Bytes& image) { return pe::RenumberDialogControl(image, Dialog, DstFiles, Unused); },
         "Internal data corruption.\r\rMust terminate application.", -4},
    };
    TempDir dir;
    const Bytes shipped = ReadFile(YAL_ZANFOLD_EXE);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        Bytes image = shipped;
        ASSERT_TRUE(row.Remove(image));
        const std::string program = dir / row.Program;
        WriteFile(program, image);
        Zanfold app;
        app.Start(dir.Path(), program.c_str());
        MessageBoxSeen box = app.Box();
        ASSERT_TRUE(IsBox(box, FatalBox));
        EXPECT_EQ(box.Text, row.Text);
        Answer(box, IDOK);
        EXPECT_EQ(app.ExitCode(), static_cast<DWORD>(row.Code));
    }
}

// Folders made one by one through the \\?\ form, which also makes those too deep for the ANSI
// calls. A share's folder is written \\?\UNC\SERVER\SHARE\... there.
bool MakeFolders(const std::vector<std::string>& dirs) {
    for (const std::string& dir : dirs) {
        std::wstring wide = L"\\\\?\\";
        if (dir.compare(0, 2, "\\\\") == 0)
            wide += L"UNC\\" + std::wstring(dir.begin() + 2, dir.end());
        else
            wide += std::wstring(dir.begin(), dir.end());
        if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

void RemoveFolder(const std::string& dir) {
    std::error_code error;
    fs::remove_all(dir, error);
    EXPECT_FALSE(error) << dir << ": " << error.message();
}

// A share's root as the pane's static shows it: Wine spells it without its backslash.
std::string ShareRootShown(const std::string& shown) {
    return !shown.empty() && shown.back() == '\\' ? shown.substr(0, shown.size() - 1) : shown;
}

// Started in a folder of a network share, both panes show that folder, enter its subdirectories,
// climb with [..] to the share's root and stop there, and pack into it. Before the fix both
// panes started on drive C.
TEST_F(Packer, StartedInAFolderOnAShareThePanesWalkTheShareUpToItsRoot) {
    const char* share = std::getenv("YAL_TEST_UNC_SHARE");
    if (share == nullptr || share[0] == '\0') GTEST_SKIP() << "no test share";
    std::string root = share, top = root + "\\zu" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(MakeFolders({top, top + "\\inner"}));
    Make(top + "\\notes.txt", "notes on a share");
    // Wine starts a program that is given a share's folder as its directory in the Windows
    // directory instead; one that inherits such a directory keeps it.
    char saved[MAX_PATH];
    GetCurrentDirectoryA(sizeof saved, saved);
    ASSERT_TRUE(SetCurrentDirectoryA(top.c_str()));
    bool started = App.Start("");
    SetCurrentDirectoryA(saved);
    ASSERT_TRUE(started) << "no window of class YALZanfold";

    EXPECT_EQ(SrcShown(), Lower(top));
    EXPECT_EQ(DstShown(), Lower(top));
    EXPECT_TRUE(Contains(App.List(SrcDirs), DirEntry("inner")));
    EXPECT_TRUE(Contains(App.List(SrcFiles), "notes.txt"));
    App.DoubleClick(DstDirs, DirEntry("inner"));
    EXPECT_EQ(DstShownOnceItIs(top + "\\inner"), Lower(top + "\\inner"));
    App.DoubleClick(DstDirs, DirEntry(".."));
    EXPECT_EQ(DstShownOnceItIs(top), Lower(top));
    App.DoubleClick(DstDirs, DirEntry(".."));
    auto isRoot = [&](const std::string& shown) { return ShareRootShown(shown) == Lower(root); };
    EXPECT_EQ(ShareRootShown(ShownOnce(DstPath, isRoot)), Lower(root)) << "up to the share's root";
    EXPECT_TRUE(
        Contains(App.List(DstDirs), DirEntry("zu" + std::to_string(GetCurrentProcessId()))));
    if (Contains(App.List(DstDirs), DirEntry(".."))) {
        App.DoubleClick(DstDirs, DirEntry(".."));
        EXPECT_EQ(ShareRootShown(DstShown()), Lower(root)) << "and no further";
    }
    EXPECT_FALSE(App.BoxNow().Window) << App.BoxNow().Text;
    EXPECT_EQ(SrcShown(), Lower(top)) << "the other pane stays";

    App.Click(SrcFiles, "notes.txt");
    App.PressPack();
    EXPECT_FALSE(App.BoxNow().Window) << App.BoxNow().Text;
    EXPECT_TRUE(Exists(root + "\\notes.inf"));
    EXPECT_TRUE(Contains(App.List(DstFiles), "notes.inf"));

    // A drive entry still leads to that drive's directory.
    App.DoubleClick(SrcDirs, DriveEntry('c'));
    EXPECT_EQ(ShownStartOnce(SrcPath, "c:\\"), "c:\\");
    EXPECT_FALSE(App.BoxNow().Window) << App.BoxNow().Text;
    App.Stop();
    std::error_code error;
    fs::remove(root + "\\notes.inf", error);
    RemoveFolder(top);
}

// A drive mapped after the system made its list of drives (GetLogicalDrives) answers all the
// same. Before the fix the packer took it as missing: started in a folder there, it could not
// go up ("Unable to access"), and its drive entry was "not ready".
TEST_F(Packer, AFolderOnADriveMappedLateIsWalkedUpToTheDrivesRoot) {
    const char* late = std::getenv("YAL_TEST_DRIVE_LATE");
    if (late == nullptr) GTEST_SKIP() << "no late drive";
    std::string name = "zl" + std::to_string(GetCurrentProcessId());
    std::string top = std::string(1, late[0]) + ":\\" + name;
    ASSERT_TRUE(MakeFolders({top, top + "\\inner", top + "\\inner\\deeper"}));
    StartIn(top + "\\inner");

    EXPECT_EQ(SrcShown(), Lower(top + "\\inner"));
    App.DoubleClick(SrcDirs, DirEntry("deeper"));
    EXPECT_EQ(SrcShownOnceItIs(top + "\\inner\\deeper"), Lower(top + "\\inner\\deeper"));
    for (const std::string& up : {top + "\\inner", top, std::string(1, late[0]) + ":\\"}) {
        App.DoubleClick(SrcDirs, DirEntry(".."));
        EXPECT_EQ(SrcShownOnceItIs(up), Lower(up));
    }
    EXPECT_TRUE(Contains(App.List(SrcDirs), DirEntry(name)));
    EXPECT_FALSE(App.BoxNow().Window) << App.BoxNow().Text;

    // Its drive entry leads back to it, as the directory last used there.
    char letter = static_cast<char>(std::tolower(late[0]));
    App.DoubleClick(DstDirs, DriveEntry('c'));
    ASSERT_EQ(ShownStartOnce(DstPath, "c:"), "c:");
    App.DoubleClick(DstDirs, DriveEntry(letter));
    std::string lateRoot = std::string(1, late[0]) + ":\\";
    EXPECT_EQ(DstShownOnceItIs(lateRoot), Lower(lateRoot));
    EXPECT_FALSE(App.BoxNow().Window) << App.BoxNow().Text;
    App.Stop();
    RemoveFolder(top);
}

// A start-up directory too deep for the 256-byte buffers (Wine starts a program in one of up
// to 258 characters) is named in the box of an unreachable directory, and the panes start in
// its drive's root. Before the fix they started there without a word.
TEST_F(Packer, AStartUpDirectoryTooDeepForTheBuffersIsNamedAndThePanesStartInItsRoot) {
    const char* drive = std::getenv("YAL_TEST_DRIVE_PRESENT");
    if (drive == nullptr) GTEST_SKIP() << "no test drive";
    std::string root = std::string(1, drive[0]) + ":\\";
    std::string name = "zt" + std::to_string(GetCurrentProcessId());
    std::vector<std::string> dirs = {root + name};
    while (dirs.back().size() + 41 + 2 <= 257)  // room for a last name of one character
        dirs.push_back(dirs.back() + "\\" + std::string(40, 'd'));
    dirs.push_back(dirs.back() + "\\" + std::string(257 - dirs.back().size() - 1, 'e'));
    const std::string& deep = dirs.back();
    ASSERT_EQ(deep.size(), 257u);
    ASSERT_TRUE(MakeFolders(dirs));
    StartIn(deep);

    MessageBoxSeen box = App.Box();
    ASSERT_NE(box.Window, nullptr) << "no box";
    EXPECT_EQ(box.Text, "Unable to access \"" + deep + "\".");
    EXPECT_EQ(box.Caption, "Error") << "no caption of its own";
    EXPECT_EQ(GetWindow(box.Window, GW_OWNER), App.Window);
    Answer(box, IDOK);
    App.Settled();
    EXPECT_EQ(SrcShownOnceItIs(root), Lower(root));
    EXPECT_EQ(DstShownOnceItIs(root), Lower(root));

    // The panes work from there.
    App.DoubleClick(SrcDirs, DirEntry(name));
    EXPECT_EQ(SrcShownOnceItIs(root + name), Lower(root + name));
    EXPECT_FALSE(App.BoxNow().Window) << App.BoxNow().Text;
    App.Stop();
    RemoveFolder(root + name);
}

// A pane's label shows its directory on one line, shortened in the middle when it is too long,
// so that the directory's own name stays at its end. A label that wraps at the spaces shows
// only its first line, which reads as a parent directory; an "&" read as a prefix character
// vanishes and underlines the next letter. Both labels keep the whole path as their text.
TEST_F(Packer, APathTooLongForItsLabelShowsItsOwnNameAtTheEndOnOneLine) {
    const char* drive = std::getenv("YAL_TEST_DRIVE_PRESENT");
    if (drive == nullptr) GTEST_SKIP() << "no test drive";
    const std::string last = "Bills & receipts 2024";
    std::string top = std::string(1, drive[0]) + ":\\zw" + std::to_string(GetCurrentProcessId());
    std::string dir = top + "\\Letters to the tax office\\" + last;
    fs::create_directories(dir);
    StartIn(dir);

    for (int label : {SrcPath, DstPath}) {
        SCOPED_TRACE(label == SrcPath ? "source label" : "destination label");
        HWND control = App.Item(label);
        LONG style = GetWindowLongW(control, GWL_STYLE);
        EXPECT_EQ(style & SS_TYPEMASK, SS_LEFTNOWORDWRAP) << "a static that never wraps";
        EXPECT_EQ(style & SS_ELLIPSISMASK, SS_PATHELLIPSIS) << "shortened in the middle";
        EXPECT_EQ(style & SS_NOPREFIX, SS_NOPREFIX) << "an & is part of a name";
        EXPECT_EQ(Lower(SentText(control)), Lower(dir)) << "the text is the whole path";

        TextPictures text = TextPicturesOf(control);
        ASSERT_TRUE(text.Read) << "the label could not be drawn";
        ASSERT_GT(text.FullWidth, text.Width) << "the path must be too long for the label";
        EXPECT_LE(text.FittedWidth, text.Width);
        EXPECT_NE(text.Fitted.find("..."), std::string::npos) << text.Fitted;
        const std::string end = Lower("\\" + last);
        ASSERT_GE(text.Fitted.size(), end.size());
        EXPECT_EQ(Lower(text.Fitted.substr(text.Fitted.size() - end.size())), end)
            << "ends with the directory's own name: " << text.Fitted;
        ASSERT_NE(std::count(text.Expected.begin(), text.Expected.end(), text.Expected[0]),
                  static_cast<std::ptrdiff_t>(text.Expected.size()))
            << "the text to compare with shows nothing";
        std::size_t differing = 0;
        for (std::size_t i = 0; i < text.Shown.size(); ++i)
            differing += text.Shown[i] != text.Expected[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << "of " << text.Width << "x" << text.Height
                                 << " pixels differ from \"" << text.Fitted << "\" on one line";
    }
    App.Stop();
    RemoveFolder(top);
}

}  // namespace
