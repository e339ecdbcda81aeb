#include "tests/support/gui_driver.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "tests/support/window_probe.h"

namespace gui {

std::string Lower(std::string text) {
    // tolower is defined only for EOF and unsigned char values; without the cast a letter above
    // 127 would be passed as a negative number where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

namespace {

// Takes the wanted process and class into the EnumWindows callback and brings the window back;
// Found stays nullptr when nothing matches.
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
        // FALSE ends the enumeration, so the first matching window wins and a later one cannot
        // overwrite Found.
        return FALSE;
    }
    return TRUE;
}

// Converts in two passes: the first call asks for the size, which includes the terminator because
// the length is -1, and the second fills the buffer. For "abc" the size is 4 and the final resize
// cuts the result to 3. A failed size query leaves a one-byte buffer of zero, which becomes an
// empty string.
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
    // A failed query gives a negative height; stopping here also keeps the division below from
    // dividing by zero.
    if (height <= 0) return false;
    // Counts whole rows only: a client height of 100 with rows of 16 gives 6, so an entry that is
    // partly cut off at the bottom is scrolled into view as well.
    int visible = static_cast<int>((client.bottom - client.top) / height);
    if (index < top || index >= top + visible) {
        SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
        // The top index is read again because a list box scrolls no further than its last page.
        // With 10 entries and 6 visible rows, asking for entry 8 leaves the top at 4, not 8.
        top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    }
    // Aims at the middle of the row: entry 8 with top 4 and height 16 gives 4 * 16 + 8 = 72.
    int y = static_cast<int>((index - top) * height + height / 2);
    point = MAKELPARAM(8, y);
    return true;
}

// Collects the id of each visible button into the vector behind data. It returns TRUE for other
// children too, since FALSE would stop the enumeration early.
BOOL CALLBACK AddButton(HWND child, LPARAM data) {
    char className[16];
    if (GetClassNameA(child, className, sizeof className) && lstrcmpiA(className, "Button") == 0 &&
        (GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE)) {
        reinterpret_cast<std::vector<int>*>(data)->push_back(GetDlgCtrlID(child));
    }
    return TRUE;
}

std::vector<int> ButtonsOf(HWND box) {
    std::vector<int> buttons;
    EnumChildWindows(box, AddButton, reinterpret_cast<LPARAM>(&buttons));
    // Sorted so that two boxes with the same buttons compare equal in BoxLook whatever the order
    // of their child windows.
    std::sort(buttons.begin(), buttons.end());
    return buttons;
}

// The probe's hook procedure, loaded once into this process too: the hook names its module.
HOOKPROC ProbeHook(HMODULE& module) {
    static HMODULE dll = [] {
        std::string path = YAL_WINDOW_PROBE_DLL;
        std::replace(path.begin(), path.end(), '/', '\\');
        return LoadLibraryA(path.c_str());
    }();
    module = dll;
    return probe::HookOf(dll);
}

// True for a 32-bit program seen from this 64-bit one: its probe is loaded by the 32-bit host.
bool IsThirtyTwoBitProgram(DWORD processId) {
    if (sizeof(void*) == 4) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    BOOL wow64 = FALSE;
    if (process != nullptr) {
        IsWow64Process(process, &wow64);
        CloseHandle(process);
    }
    return wow64 != FALSE;
}

// Runs the 32-bit host, which asks the probe in the window's process; true when it was answered.
bool AskThroughHost(HWND window, probe::Request request, DWORD patience) {
    std::string host = YAL_WINDOW_PROBE_HOST_X86;
    std::replace(host.begin(), host.end(), '/', '\\');
    std::string commandLine = "\"" + host + "\" " +
                              std::to_string(reinterpret_cast<std::uintptr_t>(window)) + " " +
                              std::to_string(request) + " " + std::to_string(patience);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(host.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started))
        return false;
    DWORD code = 1;
    if (WaitForSingleObject(started.hProcess, patience + 10000) == WAIT_OBJECT_0)
        GetExitCodeProcess(started.hProcess, &code);
    else
        TerminateProcess(started.hProcess, 1);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
    return code == 0;
}

