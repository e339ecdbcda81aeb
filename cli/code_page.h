// Names between a Windows code page, in which a packed file's name field holds them, and the
// local encoding, UTF-8 (yalpack.exe runs with UTF-8 as its active code page).
//
// The conversions are done one character at a time, by iconv on POSIX and by
// MultiByteToWideChar / WideCharToMultiByte on Windows, with the same rules on both so that a
// name gives the same result on either system:
//   - what the code page does not define, or cannot hold, becomes '_', as does each byte of
//     invalid UTF-8; nothing is replaced by a look-alike ("best fit"), which could turn a
//     harmless character into '/' or '\';
//   - the C1 controls U+0080 to U+009F become '_' (Windows gives U+0081 for 1252's undefined
//     0x81, iconv refuses it); the C0 controls and DEL are kept, for a later check to refuse.
// Code page 65001 is UTF-8 itself: the bytes are checked, not converted.
//
// Only code pages in which each ASCII byte is that character are opened (no EBCDIC, UTF-16 or
// UTF-7), and a character of more than two bytes (four for 65001) is taken as one the page
// cannot hold: the single-byte Windows and DOS pages and the double-byte East Asian ones work.
// The results are checked to agree between the systems for 437, 850, 932, 1252 and 65001;
// other pages are converted by each system's own table. In a double-byte page a character's
// second byte may be an ASCII byte (0x5C, '\', in Shift-JIS 0x95 0x5C), so look for
// separators in what ToLocal gives, never in the stored bytes.
//
// A CodePage may be used from several threads at once (on POSIX its two iconv descriptors,
// opened once, are used under a lock).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class CodePageSystem;

class CodePage {
public:
    static constexpr unsigned Utf8 = 65001;
    static constexpr std::size_t NameCut = 8;       // bytes before the first dot
    static constexpr std::size_t ExtensionCut = 4;  // the dot and what follows it

    // The code page, or nothing when this system cannot convert it ("unknown code page").
    // 437, 850, 932, 1252 and 65001 are known on Linux (glibc) and on Windows.
    static std::optional<CodePage> Open(unsigned number);
    static bool Supported(unsigned number) { return Open(number).has_value(); }

    CodePage(CodePage&&) noexcept;
    CodePage& operator=(CodePage&&) noexcept;
    ~CodePage();

    // Stored bytes (the name field up to its zero byte) as UTF-8.
    std::string ToLocal(const std::string& stored) const;

    // The name field's text for a file name (UTF-8, without its directory): the part before
    // the first dot and the part from it, each converted and cut as DOS cut names, to 8 and
    // to 4 bytes, by whole characters. At most 12 bytes, none of them zero.
    std::string StoredName(const std::string& fileName) const;

private:
    explicit CodePage(std::unique_ptr<CodePageSystem> system);

    std::unique_ptr<CodePageSystem> System;
};
