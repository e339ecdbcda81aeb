// The codec of the packed file format: whole-file packing and restoring.
//
// A packed file is the 21-byte header ("YALLZSS1" and the source's name) and an LZSS body
// (format.h, doc/format.md). Packing is defined to the byte: the same source always gives the
// same packed file. One codec call runs at a time: the ring and the match trees are the
// codec's own static state, reset by every call.
#pragma once

#include <cstdint>

#include "dos_services.h"  // ErrorCode, FileHandle

/* ========================================================================================== */
/* Whole files                                                                                 */
/* ========================================================================================== */

// Packs the file source into destination, which is created or truncated. Returns 0 or the
// first failure, also left in LastError (except 6000 and 8, which come before any file is
// touched):
//   6000  both paths reach one file; nothing is done
//   8     the work block can't be allocated; nothing is done
//   DOS   the source can't be opened or read, the destination can't be created or written
//   5     a write stored fewer bytes than asked (a full disk)
// On failure a destination that this call created or truncated is deleted, if it is a plain
// file; a file that the call never touched stays as it was.
ErrorCode PackFile(const char* source, const char* destination);

// Restores the packed file source into destination, with the same results and the same rule
// for a failed destination as PackFile, and:
//   11    the source is shorter than the header or does not start with the magic
// The end of the packed file is the end of the data: a body cut short restores to a shorter
// file with 0, since the format has no length or check value.
ErrorCode UnpackFile(const char* source, const char* destination);

/* ========================================================================================== */
/* Open handles                                                                                */
/* ========================================================================================== */

// The body alone, between two open handles, with a caller's work block of PackWorkSize or
// UnpackWorkSize bytes (format.h). Returns 0 or the DOS error of a read or write (5 for a
// short write). The header is the caller's.
ErrorCode EncodeStream(FileHandle source, FileHandle destination, std::uint8_t* workBlock);
ErrorCode DecodeStream(FileHandle source, FileHandle destination, std::uint8_t* workBlock);
