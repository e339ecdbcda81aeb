// Driving another process's windows from a test, the way a person would: finding its windows,
// reading statics and lists, clicking list entries and buttons, typing keys, answering message
// boxes (Windows only).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace gui {

constexpr DWORD Patience = 20000;  // ms: how long anything may take under Wine

std::string Lower(std::string text);

// Polls until done() is true or Patience has passed; returns done()'s last answer.
template <typename Done>
bool WaitUntil(Done done, DWORD patience = Patience) {
    for (DWORD waited = 0; waited < patience; waited += 25) {
        if (done()) return true;
        Sleep(25);
    }
    return done();
}

// A visible top-level window of the process with this class, or nullptr.
HWND FindProcessWindow(DWORD processId, const char* className);

struct MessageBoxSeen {
    HWND Window = nullptr;
    std::string Caption, Text;  // the text as the box holds it, "\r" included
};

// A message box of the process (a top-level "#32770" dialog), or one with Window nullptr.
MessageBoxSeen FindMessageBox(DWORD processId);
// Waits for one while the process runs.
MessageBoxSeen WaitForMessageBox(HANDLE process, DWORD processId, DWORD patience = Patience);
// Presses a button of a box: IDOK, IDYES, IDNO.
void Answer(const MessageBoxSeen& box, int button);

std::string WindowText(HWND window);

// The entries of a list box, read with the wide messages (ANSI ones come back cut across
// processes under Wine).
std::vector<std::string> ListEntries(HWND list);
int ListIndex(HWND list, const std::string& entry);  // -1 when missing; case-insensitive
int ListSelection(HWND list);
int ListTopIndex(HWND list);

// Mouse input at an entry, as the list box gets it from a person (posted to its queue).
bool ClickEntry(HWND list, const std::string& entry);
bool DoubleClickEntry(HWND list, const std::string& entry);
void PostKey(HWND window, WPARAM key);    // WM_KEYDOWN and WM_KEYUP
void PostChar(HWND window, char letter);  // WM_CHAR

// Waits until the process's thread has handled its input and waits for more.
void Settle(HANDLE process);

}  // namespace gui
