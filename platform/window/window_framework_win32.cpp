// The application framework over Win32.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/window/window_framework.h"

namespace framework {

namespace {

// Set for the length of Run. The dialog procedure and the new-handler are plain callbacks that get
// no application pointer, so they find the object here.
Application* Current = nullptr;

// Memory held back so that running out of it can be noticed before the main window is made:
// the first allocation that fails gives it up and is retried.
constexpr std::size_t ReserveSize = 8192;

const char* ControlProperty = "YAL.Control";
const char* WindowProperty = "YAL.Window";

}  // namespace

/* ---------------------------------------------------------------------------------------- */
/* Controls                                                                                  */
/* ---------------------------------------------------------------------------------------- */

Control::Control(DialogWindow* parent, int id) : ControlIdValue(id) {
    // The parent deletes its children with delete, so a control given a parent must come from new
    // and must not be deleted elsewhere.
    if (parent != nullptr) parent->AddChild(this);
}

// Restores the control's own procedure when the object goes before its window. After WM_NCDESTROY
// the handle is already null and nothing is left to undo.
Control::~Control() {
    if (Window != nullptr && OriginalProc != nullptr && IsWindow(Window)) {
        SetWindowLongPtrA(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OriginalProc));
        RemovePropA(Window, ControlProperty);
    }
}

bool Control::Bind(HWND dialog) {
    Window = GetDlgItem(dialog, ControlIdValue);
    if (Window == nullptr) return false;
    // The property is set before the procedure is swapped, so SubclassProc finds its object from
    // the first message on.
    SetPropA(Window, ControlProperty, this);
    OriginalProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Control::SubclassProc)));
    return OriginalProc != nullptr;
}

LRESULT Control::DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(OriginalProc, Window, message, wParam, lParam);
}

LRESULT CALLBACK Control::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* control = static_cast<Control*>(GetPropA(window, ControlProperty));
    if (control == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    // WM_NCDESTROY is the last message a window gets. The original procedure is kept in a local
    // because the fields are cleared before the final call; the null handle then tells the
    // destructor to leave the window alone.
    if (message == WM_NCDESTROY) {
        // The control goes; the object stays until its parent object is deleted.
        WNDPROC original = control->OriginalProc;
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        RemovePropA(window, ControlProperty);
        control->Window = nullptr;
        control->OriginalProc = nullptr;
        return CallWindowProcA(original, window, message, wParam, lParam);
    }
    return control->DefaultProcessing(message, wParam, lParam);
}

// The buffer needs maxChars + 1 bytes, as the length the list box reports leaves out the NUL.
// Running out of memory for a long entry also gives -1.
int ListBox::GetSelString(char* buffer, int maxChars) {
    auto index = SendMessageA(Handle(), LB_GETCURSEL, 0, 0);
    if (index == LB_ERR) return -1;
    auto length = SendMessageA(Handle(), LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR) return -1;
    if (length <= maxChars) {
        return static_cast<int>(SendMessageA(Handle(), LB_GETTEXT, static_cast<WPARAM>(index),
                                             reinterpret_cast<LPARAM>(buffer)));
    }
    // LB_GETTEXT takes no limit, so an entry that is too long is fetched whole and then cut. With
    // maxChars 12 and a 20-character entry, 21 bytes are allocated, 12 are copied, buffer[12]
    // becomes the NUL and 12 is returned.
    char* whole = new (std::nothrow) char[static_cast<std::size_t>(length) + 1];
    if (whole == nullptr) return -1;
    SendMessageA(Handle(), LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(whole));
    std::memcpy(buffer, whole, static_cast<std::size_t>(maxChars));
    buffer[maxChars] = '\0';
    delete[] whole;
    return maxChars;
}

/* ---------------------------------------------------------------------------------------- */
/* Dialog windows                                                                            */
/* ---------------------------------------------------------------------------------------- */

DialogWindow::DialogWindow(DialogWindow* parent, int resourceId)
    : Parent(parent), ResourceId(resourceId) {}

DialogWindow::~DialogWindow() {
    // Children go first, while their windows still exist, so that each can take its subclassing
    // back.
    for (Control* child : Children) delete child;
    if (Window != nullptr && IsWindow(Window)) {
        // Without the property, the WM_DESTROY that DestroyWindow sends finds no object: it
        // neither touches this half-destroyed one nor posts a quit message.
        RemovePropA(Window, WindowProperty);
        DestroyWindow(Window);
    }
}

void DialogWindow::GetWindowClass(WNDCLASSA& windowClass) {
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = DefDlgProcA;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = DLGWINDOWEXTRA;  // what the dialog procedure keeps in the window
    windowClass.hInstance = Instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A system colour stands for a class brush as its index plus one, which keeps index 0 distinct
    // from no brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = ClassName();
}

void DialogWindow::SetupWindow() {
    // A failed binding doesn't stop the loop; the status stays set and Create reads it afterwards.
    for (Control* child : Children)
        if (!child->Bind(Window)) StatusValue = StatusBadControl;
}

void DialogWindow::RespondTo(int controlId, Response response) {
    Responses.push_back({controlId, response});
}

