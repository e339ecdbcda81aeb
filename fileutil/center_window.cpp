#include <windows.h>

#include <cstdint>

#include "fileutil/fileutil.h"

void CenterWindow(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    // In 16-bit arithmetic, halved toward zero: a window larger than the screen by 5 pixels
    // ends at -2.
    auto x = static_cast<std::int16_t>(GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left));
    auto y = static_cast<std::int16_t>(GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top));
    SetWindowPos(window, nullptr, x / 2, y / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}
