#include "gui_driver.h"

#include <cctype>
#include <cstring>

namespace gui {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

namespace {

struct Search {
    DWORD ProcessId;
    const char* ClassName;
    HWND Found;
};

BOOL CALLBACK Visit(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[64];
    if (owner == search->ProcessId && IsWindowVisible(window) &&
        GetClassNameA(window, className, sizeof className) &&
        std::strcmp(className, search->ClassName) == 0) {
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}

std::string Narrow(const wchar_t* text) {
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, result.data(), size, nullptr, nullptr);
    result.resize(std::strlen(result.c_str()));
    return result;
}

// The point of an entry in list coordinates, after scrolling it into view.
bool EntryPoint(HWND list, const std::string& entry, LPARAM& point) {
    int index = ListIndex(list, entry);
    if (index < 0) return false;
    LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    RECT client;
    GetClientRect(list, &client);
    LRESULT height = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
    if (height <= 0) return false;
    int visible = static_cast<int>((client.bottom - client.top) / height);
    if (index < top || index >= top + visible) {
        SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
        top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    }
    int y = static_cast<int>((index - top) * height + height / 2);
    point = MAKELPARAM(8, y);
    return true;
}

}  // namespace

HWND FindProcessWindow(DWORD processId, const char* className) {
    Search search = {processId, className, nullptr};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

std::string WindowText(HWND window) {
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, 1024);
    return Narrow(text);
}

MessageBoxSeen FindMessageBox(DWORD processId) {
    MessageBoxSeen box;
    box.Window = FindProcessWindow(processId, "#32770");
    if (box.Window != nullptr) {
        box.Caption = WindowText(box.Window);
        box.Text = WindowText(GetDlgItem(box.Window, 0xFFFF));
    }
    return box;
}

MessageBoxSeen WaitForMessageBox(HANDLE process, DWORD processId, DWORD patience) {
    MessageBoxSeen box;
    WaitUntil(
        [&] {
            box = FindMessageBox(processId);
            return box.Window != nullptr || WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        },
        patience);
    return box;
}

void Answer(const MessageBoxSeen& box, int button) {
    PostMessageW(box.Window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    WaitUntil([&] { return !IsWindow(box.Window) || !IsWindowVisible(box.Window); });
}

std::vector<std::string> ListEntries(HWND list) {
    std::vector<std::string> entries;
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length < 0) continue;
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(text.data()));
        entries.push_back(Narrow(text.c_str()));
    }
    return entries;
}

int ListIndex(HWND list, const std::string& entry) {
    std::vector<std::string> entries = ListEntries(list);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (Lower(entries[i]) == Lower(entry)) return static_cast<int>(i);
    return -1;
}

int ListSelection(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)); }

int ListTopIndex(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0)); }

bool ClickEntry(HWND list, const std::string& entry) {
    LPARAM point;
    if (!EntryPoint(list, entry, point)) return false;
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageW(list, WM_LBUTTONUP, 0, point);
    return true;
}

bool DoubleClickEntry(HWND list, const std::string& entry) {
    LPARAM point;
    if (!EntryPoint(list, entry, point)) return false;
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageW(list, WM_LBUTTONUP, 0, point);
    PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    PostMessageW(list, WM_LBUTTONUP, 0, point);
    return true;
}

void PostKey(HWND window, WPARAM key) {
    PostMessageW(window, WM_KEYDOWN, key, 1);
    PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

void PostChar(HWND window, char letter) {
    PostMessageW(window, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(letter)), 1);
}

void Settle(HANDLE process) {
    Sleep(100);
    WaitForInputIdle(process, Patience);
    Sleep(50);
}

}  // namespace gui
