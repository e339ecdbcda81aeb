// The probe that a test's hook loads into a program (see window_probe.h): it answers requests
// posted to the program's windows and swallows them, so that the program never sees one.
#include "tests/support/window_probe.h"

namespace {

BOOL CALLBACK FindIconStatic(HWND child, LPARAM found) {
    char className[16];
    if (GetClassNameA(child, className, sizeof className) && lstrcmpiA(className, "Static") == 0 &&
        (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
    }
    return TRUE;
}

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
            HMENU menu = GetSystemMenu(window, FALSE);
            int count = menu != nullptr ? GetMenuItemCount(menu) : -1;
            if (count > probe::MaxMenuItems) count = probe::MaxMenuItems;
            for (int i = 0; i < count; ++i) block.MenuIds[i] = GetMenuItemID(menu, i);
            block.MenuCount = count;
            break;
        }
        default:
            break;
    }
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    WindowProbeHook(int code, WPARAM removed, LPARAM data) {
    auto* message = reinterpret_cast<MSG*>(data);
    if (code == HC_ACTION && removed == PM_REMOVE && message->message == probe::RequestMessage()) {
        char name[64];
        probe::BlockName(GetCurrentProcessId(), name);
        HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
        if (mapping != nullptr) {
            void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(probe::Block));
            if (view != nullptr) {
                auto* block = static_cast<probe::Block*>(view);
                Answer(message->hwnd, message->wParam, *block);
                InterlockedExchange(&block->Answered, 1);
                UnmapViewOfFile(view);
            }
            CloseHandle(mapping);
        }
        message->message = WM_NULL;  // the program gets nothing to handle
    }
    return CallNextHookEx(nullptr, code, removed, data);
}
