// The pack command: packs the selected source file into the destination directory as
// BASENAME.INF, asking before it replaces a file, and re-lists both panes.
#include <cstring>

#include "codec/codec.h"
#include "packer/packer_window.h"
#include "packer/resource.h"
#include "platform/system/ascii.h"

namespace {

// dir, a separator and name into path, lower-cased; false when it does not fit.
bool BuildPath(char* path, std::size_t size, const char* dir, const char* name) {
    std::strcpy(path, dir);
    if (JoinPath(path, size, name) == nullptr) return false;
    for (char* c = path; *c != '\0'; ++c) *c = AsciiLower(*c);
    return true;
}

}  // namespace

void PackerWindow::PackCommand(framework::Message&) {
    if (SendDlgItemMessageA(Handle(), IDC_SRC_FILES, LB_GETCURSEL, 0, 0) == LB_ERR) {
        MessageBeep(0);
        return;
    }
    LastError = 0;
    int answer = IDYES;

    // The whole entry: the lists show the host's long names, and a cut one names no file.
    char name[PathBufferSize];
    char sourcePath[PathBufferSize];
    char destinationPath[PathBufferSize];
    if (SrcFileList->GetSelString(name, sizeof name - 1) < 0) name[0] = '\0';
    bool fits = BuildPath(sourcePath, sizeof sourcePath, SrcDir, name);
    ExtractBaseName(name, name);
    std::strcat(name, ".INF");
    fits = BuildPath(destinationPath, sizeof destinationPath, DstDir, name) && fits;

    bool packed = false;
    if (!fits) {
        LastError = PathNotFound;  // a path too long for the buffers names no file we can reach
    } else {
        if (ProbePath(destinationPath) == 0) {
            char question[PathBufferSize + 64];  // the whole text around a path of 255
            FormatString(question, "\"%s\" already exists.\r\rOverwrite it?",
                         TextArg(destinationPath));
            answer = MessageBoxA(Handle(), question, nullptr, MB_YESNO | MB_ICONQUESTION);
        }
        if (answer == IDYES) {
            LastError = PackFile(sourcePath, destinationPath);
            packed = true;
        }
    }
    if ((packed || !fits) && LastError != 0) {
        char errorText[81];
        GetErrorText(errorText, 80, LastError);
        MessageBoxA(Handle(), errorText, name, MB_OK | MB_ICONINFORMATION);
    }
    RefreshLists();
}
