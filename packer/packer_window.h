// The packer's one window: a Source pane and a Destination pane, each a list of drives and
// directories, a list of files and the pane's directory, and the button that packs the
// selected source file into the destination directory.
#pragma once

#include "fileutil/fileutil.h"
#include "platform/window/window_framework.h"

// The destination's file list: it scrolls with its scroll bar and the Up and Down keys but
// takes no focus and no typed input.
class ViewOnlyListBox : public framework::ListBox {
public:
    using framework::ListBox::ListBox;

protected:
    LRESULT DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class PackerWindow : public framework::DialogWindow {
public:
    PackerWindow();

    // Lists both panes from their directories; afterwards the destination's directory is the
    // process's current one.
    virtual void RefreshLists();

protected:
    const char* ClassName() override;
    void GetWindowClass(WNDCLASSA& windowClass) override;
    void SetupWindow() override;

private:
    void SrcDirNotify(framework::Message& message);
    void DstDirNotify(framework::Message& message);
    void PackCommand(framework::Message& message);
    // The box that says the start-up directory can't be used, once the window shows.
    void StartUpNotice(framework::Message& message);
    // The directory change by double click, for the pane of list and dir.
    void ChangeDirectory(const framework::Message& message, int listId, char* dir);

    char SrcDir[PathBufferSize];  // a full path; a drive root keeps its backslash
    char DstDir[PathBufferSize];
    framework::ListBox* SrcDirList;
    framework::ListBox* SrcFileList;
    framework::ListBox* DstDirList;
    ViewOnlyListBox* DstFileList;
    char StartUpText[MAX_PATH + 32];  // that box's text, naming the start-up directory
};

// The window's title, also the application's name.
constexpr const char* PackerTitle = "YAL Zanfold - V1.00";
