// The Windows conventions of a command line: one string that the program splits into its
// arguments itself, and wildcards that the shell passes on as typed, for the program to expand.
//
// All of it but the last section is portable and works on the same text on every system: a
// command line as UTF-16 (std::u16string, since wchar_t is 32 bits wide on Linux), arguments,
// patterns and file names as UTF-8.
#pragma once

#include <functional>
#include <string>
#include <vector>

/* ---------------------------------------------------------------------------------------- */
/* Text                                                                                      */
/* ---------------------------------------------------------------------------------------- */

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);
// UTF-8 to UTF-16; each byte that is not part of a well-formed sequence (a stray continuation
// byte, a cut or overlong sequence, an encoded surrogate, beyond U+10FFFF) becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);

/* ---------------------------------------------------------------------------------------- */
/* Splitting                                                                                 */
/* ---------------------------------------------------------------------------------------- */

struct Argument {
    std::string Text;     // UTF-8
    bool Quoted = false;  // some part of it was between quotes
};

// Splits a command line into its arguments as the Microsoft C runtime (2008 and later) makes
// argv. Element 0, always there, is the program name: up to the first space or tab outside
// quotes, where each " toggles quoting and is dropped, and backslashes are plain characters.
// The arguments after it are separated by runs of spaces and tabs outside quotes, and in them:
//   " toggles quoting and is dropped; inside quotes, "" is one literal " (quoting goes on);
//   2n backslashes and a " are n backslashes and a toggling quote;
//   2n+1 backslashes and a " are n backslashes and a literal ";
//   backslashes not followed by " are literal.
// So "" is an empty argument (Quoted), and a line's trailing whitespace makes no argument.
std::vector<Argument> SplitCommandLine(const std::u16string& line);

/* ---------------------------------------------------------------------------------------- */
/* Names and patterns                                                                        */
/* ---------------------------------------------------------------------------------------- */

// Names compare as Windows compares file names: without regard to case, by upper-casing each
// code point one to one. The table covers Latin (ASCII, Latin-1, Latin Extended-A, -B and
// Additional), Greek, Cyrillic, Armenian, small Roman numerals and circled and fullwidth Latin
// letters; other characters compare as they are. Nothing changes length: ß stays ß. Dotless
// ı and long ſ are not folded to I and S, so an ASCII pattern matches only ASCII letters.
// Bytes that are not well-formed UTF-8 are characters of their own, one each.

// True when name matches pattern: * stands for any run of characters (also none), ? for
// exactly one character (a code point, not a byte). The dot has no special meaning, with one
// exception taken from cmd: *.* matches every name, also one without a dot. (The other rules
// of Windows' own matching from 8.3 names, such as a.* matching a or ? matching nothing
// before a dot, do not apply.) The time taken grows with the product of the two lengths at
// worst, never exponentially.
bool MatchesPattern(const std::string& pattern, const std::string& name);

// True when the last component of a path (after the last \ or /, or after a drive X: that has
// no separator after it) has a * or a ?. The ? of a long-path prefix \\?\ is not a wildcard.
bool HasWildcards(const std::string& operand);

// A total order of names: by the case-folded code points, and names that fold alike by their
// bytes (so "A" < "a", each before "b").
bool NameLess(const std::string& a, const std::string& b);

/* ---------------------------------------------------------------------------------------- */
/* Expanding wildcards                                                                       */
/* ---------------------------------------------------------------------------------------- */

// Lists the plain files of a directory into names (their names only, without the directory):
// no directories. False when the directory can't be read (missing, not a directory, denied).
// dir is the directory part of an operand as typed, with its last separator: "" is the current
// folder, "sub\" or "C:\data\" a folder, "\" the root of the current drive, "C:" the current
// folder of drive C.
using ListFilesFunction =
    std::function<bool(const std::string& dir, std::vector<std::string>& names)>;
// True when something exists under the path.
using ExistsFunction = std::function<bool(const std::string& path)>;

struct ExpandedOperands {
    std::vector<std::string> Operands;
    // The operands with wildcards that matched no file, as typed, in the order given; also
    // those whose directory can't be read. They are not in Operands.
    std::vector<std::string> Unmatched;
};

// Expands the wildcards of operands (only operands: an option's value with a ? would be
// expanded too). Each operand keeps its place, replaced by what it stands for:
//  - without wildcards in its last component (HasWildcards), itself;
//  - quoted and naming something that exists as it stands (asked of exists), itself;
//  - else the files of its directory part whose names match its last component, in NameLess
//    order, each as the directory part exactly as typed followed by the name ("sub\*.txt" gives
//    "sub\a.txt"; "*.txt" gives "a.txt"). Wildcards in the directory part are not expanded:
//    the directory part is asked of listFiles as it stands. Names starting with a dot match
//    like any other. A file that several operands match is there once for each.
// Each directory is listed once however many operands name it.
ExpandedOperands ExpandOperands(const std::vector<Argument>& operands,
                                const ListFilesFunction& listFiles, const ExistsFunction& exists);

/* ---------------------------------------------------------------------------------------- */
/* Windows                                                                                   */
/* ---------------------------------------------------------------------------------------- */

#ifdef _WIN32
// The process's arguments: SplitCommandLine of GetCommandLineW().
std::vector<Argument> WindowsArguments();

// A ListFilesFunction: the files of dir (FindFirstFileExW of dir\*), without directories and
// without files that have the hidden or the system attribute, as copy and dir list them. dir
// as for ListFilesFunction; a name without its separator ("sub") is taken as that folder too.
// The listing matches nothing itself because the system's matching also matches each file's
// 8.3 short name: *1.txt would find "long name.txt" as LONGNA~1.TXT.
bool ListDirectory(const std::string& dir, std::vector<std::string>& names);

// An ExistsFunction: GetFileAttributesW of the path.
bool FileExists(const std::string& path);
#endif
