// The packer's window: set-up, listing of the panes, directory changes, the view-only list.
#include "packer/packer_window.h"

#include <cstring>

#include "packer/resource.h"
#include "platform/system/ascii.h"

namespace {

constexpr UINT ListDirectories = DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY;  // 0xC010
constexpr UINT ListFiles = DDL_READONLY | DDL_ARCHIVE;                        // 0x0021

// A command that the window posts to itself at set-up; no control has this id.
constexpr int StartUpNoticeCommand = 900;

void ListPane(HWND window, const char* dir, int dirList, int pathStatic, int fileList,
              const char* filePattern) {
    SetCurDir(dir);
    char pattern[16] = "*.*";  // DlgDirList may write into its pattern
    DlgDirListA(window, pattern, dirList, pathStatic, ListDirectories);
    std::strcpy(pattern, filePattern);
    DlgDirListA(window, pattern, fileList, 0, ListFiles);
}

// Upper-case letters only: this is the drive number of the DOS services (1 for A).
int DriveNumber(char letter) { return AsciiUpper(letter) - 'A' + 1; }

}  // namespace

PackerWindow::PackerWindow() : framework::DialogWindow(nullptr, IDD_PACKER) {
    SrcDir[0] = '\0';
    DstDir[0] = '\0';
    StartUpText[0] = '\0';
    SrcDirList = new framework::ListBox(this, IDC_SRC_DIRS);
    SrcFileList = new framework::ListBox(this, IDC_SRC_FILES);
    DstDirList = new framework::ListBox(this, IDC_DST_DIRS);
    DstFileList = new ViewOnlyListBox(this, IDC_DST_FILES);
    RespondTo(IDC_SRC_DIRS, &PackerWindow::SrcDirNotify);
    RespondTo(IDC_DST_DIRS, &PackerWindow::DstDirNotify);
    RespondTo(IDC_PACK, &PackerWindow::PackCommand);
    RespondTo(StartUpNoticeCommand, &PackerWindow::StartUpNotice);
}

const char* PackerWindow::ClassName() { return "YALZanfold"; }

void PackerWindow::GetWindowClass(WNDCLASSA& windowClass) {
    framework::DialogWindow::GetWindowClass(windowClass);
    windowClass.hIcon = LoadIconA(Instance, MAKEINTRESOURCEA(IDI_PACKER));
}

void PackerWindow::SetupWindow() {
    framework::DialogWindow::SetupWindow();
    CenterWindow(Handle());
    HMENU menu = GetSystemMenu(Handle(), FALSE);
    RemoveMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
    RemoveMenu(menu, SC_SIZE, MF_BYCOMMAND);
    SetWindowTextA(Handle(), PackerTitle);
    GetDriveDir(SrcDir, sizeof SrcDir, 0);
    if (LastError != 0) {
        // The start-up directory can't be a pane's (most often it is too deep for the buffers):
        // both panes start in its root instead, and the user is told so as soon as the window
        // shows. The process is still in that directory and names it whole; a directory too
        // long for MAX_PATH never gets here, as the drive layer can't take it up either.
        char directory[MAX_PATH + 1];
        DWORD length = GetCurrentDirectoryA(sizeof directory, directory);
        if (length == 0 || length >= sizeof directory) std::strcpy(directory, SrcDir);
        FormatString(StartUpText, "Unable to access \"%s\".", TextArg(directory));
        PostMessageA(Handle(), WM_COMMAND, MAKEWPARAM(StartUpNoticeCommand, 0), 0);
    }
    GetDriveDir(DstDir, sizeof DstDir, 0);
    RefreshLists();
}

void PackerWindow::StartUpNotice(framework::Message&) {
    MessageBoxA(Handle(), StartUpText, nullptr, MB_OK | MB_ICONEXCLAMATION);
}

void PackerWindow::RefreshLists() {
    ListPane(Handle(), SrcDir, IDC_SRC_DIRS, IDC_SRC_PATH, IDC_SRC_FILES, "*.TXT");
    ListPane(Handle(), DstDir, IDC_DST_DIRS, IDC_DST_PATH, IDC_DST_FILES, "*.INF");
}

void PackerWindow::SrcDirNotify(framework::Message& message) {
    ChangeDirectory(message, IDC_SRC_DIRS, SrcDir);
}

void PackerWindow::DstDirNotify(framework::Message& message) {
    ChangeDirectory(message, IDC_DST_DIRS, DstDir);
}

void PackerWindow::ChangeDirectory(const framework::Message& message, int listId, char* dir) {
    if (message.NotifyCode() != LBN_DBLCLK) return;
    SetErrorMode(SEM_FAILCRITICALERRORS);

    char selection[PathBufferSize + 32] = "";  // also the message around a path of 255
    char candidate[PathBufferSize];
    DlgDirSelectExA(Handle(), selection, PathBufferSize, listId);
    bool reachable = false;
    if (selection[0] != '\0' && selection[1] == ':') {  // a drive entry
        if (!DriveReady(selection[0])) {
            char text[PathBufferSize] = "Unable to access drive \"";
            std::size_t length = std::strlen(text);
            text[length] = selection[0];
            std::strcpy(text + length + 1, ":\".");
            MessageBoxA(Handle(), text, nullptr, MB_OK | MB_ICONEXCLAMATION);
            SetErrorMode(0);
            return;
        }
        GetDriveDir(candidate, sizeof candidate, DriveNumber(selection[0]));
        reachable = true;
    } else {  // a directory entry, such as "DOCS\" or "..\"
        char joined[PathBufferSize];
        std::strcpy(joined, dir);
        StripBackslash(selection);
        if (JoinPath(joined, sizeof joined, selection) != nullptr &&
            ExpandPath(candidate, sizeof candidate, joined) != nullptr) {
            reachable = true;
        } else {
            // Too long for the buffers: name what was asked for, as far as it fits.
            std::strcpy(candidate, dir);
            std::strncat(candidate, "\\", sizeof candidate - std::strlen(candidate) - 1);
            std::strncat(candidate, selection, sizeof candidate - std::strlen(candidate) - 1);
        }
    }
    if (reachable && ProbePath(candidate) == 1) {
        std::strcpy(dir, candidate);
        RefreshLists();
    } else {
        FormatString(selection, "Unable to access \"%s\".", TextArg(candidate));
        MessageBoxA(Handle(), selection, nullptr, MB_OK | MB_ICONEXCLAMATION);
    }
    SetErrorMode(0);
}

LRESULT ViewOnlyListBox::DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_CHAR:
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_DOWN) {
                auto top = SendMessageA(Handle(), LB_GETTOPINDEX, 0, 0);
                SendMessageA(Handle(), LB_SETTOPINDEX, static_cast<WPARAM>(top + 1), 0);
            } else if (wParam == VK_UP) {
                if (SendMessageA(Handle(), LB_GETTOPINDEX, 0, 0) > 0) {
                    auto top = SendMessageA(Handle(), LB_GETTOPINDEX, 0, 0);
                    SendMessageA(Handle(), LB_SETTOPINDEX, static_cast<WPARAM>(top - 1), 0);
                }
            }
            return 0;
        default:
            return framework::ListBox::DefaultProcessing(message, wParam, lParam);
    }
}