// Asks the probe inside window's process; nullptr when no answer came.
constexpr DWORD ProbePatience = 5000;
std::unique_ptr<probe::Block> AskProbe(HWND window, probe::Request request,
                                       DWORD patience = ProbePatience) {
    DWORD processId = 0;
    if (GetWindowThreadProcessId(window, &processId) == 0) return nullptr;
    char name[64];
    probe::BlockName(processId, name);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(probe::Block), name);
    if (mapping == nullptr) return nullptr;
    auto* block = static_cast<probe::Block*>(
        MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(probe::Block)));
    std::unique_ptr<probe::Block> answer;
    if (block != nullptr) {
        block->Answered = 0;
        bool answered = false;
        if (IsThirtyTwoBitProgram(processId)) {
            answered = AskThroughHost(window, request, patience) && block->Answered != 0;
        } else {
            HMODULE module;
            HOOKPROC hook = ProbeHook(module);
            answered = probe::AskThroughHook(window, request, module, hook, *block, patience);
        }
        if (answered) answer = std::make_unique<probe::Block>(*block);
        UnmapViewOfFile(block);
    }
    CloseHandle(mapping);
    return answer;
}

// Copies Width * Height pixels, so a 32x32 icon takes 1024 from each array. An empty size gives a
// default image, whose Width of 0 callers read as no icon; a mono icon leaves Color empty.
IconImage ImageFrom(const probe::IconBits& bits) {
    IconImage image;
    if (bits.Width <= 0 || bits.Height <= 0) return image;
    image.Width = bits.Width;
    image.Height = bits.Height;
    image.HasColor = bits.HasColor != 0;
    std::size_t pixels = static_cast<std::size_t>(bits.Width) * bits.Height;
    image.Mask.assign(bits.Mask, bits.Mask + pixels);
    if (image.HasColor) image.Color.assign(bits.Color, bits.Color + pixels);
    return image;
}

BoxIcon IconOfBox(HWND box) {
    std::unique_ptr<probe::Block> answer = AskProbe(box, probe::BoxIcon);
    // No answer means the icon is unknown, which is reported as Other; None is kept for a box that
    // answered and showed no icon.
    if (answer == nullptr) return BoxIcon::Other;
    IconImage shown = ImageFrom(answer->Icon);
    if (shown.Width == 0) return BoxIcon::None;
    const struct {
        LPCSTR Id;
        BoxIcon Icon;
    } system[] = {
        {IDI_QUESTION, BoxIcon::Question},
        {IDI_EXCLAMATION, BoxIcon::Exclamation},
        {IDI_ASTERISK, BoxIcon::Information},
        {IDI_HAND, BoxIcon::Stop},
    };
    BoxIcon found = BoxIcon::Other;
    int matches = 0;
    for (const auto& icon : system) {
        if (ImageOf(LoadIconA(nullptr, icon.Id)) == shown) {
            found = icon.Icon;
            ++matches;
        }
    }
    // Exactly one match is required: if two system icons have the same pixels, the picture cannot
    // tell which was meant, and the result is Other.
    return matches == 1 ? found : BoxIcon::Other;
}

}  // namespace

HWND FindProcessWindow(DWORD processId, const char* className) {
    Search search = {processId, className, nullptr};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// GetWindowTextW sends no message to a window of another process, so this returns even while its
// thread is busy; SentText is the one that waits. Text beyond 1023 characters is cut.
std::string WindowText(HWND window) {
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, 1024);
    return Narrow(text);
}

std::string SentText(HWND window) {
    wchar_t text[1024] = L"";
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                             Patience, &length))
        return std::string();
    return Narrow(text);
}

