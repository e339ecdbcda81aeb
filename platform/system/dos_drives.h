// Drives and directories as DOS kept them, over Win32 (Windows only).
//
// DOS has a current drive and a current directory on every drive; Win32 has one current
// directory. This layer keeps the DOS view: the current drive, and the last directory made
// current on each drive, so that changing to a drive leads back to where it was. Selecting a
// drive touches no disk, as DOS's did: a drive without a disk can be selected. Whenever the
// process's current directory has been changed from outside the layer, the layer adopts it.
//
// A current directory on a network share (\\SERVER\SHARE\DIR), or in a long form such as
// \\?\C:\DIR, is on no drive: the current place is then NoDrive, with that directory, and the
// drives keep their own directories. Nothing moves such a directory onto a drive letter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/system/dos_services.h"

constexpr int DriveCount = 26;
constexpr int NoDrive = -1;  // the current directory is on a share

// The current drive, 0 for A, or NoDrive.
int DosCurrentDrive();

// Makes drive (0 for A) current if it exists; otherwise nothing changes. NoDrive goes back to
// the last directory on a share, if there was one.
void DosSelectDrive(int drive);

// The full current directory of drive (1 for A, 0 for the current drive or share), such as
// C:\WORK, A:\ or \\SERVER\SHARE\DIR, into buffer. Returns 0, 15 for a drive that does not
// exist (buffer then holds its root, X:\), or 3 when the directory does not fit (buffer then
// holds its root, X:\ or \\SERVER\SHARE\).
ErrorCode DosGetDirectory(int drive, char* buffer, std::size_t size);

// Makes the absolute directory path (X:\... or \\SERVER\SHARE\...) current: for a drive path,
// the current directory of its drive, and that drive current. Returns 0, 15 when the drive
// can't be selected, or the DOS error of the change of directory (3 for a missing one; the
// drive stays selected then, as on DOS).
ErrorCode DosSetDirectory(const char* path);

// Free bytes on drive (1 for A), or -1 when the drive can't be read or does not exist. Reads
// the disk: the caller sets the critical-error mode.
std::int64_t DosFreeSpace(int drive);

// The first directory entry that path (wildcards allowed in its last component) matches, with
// the DOS attribute mask (hidden 0x02, system 0x04 and directory 0x10 entries only when the
// mask has their bit). Returns 0 with the entry's attribute byte, 18 when nothing matches,
// 3 when the directory does not exist, or another DOS error.
ErrorCode DosFindFirst(const char* path, unsigned mask, unsigned* attributes);

// The DOS attribute byte of what path names, also of a root that can't be searched, such as a
// share's \\SERVER\SHARE\. Returns 0 with the attributes, or the DOS error (2 or 3 for nothing
// there, or the network's error). May ask the network; the caller sets the critical-error mode.
ErrorCode DosGetAttributes(const char* path, unsigned* attributes);
