// Zanfold, the interactive packer: the application object and the program's entry. Only one
// copy runs at a time; starting a second one minimizes the first.
#include <cstring>
#include <new>

#include "fileutil/fileutil.h"
#include "packer/packer_window.h"
#include "platform/window/window_framework.h"

namespace {

// Fills in two steps of the framework's run: making the main window, and reporting a fatal status.
// A second copy ends inside the first step, and a fatal status ends the process after its message
// box.
class PackerApp : public framework::Application {
public:
    using framework::Application::Application;

protected:
    void CreateMainWindow() override {
        if (PreviousInstanceRunning()) {
            // The class name must stay equal to what PackerWindow::ClassName returns, or the
            // running copy is not found; the null title matches any title.
            if (HWND running = FindWindowA("YALZanfold", nullptr)) ShowWindow(running, SW_MINIMIZE);
            // Leaves with 0 even when no window was found, so a second copy never makes its own.
            ExitProcess(0);
        }
        try {
            MainWindow = new PackerWindow();
        } catch (const std::bad_alloc&) {
            MainWindow = nullptr;  // reported as no main window
        }
    }

    void FatalError(framework::Status code) override {
        char text[PathBufferSize];
        switch (code) {
            case framework::StatusNoWindow:
            case framework::StatusNoResource:
            case framework::StatusNoMainWindow:
                std::strcpy(text, "Unable to create window or access resource.");
                break;
            case framework::StatusNoMemory:
                std::strcpy(text, "Insufficient memory.");
                break;
            case framework::StatusBadControl:
                std::strcpy(text, "Internal data corruption.");
                break;
            default:
                FormatString(text, "Error #%d", code);
                break;
        }
        std::strcat(text, "\r\rMust terminate application.");
        // A failure before the window exists leaves MainWindow null, and the box then has no
        // owner.
        HWND owner = MainWindow != nullptr ? MainWindow->Handle() : nullptr;
        MessageBoxA(owner, text, "Fatal Application Error", MB_OK | MB_ICONSTOP);
        // A negative status keeps its bits: -1 becomes exit code 0xFFFFFFFF.
        ExitProcess(static_cast<UINT>(static_cast<int>(code)));
    }
};

PackerApp App(PackerTitle);

}  // namespace

// Win32 always passes null as the previous instance, so that parameter can't reveal a running
// copy.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    return App.Run(instance, show);
}