TextPictures TextPicturesOf(HWND label) {
    TextPictures pictures;
    std::unique_ptr<probe::Block> answer = AskProbe(label, probe::TextPicture);
    if (answer == nullptr) return pictures;
    const probe::TextPictures& text = answer->Text;
    // Both pictures must have the same size, since one Width and Height describe both and they are
    // meant to be compared pixel by pixel. Otherwise Read stays false.
    if (text.Shown.Width == 0 || text.Shown.Width != text.Expected.Width ||
        text.Shown.Height != text.Expected.Height)
        return pictures;
    pictures.Read = true;
    pictures.Width = text.Shown.Width;
    pictures.Height = text.Shown.Height;
    std::size_t pixels = static_cast<std::size_t>(pictures.Width) * pictures.Height;
    pictures.Shown.assign(text.Shown.Pixels, text.Shown.Pixels + pixels);
    pictures.Expected.assign(text.Expected.Pixels, text.Expected.Pixels + pixels);
    wchar_t fitted[probe::MaxPictureText + 8];
    std::memcpy(fitted, text.Fitted, sizeof fitted);
    // Ends the text by force, so that Narrow stops inside the array even when the copied text
    // fills it.
    fitted[probe::MaxPictureText + 7] = L'\0';
    pictures.Fitted = Narrow(fitted);
    pictures.FittedWidth = text.FittedWidth;
    pictures.FullWidth = text.FullWidth;
    return pictures;
}

MessageBoxSeen FindMessageBox(DWORD processId) {
    MessageBoxSeen box;
    box.Window = FindProcessWindow(processId, "#32770");
    // The other fields are read only once a window is found. The icon goes through the probe, so
    // this can wait up to ProbePatience for a box whose thread does not respond.
    if (box.Window != nullptr) {
        box.Caption = WindowText(box.Window);
        box.Text = WindowText(GetDlgItem(box.Window, 0xFFFF));
        box.Buttons = ButtonsOf(box.Window);
        box.Icon = IconOfBox(box.Window);
    }
    return box;
}

MessageBoxSeen WaitForMessageBox(HANDLE process, DWORD processId, DWORD patience) {
    MessageBoxSeen box;
    WaitUntil(
        [&] {
            // Each poll replaces the whole result, and the box is looked for before the process is
            // checked. When the process ends without a box, the caller gets Window nullptr.
            box = FindMessageBox(processId);
            return box.Window != nullptr || WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        },
        patience);
    return box;
}

