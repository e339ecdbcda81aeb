// A small application framework over Win32 for dialog-based programs: an application object
// that makes, shows and runs one main window; a dialog window created from a dialog resource
// under a private window class, whose control notifications reach the response registered for
// the control's id; and list-box control objects bound to the dialog's controls by id.
//
// Status codes (16-bit, as the fatal-error step receives them):
//   0   the window class could not be registered (the window's status is still 0)
//  -1   the dialog window could not be created from its resource
//  -2   memory ran out before the main window was made
//  -3   a resource could not be loaded (given nowhere in the framework; a program may report
//       it through FatalError)
//  -4   a control object could not be bound to its control
//  -5   there was no main window object to run
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace framework {

using Status = std::int16_t;

constexpr Status StatusNoClass = 0;
constexpr Status StatusNoWindow = -1;
constexpr Status StatusNoMemory = -2;
constexpr Status StatusNoResource = -3;
constexpr Status StatusBadControl = -4;
constexpr Status StatusNoMainWindow = -5;

class DialogWindow;

// A WM_COMMAND notification as its response receives it.
struct Message {
    HWND Receiver;
    UINT Id;  // the message number
    WPARAM WParam;
    LPARAM LParam;
    int ControlId() const { return LOWORD(WParam); }
    int NotifyCode() const { return HIWORD(WParam); }
};

// A control of a dialog, bound by id when the dialog's window is made. The object belongs to
// its parent window object, which destroys it.
class Control {
public:
    Control(DialogWindow* parent, int id);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    int Id() const { return ControlIdValue; }
    HWND Handle() const { return Window; }

    // Binds the object to its control: false when the dialog has no control of that id.
    bool Bind(HWND dialog);

protected:
    // Every message that reaches the control. The default hands it to the control's own
    // window procedure; a derived control filters first.
    virtual LRESULT DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    int ControlIdValue;
    HWND Window = nullptr;
    WNDPROC OriginalProc = nullptr;
};

class ListBox : public Control {
public:
    using Control::Control;

    // Copies the selected entry's text into buffer, at most maxChars characters and a NUL.
    // Returns the length copied, or -1 when no entry is selected.
    int GetSelString(char* buffer, int maxChars);
};

// A modeless dialog window made from a dialog resource whose template names the class that
// ClassName() answers. Closing it destroys it; the application's main window ends the program.
class DialogWindow {
public:
    DialogWindow(DialogWindow* parent, int resourceId);
    virtual ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    HWND Handle() const { return Window; }
    Status GetStatus() const { return StatusValue; }

    // Registers the window class if it does not exist yet and makes the window, running
    // SetupWindow during WM_INITDIALOG. False with the status code in failure when the class,
    // the window or the binding of a control failed (the window then may exist).
    bool Create(HINSTANCE instance, Status& failure);

    void AddChild(Control* control) { Children.push_back(control); }

protected:
    virtual const char* ClassName() = 0;
    // The class's attributes; the defaults are those of a dialog window class with the
    // system's application icon.
    virtual void GetWindowClass(WNDCLASSA& windowClass);
    // Binds the control objects; a derived window does its own set-up after calling it.
    virtual void SetupWindow();

    using Response = void (DialogWindow::*)(Message&);
    // The response to the WM_COMMAND notifications of the control with this id.
    void RespondTo(int controlId, Response response);

    template <typename Derived>
    void RespondTo(int controlId, void (Derived::*response)(Message&)) {
        RespondTo(controlId, static_cast<Response>(response));
    }

    HINSTANCE Instance = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool Command(Message& message);

    DialogWindow* Parent;
    int ResourceId;
    HWND Window = nullptr;
    Status StatusValue = 0;
    std::vector<Control*> Children;
    struct Entry {
        int ControlId;
        Response Handler;
    };
    std::vector<Entry> Responses;
};

// The program's one application object.
class Application {
public:
    explicit Application(const char* name);
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Makes and shows the main window, then runs the message loop until the main window has
    // gone. Returns the program's exit code.
    int Run(HINSTANCE instance, int show);

    const char* Name() const { return NameValue; }
    DialogWindow* MainWindow = nullptr;  // owned: deleted when its window is destroyed

protected:
    // True when another copy of the program runs (Win32 has no previous-instance handle).
    bool PreviousInstanceRunning() const { return PreviousInstance; }

    virtual void CreateMainWindow() = 0;
    // Reports a status code of the framework; the default ends the program with the code.
    virtual void FatalError(Status code);

private:
    friend class DialogWindow;
    void InitInstance();
    void MessageLoop();

    const char* NameValue;
    HINSTANCE Instance = nullptr;
    int Show = SW_SHOWNORMAL;
    Status StatusValue = 0;
    bool PreviousInstance = false;
    HANDLE InstanceMutex = nullptr;
    void* Reserve = nullptr;  // given up when memory runs out
};

}  // namespace framework
