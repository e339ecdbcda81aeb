// Paths of the process's code page as the system's wide functions take them.
#pragma once

#include <windows.h>

#include <string>

// path (in the process's code page: the ANSI code page, or UTF-8 for a program whose manifest
// asks for it) in UTF-16. A path too long for the plain form (MAX_PATH) is made absolute and
// given the long form \\?\ (\\?\UNC\ for a share), which every wide function takes whatever
// its length; a short path stays as it is.
std::wstring WidePath(const char* path);

// A wide path back in the process's code page, without the long form's \\?\ for a drive path.
std::string NarrowPath(const wchar_t* path);
