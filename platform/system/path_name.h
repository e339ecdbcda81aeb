// Where a path's last component, its file name, starts. The rules differ in what a colon is,
// and each caller keeps the one its paths have always had, so they are written side by side.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/system/ascii.h"

enum class NameRule {
    // After the last '/'. POSIX file names, where '\' and ':' are characters of a name.
    Posix,
    // After the last '\', '/' or ':'. Windows file names (a drive's or a stream's colon), and
    // the name a packed file stores, which is taken the same way on every system.
    Windows,
    // After the last '\' or '/'; without one, after the last ':'. The programs' DOS paths.
    SeparatorThenColon,
    // After the last '\' or '/'; without one, after a drive X: at the start. Command-line
    // operands, in which a colon elsewhere is part of the name as typed.
    SeparatorThenDrive,
};

// The rule of this system's own file names.
#ifdef _WIN32
constexpr NameRule HostNameRule = NameRule::Windows;
#else
constexpr NameRule HostNameRule = NameRule::Posix;
#endif

namespace path_name_detail {
constexpr std::size_t After(std::string_view path, std::string_view characters) {
    std::size_t at = path.find_last_of(characters);
    return at == std::string_view::npos ? 0 : at + 1;
}
}  // namespace path_name_detail

// The offset of the last component of path: path.size() when it ends in a separator, 0 when
// it has no directory part.
constexpr std::size_t NameStart(std::string_view path, NameRule rule) {
    using path_name_detail::After;
    switch (rule) {
        case NameRule::Posix:
            return After(path, "/");
        case NameRule::Windows:
            return After(path, "\\/:");
        case NameRule::SeparatorThenColon:
        case NameRule::SeparatorThenDrive:
            break;
    }
    std::size_t start = After(path, "\\/");
    if (start != 0) return start;
    if (rule == NameRule::SeparatorThenColon) return After(path, ":");
    return path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0]) ? 2 : 0;
}
