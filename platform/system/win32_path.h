// Paths of the process's code page as the system's wide functions take them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// path (in the process's code page: the ANSI code page, or UTF-8 for a program whose manifest
// asks for it) in UTF-16. A path too long for the plain form (MAX_PATH) is made absolute and
// given the long form \\?\ (\\?\UNC\ for a share), which every wide function takes whatever
// its length; a short path stays as it is. The text is in a heap block of its own, as long as
// the path needs: no length that the system takes is cut. Without the memory for it the path
// is empty, which no file has.
//
// Uses nothing of the C++ library: the launcher links this and must stay small.
class WidePathText {
public:
    explicit WidePathText(const char* path);
    ~WidePathText();
    WidePathText(const WidePathText&) = delete;
    WidePathText& operator=(const WidePathText&) = delete;

    const wchar_t* c_str() const { return Text != nullptr ? Text : L""; }
    std::size_t size() const { return Size; }

private:
    wchar_t* Block = nullptr;  // what is freed; Text points into it
    wchar_t* Text = nullptr;
    std::size_t Size = 0;  // wide characters, without the terminator
};

// WidePathText as a string.
std::wstring WidePath(const char* path);

// A wide path back in the process's code page, without the long form's \\?\ for a drive path.
std::string NarrowPath(const wchar_t* path);
