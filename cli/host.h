// What yalpack needs of the host beyond the DOS-style file services: terminals, the kinds of
// paths, a temporary file beside the output, and putting the finished output in place.
#pragma once

#include <cstdint>
#include <string>

#include "dos_services.h"

enum class StdStream { Input, Output, Error };

bool IsTerminal(StdStream stream);
void UseBinaryStdio();  // no line-end translation on standard input and output

bool PathExists(const std::string& path);  // anything: file, directory, device
bool IsDirectory(const std::string& path);
// What an output path names, for how it is written.
enum class OutputKind {
    Missing,    // a new file, through a temporary file
    File,       // a file: replaced through a temporary file, with consent (-f or a yes)
    Directory,  // not an output
    Stream,     // a character device, a pipe (/dev/null, a terminal; NUL, CON on Windows):
                // written in place, no file to lose
    InPlace,    // a block device, or a symbolic link (to /dev/stdout, say): written through
                // in place, never replaced by a file, with consent
};
OutputKind ClassifyOutput(const std::string& path);

// Gives the new file at temporary the permissions of the file like (its source, or the file it
// replaces), if that is a regular file, so that a private file stays private. Nothing on
// Windows.
void CopyMode(const std::string& temporary, const std::string& like);

// The temporary file to remove if the program is interrupted (Ctrl-C, a signal), or "".
void RemoveOnInterrupt(const std::string& path);
// The Windows device names, which name a device in every directory whatever the extension.
bool IsWindowsDeviceName(const std::string& name);

// The directory part of path with its separator ("" for a bare name), and the name after it.
std::string DirectoryOf(const std::string& path);
std::string NameOf(const std::string& path);

// A new, empty file in the directory of beside, with a name no other file has; its path, or
// "" with the DOS error in error.
std::string CreateTemporaryBeside(const std::string& beside, ErrorCode& error);

// Moves the finished temporary file to path. Without replace an existing path is never
// replaced, even one that appeared while the job ran: false with exists set then.
bool MoveIntoPlace(const std::string& temporary, const std::string& path, bool replace,
                   bool& exists);

void RemoveFile(const std::string& path);

// Seconds on a monotonic clock.
double Now();