bool DialogWindow::Create(HINSTANCE instance, Status& failure) {
    // Must precede GetWindowClass, which copies it into the class.
    Instance = instance;
    WNDCLASSA existing;
    if (!GetClassInfoA(instance, ClassName(), &existing)) {
        WNDCLASSA windowClass = {};
        GetWindowClass(windowClass);
        if (RegisterClassA(&windowClass) == 0) {
            failure = StatusValue;  // still 0
            return false;
        }
    }
    HWND parent = Parent != nullptr ? Parent->Window : nullptr;
    // WM_INITDIALOG is handled inside this call, so on return Window is set and SetupWindow has
    // run. That is why StatusValue can be tested just below.
    HWND made = CreateDialogParamA(instance, MAKEINTRESOURCEA(ResourceId), parent,
                                   &DialogWindow::DialogProc, reinterpret_cast<LPARAM>(this));
    if (made == nullptr) {
        Window = nullptr;
        failure = StatusNoWindow;
        return false;
    }
    if (StatusValue != 0) {
        failure = StatusValue;
        return false;
    }
    return true;
}

bool DialogWindow::Command(Message& message) {
    // The first entry for an id wins; a second one registered for the same id is never reached.
    // The notification code isn't compared, so a response gets every kind its control sends and
    // must tell them apart itself.
    for (const Entry& entry : Responses) {
        if (entry.ControlId == message.ControlId()) {
            (this->*entry.Handler)(message);
            return true;
        }
    }
    return false;
}

INT_PTR CALLBACK DialogWindow::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for messages that arrive before WM_INITDIALOG attaches the object, and again once
    // WM_DESTROY has detached it.
    auto* self = static_cast<DialogWindow*>(GetPropA(window, WindowProperty));
    switch (message) {
        case WM_INITDIALOG:
            self = reinterpret_cast<DialogWindow*>(lParam);
            self->Window = window;
            SetPropA(window, WindowProperty, self);
            self->SetupWindow();
            return TRUE;
        case WM_COMMAND:
            if (self != nullptr) {
                Message record = {window, message, wParam, lParam};
                return self->Command(record) ? TRUE : FALSE;
            }
            return FALSE;
        case WM_CLOSE:
            DestroyWindow(window);
            return TRUE;
        case WM_DESTROY:
            if (self != nullptr) {
                RemovePropA(window, WindowProperty);
                // The object outlives its window. The null handle keeps its destructor from
                // destroying the window again and makes MessageLoop skip the dialog handling.
                self->Window = nullptr;
                if (Current != nullptr && Current->MainWindow == self) PostQuitMessage(0);
            }
            return TRUE;
        default:
            return FALSE;
    }
}

/* ---------------------------------------------------------------------------------------- */
/* The application                                                                           */
/* ---------------------------------------------------------------------------------------- */

Application::Application(const char* name) : NameValue(name) {}

Application::~Application() {
    delete MainWindow;
    if (InstanceMutex != nullptr) CloseHandle(InstanceMutex);
    std::free(Reserve);
}

void Application::FatalError(Status code) {
    // The code is sign-extended, so -4 becomes exit code 0xFFFFFFFC. ExitProcess doesn't return,
    // and no destructors of the callers run.
    ExitProcess(static_cast<UINT>(static_cast<int>(code)));
}

int Application::Run(HINSTANCE instance, int show) {
    Current = this;
    Instance = instance;
    Show = show;

    // One mutex per program and user session stands for the previous-instance handle.
    char mutexName[MAX_PATH] = "Local\\";
    std::strncat(mutexName, NameValue, sizeof mutexName - std::strlen(mutexName) - 1);
    // Starts after the 6 characters of "Local\". A backslash is only allowed there, as the
    // namespace separator, so those in the program's name become slashes.
    for (char* p = mutexName + 6; *p != '\0'; ++p)
        if (*p == '\\') *p = '/';
    InstanceMutex = CreateMutexA(nullptr, FALSE, mutexName);
    // CreateMutexA succeeds for an existing name too; only the last error tells the cases apart,
    // so it is read before any other call. The mutex is never locked: its existence is the signal,
    // and the handle stays open until the destructor.
    PreviousInstance = InstanceMutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;

    Reserve = std::malloc(ReserveSize);
    // Returning from the handler makes operator new try again, now with 8192 bytes given back.
    // With the handler removed, the next failure throws std::bad_alloc.
    std::set_new_handler([] {
        Application* app = Current;
        if (app == nullptr || app->Reserve == nullptr) throw std::bad_alloc();
        std::free(app->Reserve);
        app->Reserve = nullptr;
        std::set_new_handler(nullptr);  // a second failure is a real one
    });

    InitInstance();
    if (StatusValue != 0) FatalError(StatusValue);
    MessageLoop();
    delete MainWindow;
    MainWindow = nullptr;
    Current = nullptr;
    return 0;
}

void Application::InitInstance() {
    CreateMainWindow();
    if (MainWindow == nullptr) {
        StatusValue = StatusNoMainWindow;
        return;
    }
    Status failure = 0;
    // Null when the reserve could not be had at the start or was spent while CreateMainWindow ran:
    // either way memory is short before any window exists.
    if (Reserve == nullptr) {
        FatalError(StatusNoMemory);
    } else if (!MainWindow->Create(Instance, failure)) {
        FatalError(failure);
    }
    ShowWindow(MainWindow->Handle(), Show);
}

void Application::MessageLoop() {
    MSG msg;
    // Ends on the 0 of the WM_QUIT posted from WM_DESTROY, and also on -1, an error, which a plain
    // truth test would take for a message.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        HWND dialog = MainWindow != nullptr ? MainWindow->Handle() : nullptr;
        // Handles Tab, arrow and Enter keys for a modeless dialog. A message it takes has been
        // dispatched already and must not be dispatched twice.
        if (dialog != nullptr && IsDialogMessageA(dialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace framework
