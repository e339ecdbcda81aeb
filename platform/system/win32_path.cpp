#include "platform/system/win32_path.h"

#include <cstdlib>
#include <cwchar>

namespace {

constexpr wchar_t LongPrefix[] = L"\\\\?\\";            // 4 characters
constexpr wchar_t LongSharePrefix[] = L"\\\\?\\UNC\\";  // 8, for a share's two backslashes
constexpr std::size_t PrefixRoom = 8;

wchar_t* NewWide(std::size_t count) {
    return static_cast<wchar_t*>(std::malloc(count * sizeof(wchar_t)));
}

}  // namespace

WidePathText::WidePathText(const char* path) {
    int length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (length <= 0) return;
    wchar_t* wide = NewWide(static_cast<std::size_t>(length));
    if (wide == nullptr) return;
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide, length);
    Block = Text = wide;
    Size = static_cast<std::size_t>(length) - 1;
    // Folders can't be made with names over MAX_PATH - 12 in the plain form: the long form is
    // taken from there on.
    if (Size < MAX_PATH - 12 || std::wcsncmp(wide, LongPrefix, 4) == 0) return;
    DWORD needed = GetFullPathNameW(wide, 0, nullptr, nullptr);
    if (needed == 0) return;
    wchar_t* block = NewWide(PrefixRoom + needed);
    if (block == nullptr) return;
    // The absolute path goes after room for the prefix, which is then written in front of it.
    wchar_t* absolute = block + PrefixRoom;
    DWORD got = GetFullPathNameW(wide, needed, absolute, nullptr);
    if (got == 0 || got >= needed) {
        std::free(block);
        return;
    }
    std::free(wide);
    Block = block;
    if (absolute[0] == L'\\' && absolute[1] == L'\\') {
        // \\server\share\... is \\?\UNC\server\share\...: the prefix ends where "server" starts.
        Text = absolute + 2 - 8;
        std::wmemcpy(Text, LongSharePrefix, 8);
        Size = 8 + got - 2;
    } else {
        Text = absolute - 4;
        std::wmemcpy(Text, LongPrefix, 4);
        Size = 4 + got;
    }
}

WidePathText::~WidePathText() { std::free(Block); }