bool Answer(const MessageBoxSeen& box, int button) {
    if (std::find(box.Buttons.begin(), box.Buttons.end(), button) == box.Buttons.end())
        return false;
    PostMessageW(box.Window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    // Waits for the box to close or hide, so that a following search does not find the same box
    // again. The result true says that the button was there and was posted.
    WaitUntil([&] { return !IsWindow(box.Window) || !IsWindowVisible(box.Window); });
    return true;
}

BoxLook LookOf(const MessageBoxSeen& box) { return {box.Buttons, box.Icon}; }

bool operator==(const BoxLook& a, const BoxLook& b) {
    return a.Buttons == b.Buttons && a.Icon == b.Icon;
}

std::ostream& operator<<(std::ostream& out, BoxIcon icon) {
    switch (icon) {
        case BoxIcon::None:
            return out << "no icon";
        case BoxIcon::Question:
            return out << "question icon";
        case BoxIcon::Exclamation:
            return out << "exclamation icon";
        case BoxIcon::Information:
            return out << "information icon";
        case BoxIcon::Stop:
            return out << "stop icon";
        default:
            return out << "another icon";
    }
}

// Buttons 6 and 7 with the question icon print as "Yes No with question icon".
std::ostream& operator<<(std::ostream& out, const BoxLook& look) {
    for (int button : look.Buttons) {
        switch (button) {
            case IDOK:
                out << "OK ";
                break;
            case IDCANCEL:
                out << "Cancel ";
                break;
            case IDYES:
                out << "Yes ";
                break;
            case IDNO:
                out << "No ";
                break;
            default:
                out << "button " << button << " ";
        }
    }
    if (look.Buttons.empty()) out << "no buttons ";
    return out << "with " << look.Icon;
}

bool operator==(const IconImage& a, const IconImage& b) {
    return a.Width == b.Width && a.Height == b.Height && a.HasColor == b.HasColor &&
           a.Color == b.Color && a.Mask == b.Mask;
}

std::ostream& operator<<(std::ostream& out, const IconImage& image) {
    if (image.Width == 0) return out << "no icon";
    std::uint32_t sum = 0;
    // The checksum depends on pixel order and wraps at 32 bits: pixels 1 and 2 give 1 * 31 + 2 =
    // 33. It only helps to tell images apart in printed output; operator== compares the pixels
    // themselves.
    for (std::uint32_t pixel : image.Color) sum = sum * 31 + pixel;
    for (std::uint32_t pixel : image.Mask) sum = sum * 31 + pixel;
    return out << image.Width << "x" << image.Height << (image.HasColor ? " colour" : " mono")
               << " icon #" << std::hex << sum << std::dec;
}

// Goes through the same IconBits form as the probe's answers, so an icon of this process can be
// compared with one read in another.
IconImage ImageOf(HICON icon) {
    auto bits = std::make_unique<probe::IconBits>();
    probe::ReadIconBits(icon, *bits);
    return ImageFrom(*bits);
}

// A missing answer and a class without an icon look the same here: both give an image of Width 0.
IconImage ClassIcon(HWND window) {
    std::unique_ptr<probe::Block> answer = AskProbe(window, probe::ClassIcon);
    return answer != nullptr ? ImageFrom(answer->Icon) : IconImage();
}

std::vector<UINT> SystemMenuIds(HWND window) {
    std::unique_ptr<probe::Block> answer = AskProbe(window, probe::SystemMenu);
    if (answer == nullptr || answer->MenuCount <= 0) return {};
    return std::vector<UINT>(answer->MenuIds, answer->MenuIds + answer->MenuCount);
}

std::vector<std::string> ListEntries(HWND list) {
    std::vector<std::string> entries;
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length < 0) continue;
        // LB_GETTEXTLEN leaves out the terminator, but LB_GETTEXT writes it, hence the extra
        // character.
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(text.data()));
        entries.push_back(Narrow(text.c_str()));
    }
    return entries;
}

// Reads the whole list anew on each call, so the index fits the list as it is now; of entries that
// differ only in case, the first wins.
int ListIndex(HWND list, const std::string& entry) {
    std::vector<std::string> entries = ListEntries(list);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (Lower(entries[i]) == Lower(entry)) return static_cast<int>(i);
    return -1;
}

// Gives -1 (LB_ERR) when a single-selection list has no selection.
int ListSelection(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)); }

int ListTopIndex(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0)); }

bool ClickEntry(HWND list, const std::string& entry) {
    LPARAM point;
    if (!EntryPoint(list, entry, point)) return false;
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageW(list, WM_LBUTTONUP, 0, point);
    return true;
}

// Posts the order that Windows itself delivers: a full click, then the double-click message in
// place of the second press. Posting that message directly makes the result independent of the
// system's double-click time.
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
    // A repeat count of 1 with bits 30 and 31 set, which is how a release is marked: the key was
    // down before and is now going up.
    PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

void PostChar(HWND window, char letter) {
    // Without the unsigned cast a letter above 127 would be sign-extended, and 0xE9 would arrive
    // as a huge WPARAM.
    PostMessageW(window, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(letter)), 1);
}

bool WaitHandled(HWND window, DWORD patience) {
    return AskProbe(window, probe::Handled, patience) != nullptr;
}

void Settle(HANDLE process) {
    // Gives the thread time to wake for posted input, as it would still count as idle otherwise.
    // With the second pause a call takes at least 150 ms.
    Sleep(100);
    WaitForInputIdle(process, Patience);
    Sleep(50);
}

}  // namespace gui
