// Driving another process's windows from a test, the way a person would: finding its windows,
// reading statics and lists, clicking list entries and buttons, typing keys, answering message
// boxes (Windows only). What only the window's own process can read (icons, the system menu) is
// asked of a probe loaded into it (window_probe.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <ostream>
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

// The system's icon that a message box shows: none, one of the four of MessageBox, or another
// (also when it could not be read).
enum class BoxIcon { None, Question, Exclamation, Information, Stop, Other };

struct MessageBoxSeen {
    HWND Window = nullptr;
    std::string Caption, Text;  // the text as the box holds it, "\r" included
    std::vector<int> Buttons;   // the ids of its buttons, ascending: IDOK 1, IDYES 6, IDNO 7, ...
    BoxIcon Icon = BoxIcon::None;
};

// A message box of the process (a top-level "#32770" dialog), or one with Window nullptr.
MessageBoxSeen FindMessageBox(DWORD processId);
// Waits for one while the process runs.
MessageBoxSeen WaitForMessageBox(HANDLE process, DWORD processId, DWORD patience = Patience);
// Presses a button of a box: IDOK, IDYES, IDNO. A box takes any of them from the posted
// WM_COMMAND, so a button that the box does not have is not pressed: the result is false.
bool Answer(const MessageBoxSeen& box, int button);

// What a kind of box shows besides its words: its buttons and its icon. For a box that must
// be OK with the stop icon:
//     EXPECT_EQ(LookOf(box), (BoxLook{{IDOK}, BoxIcon::Stop}));
struct BoxLook {
    std::vector<int> Buttons;  // ascending
    BoxIcon Icon = BoxIcon::None;
};
BoxLook LookOf(const MessageBoxSeen& box);
bool operator==(const BoxLook& a, const BoxLook& b);
inline bool operator!=(const BoxLook& a, const BoxLook& b) { return !(a == b); }
std::ostream& operator<<(std::ostream& out, BoxIcon icon);
std::ostream& operator<<(std::ostream& out, const BoxLook& look);  // "Yes No, question icon"

// An icon's pixels, to tell icons apart by what they show.
struct IconImage {
    int Width = 0, Height = 0;  // 0: no icon
    bool HasColor = false;
    std::vector<std::uint32_t> Color, Mask;
};
bool operator==(const IconImage& a, const IconImage& b);
inline bool operator!=(const IconImage& a, const IconImage& b) { return !(a == b); }
std::ostream& operator<<(std::ostream& out, const IconImage& image);  // its size and a checksum
IconImage ImageOf(HICON icon);                                        // an icon of this process
IconImage ClassIcon(HWND window);  // the icon of the window's class, read in its process

// The command ids of a window's system menu (SC_CLOSE, ...; 0 for a separator), read in its
// process; empty when it has none or it could not be read.
std::vector<UINT> SystemMenuIds(HWND window);

std::string WindowText(HWND window);
// The text as the window's own thread answers WM_GETTEXT; it answers once it has handled what
// it was doing. Empty when no answer came within Patience.
std::string SentText(HWND window);

// A static's text as it paints itself and as one line shortened by a path ellipsis, read in its
// process (window_probe.h's TextPicture): pixels as 32-bit top-down rows of Width.
struct TextPictures {
    bool Read = false;  // false: no answer, or the static could not be drawn
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Shown, Expected;
    std::string Fitted;  // the shortened text that Expected shows
    int FittedWidth = 0, FullWidth = 0;
};
TextPictures TextPicturesOf(HWND label);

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

// Waits until the process's thread has handled its input and waits for more. The system sees
// the thread idle until it wakes for newly posted input, which on a busy machine can come after
// the pause this starts with: then it waits for nothing. WaitHandled waits for the input itself.
void Settle(HANDLE process);

// Waits until the thread of window has taken every message posted to it before the call: a
// request posted after them is answered when the thread takes it, from its own loop or a modal
// one (a message box's). False when no answer came within patience (the window is gone).
bool WaitHandled(HWND window, DWORD patience = Patience);

}  // namespace gui
