// What a test can learn of another process's windows only from inside that process (Windows
// only). Icons and menus are the process's own objects: Wine refuses another process even
// GetSystemMenu on its window and GetIconInfo on its icon handles. So the test driver has a
// hook load window_probe.dll into the program's thread, posts it a request to a window, and
// the probe answers in a block of shared memory named after the process. The program itself
// is not changed and sees no request.
//
// A hook loads only a DLL of its program's own kind, and only a process of that kind can name
// it: for a 32-bit program, the 64-bit driver has the 32-bit build's window_probe_host.exe
// (window_probe_host.cpp) ask through the 32-bit window_probe.dll beside it. The block's
// layout is the same in both kinds: it holds only fixed-size numbers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace probe {

// The request message, posted to the window it is about; wParam is the request.
inline UINT RequestMessage() { return RegisterWindowMessageA("YalWindowProbe"); }
enum Request : WPARAM {
    BoxIcon = 1,      // the icon that a message box shows
    ClassIcon = 2,    // the icon of the window's class
    SystemMenu = 3,   // the command ids of the window's system menu
    TextPicture = 4,  // a static's text as it paints itself, and as one line with a path ellipsis
    Handled = 5,      // nothing: answered once the thread has taken every message posted before
};

constexpr int MaxIconSide = 128;
constexpr int MaxMenuItems = 64;

// An icon's pixels as 32-bit top-down rows, for a compare of two icons: its colour image (none
// for a monochrome icon, whose mask holds both halves) and its mask.
struct IconBits {
    LONG Width, Height;  // of the mask; 0 when there is no icon
    LONG HasColor;
    std::uint32_t Color[MaxIconSide * MaxIconSide];
    std::uint32_t Mask[MaxIconSide * MaxIconSide];
};

constexpr int MaxPictureWidth = 640, MaxPictureHeight = 64;
constexpr int MaxPictureText = 512;

// A window's client area as 32-bit top-down rows; Width 0 when it could not be drawn.
struct Picture {
    LONG Width, Height;
    std::uint32_t Pixels[MaxPictureWidth * MaxPictureHeight];
};

// The answer to TextPicture: Shown is what the static paints (WM_PRINTCLIENT); Expected is its
// whole text drawn in its font, colours and rectangle as one line, shortened in the middle by a
// path ellipsis with no prefix characters, as a label of a path must read. Fitted is that
// shortened text, FittedWidth its width and FullWidth the whole text's width, in pixels.
struct TextPictures {
    Picture Shown, Expected;
    LONG FittedWidth, FullWidth;
    wchar_t Fitted[MaxPictureText + 8];  // room for the ellipsis DT_MODIFYSTRING writes
};

struct Block {
    volatile LONG Answered;
    LONG MenuCount;  // -1 when the window has no system menu
    UINT MenuIds[MaxMenuItems];
    IconBits Icon;
    TextPictures Text;
};

inline void BlockName(DWORD processId, char (&name)[64]) {
    std::snprintf(name, sizeof name, "Local\\yal-window-probe-%lu",
                  static_cast<unsigned long>(processId));
}

inline bool ReadBitmap(HDC dc, HBITMAP bitmap, LONG width, LONG height, std::uint32_t* pixels) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels, &info, DIB_RGB_COLORS) ==
           height;
}

// The pixels of icon; false (and Width 0) when it is no readable icon.
inline bool ReadIconBits(HICON icon, IconBits& bits) {
    bits.Width = bits.Height = bits.HasColor = 0;
    ICONINFO info;
    if (icon == nullptr || !GetIconInfo(icon, &info)) return false;
    BITMAP mask;
    bool ok = GetObjectA(info.hbmMask, sizeof mask, &mask) == sizeof mask &&
              mask.bmWidth <= MaxIconSide && mask.bmHeight <= MaxIconSide;
    if (ok) {
        HDC dc = GetDC(nullptr);
        ok = ReadBitmap(dc, info.hbmMask, mask.bmWidth, mask.bmHeight, bits.Mask);
        if (ok && info.hbmColor != nullptr) {
            BITMAP color;
            ok = GetObjectA(info.hbmColor, sizeof color, &color) == sizeof color &&
                 color.bmWidth == mask.bmWidth && color.bmHeight == mask.bmHeight &&
                 ReadBitmap(dc, info.hbmColor, color.bmWidth, color.bmHeight, bits.Color);
            bits.HasColor = 1;
        }
        ReleaseDC(nullptr, dc);
    }
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    if (!ok) {
        bits.HasColor = 0;
        return false;
    }
    bits.Width = mask.bmWidth;
    bits.Height = mask.bmHeight;
    return true;
}

// Has the hook (a procedure of module, which is loaded in this process) load the probe into the
// window's thread and posts the request; true once the probe has written its answer in block,
// false when the window went or patience ran out first. The probe answers as soon as the
// window's thread takes its next message, a modal loop's too.
inline bool AskThroughHook(HWND window, WPARAM request, HMODULE module, HOOKPROC hook, Block& block,
                           DWORD patience) {
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    if (thread == 0 || hook == nullptr) return false;
    block.Answered = 0;
    HHOOK installed = SetWindowsHookExA(WH_GETMESSAGE, hook, module, thread);
    bool answered = false;
    if (installed != nullptr && PostMessageA(window, RequestMessage(), request, 0)) {
        for (DWORD waited = 0;; waited += 25) {
            answered = block.Answered != 0;
            if (answered || waited >= patience || !IsWindow(window)) break;
            Sleep(25);
        }
    }
    if (installed != nullptr) UnhookWindowsHookEx(installed);
    return answered;
}

// The probe's hook procedure in a loaded window_probe.dll: GetProcAddress gives every export
// one type, and this one is a hook procedure.
inline HOOKPROC HookOf(HMODULE dll) {
    if (dll == nullptr) return nullptr;
    return reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void*>(GetProcAddress(dll, "WindowProbeHook")));
}

}  // namespace probe
