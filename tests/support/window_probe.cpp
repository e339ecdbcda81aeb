// The probe that a test's hook loads into a program (see window_probe.h): it answers requests
// posted to the program's windows and swallows them, so that the program never sees one.
#include "tests/support/window_probe.h"

namespace {

// Stores the first static that shows an icon in the HWND that found points to, and leaves it
// untouched when there is none.
BOOL CALLBACK FindIconStatic(HWND child, LPARAM found) {
    char className[16];
    // A longer class name is cut to fit the buffer and still can't equal "Static". The static
    // types are numbers, not single flags, so the style is masked and compared as a whole.
    if (GetClassNameA(child, className, sizeof className) && lstrcmpiA(className, "Static") == 0 &&
        (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        *reinterpret_cast<HWND*>(found) = child;
        // Ends the enumeration, so a later icon can't replace this one.
        return FALSE;
    }
    return TRUE;
}

// A memory DC over a bitmap of the window's client size, filled by draw(dc, client), read into
// picture. A DC of its own for each drawing, so that neither inherits the other's colours.
template <typename Draw>
bool DrawPicture(HWND window, probe::Picture& picture, Draw draw) {
    // Cleared first and set only after the pixels are read, so that each failure leaves a picture
    // of width 0.
    picture.Width = picture.Height = 0;
    RECT client;
    GetClientRect(window, &client);
    // Pixels has a fixed size in the shared block, so a larger client area is refused rather than
    // cut.
    if (client.right <= 0 || client.bottom <= 0 || client.right > probe::MaxPictureWidth ||
        client.bottom > probe::MaxPictureHeight)
        return false;
    HDC screen = GetDC(window);
    HDC dc = CreateCompatibleDC(screen);
    // Made for the screen's DC: a new memory DC holds a monochrome bitmap, and one compatible with
    // it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    draw(dc, client);
    SelectObject(dc, old);  // GetDIBits wants the bitmap selected into no DC
    bool ok = probe::ReadBitmap(dc, bitmap, client.right, client.bottom, picture.Pixels);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(window, screen);
    if (ok) {
        picture.Width = client.right;
        picture.Height = client.bottom;
    }
    return ok;
}

// Takes two pictures of the same static: first what it paints itself, then the same text drawn
// here by the rules of a path label. The test can then compare them pixel by pixel.
void AnswerTextPicture(HWND window, probe::TextPictures& text) {
    text.FittedWidth = text.FullWidth = 0;
    text.Fitted[0] = L'\0';
    DrawPicture(window, text.Shown, [&](HDC dc, const RECT&) {
        SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc),
                     PRF_CLIENT | PRF_ERASEBKGND);
    });
    // At most 511 characters and the NUL are copied, which leaves the extra room at the end of
    // Fitted for the ellipsis.
    if (GetWindowTextW(window, text.Fitted, probe::MaxPictureText) <= 0) return;
    DrawPicture(window, text.Expected, [&](HDC dc, RECT client) {
        // The brush and colours a static takes from its parent, as the static asks for them.
        HWND parent = GetParent(window);
        // The parent answers with the background brush and may also set the text colours in dc, so
        // this must come before the text is drawn.
        auto brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORSTATIC,
                                                           reinterpret_cast<WPARAM>(dc),
                                                           reinterpret_cast<LPARAM>(window)));
        if (brush == nullptr) {
            brush = reinterpret_cast<HBRUSH>(DefWindowProcW(parent, WM_CTLCOLORSTATIC,
                                                            reinterpret_cast<WPARAM>(dc),
                                                            reinterpret_cast<LPARAM>(window)));
        }
        FillRect(dc, &client, brush);
        HGDIOBJ font =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
        RECT full = client;
        // Measures only, and in a copy, since DT_CALCRECT changes the rectangle. It must come
        // before the next call, which overwrites the text with its shortened form.
        DrawTextW(dc, text.Fitted, -1, &full, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        text.FullWidth = full.right - full.left;
        // DT_MODIFYSTRING writes the shortened text back to Fitted, so the measurement below gives
        // the width of what was drawn.
        DrawTextW(dc, text.Fitted, -1, &client,
                  DT_LEFT | DT_EXPANDTABS | DT_NOPREFIX | DT_SINGLELINE | DT_PATH_ELLIPSIS |
                      DT_MODIFYSTRING);
        RECT fitted = client;
        DrawTextW(dc, text.Fitted, -1, &fitted, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        text.FittedWidth = fitted.right - fitted.left;
        SelectObject(dc, font);
    });
}

// Runs inside the program, on the thread that took the request, so the window's icon and menu
// handles are valid here. The fields are reset first: a request that finds nothing reports no icon
// and a menu count of -1.
void Answer(HWND window, WPARAM request, probe::Block& block) {
    block.MenuCount = -1;
    block.Icon.Width = block.Icon.Height = 0;
    switch (request) {
        case probe::BoxIcon: {
            HWND icon = nullptr;
            EnumChildWindows(window, FindIconStatic, reinterpret_cast<LPARAM>(&icon));
            if (icon != nullptr) {
                probe::ReadIconBits(reinterpret_cast<HICON>(SendMessageA(icon, STM_GETICON, 0, 0)),
                                    block.Icon);
            }
            break;
        }
        case probe::ClassIcon:
            probe::ReadIconBits(reinterpret_cast<HICON>(GetClassLongPtrA(window, GCLP_HICON)),
                                block.Icon);
            break;
        case probe::SystemMenu: {
            // FALSE asks for the window's current menu; TRUE would reset it to the default one and
            // so change the program under test.
            HMENU menu = GetSystemMenu(window, FALSE);
            int count = menu != nullptr ? GetMenuItemCount(menu) : -1;
            // Only the first MaxMenuItems ids fit the block. The count reported is the capped one,
            // so 70 items read as 64.
            if (count > probe::MaxMenuItems) count = probe::MaxMenuItems;
            // Items are read by position, so separators and submenus take a place too; a submenu's
            // id reads as -1.
            for (int i = 0; i < count; ++i) block.MenuIds[i] = GetMenuItemID(menu, i);
            block.MenuCount = count;
            break;
        }
        case probe::TextPicture:
            AnswerTextPicture(window, block.Text);
            break;
        case probe::Handled:  // the answer itself says it
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    WindowProbeHook(int code, WPARAM removed, LPARAM data) {
    auto* message = reinterpret_cast<MSG*>(data);
    // A program may peek at a message without removing it and fetch it later. Acting only on
    // removal answers each request once.
    if (code == HC_ACTION && removed == PM_REMOVE && message->message == probe::RequestMessage()) {
        char name[64];
        // The name is built from this process's own id, so a driver that knows the id can create
        // the block before it posts the request.
        probe::BlockName(GetCurrentProcessId(), name);
        HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
        if (mapping != nullptr) {
            void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(probe::Block));
            if (view != nullptr) {
                auto* block = static_cast<probe::Block*>(view);
                Answer(message->hwnd, message->wParam, *block);
                // Set last, and with a full memory barrier, so that a driver that sees 1 also sees
                // the whole answer.
                InterlockedExchange(&block->Answered, 1);
                UnmapViewOfFile(view);
            }
            CloseHandle(mapping);
        }
        // Done even when the block could not be opened or mapped, so an unanswered request doesn't
        // reach the program either.
        message->message = WM_NULL;  // the program gets nothing to handle
    }
    return CallNextHookEx(nullptr, code, removed, data);
}
