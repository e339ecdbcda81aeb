// The codec of the packed file format: whole-file packing and restoring.
//
// A packed file is the 21-byte header ("YALLZSS1" and the source's name) and an LZSS body
// (format.h, doc/format.md). Packing is defined to the byte: the same source always gives the
// same packed file. Calls on different threads may run at once: the encoder's ring and match
// trees are the calling thread's own, reset by every call, and the decoder's live in its work
// block; LastError is per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/system/dos_services.h"  // ErrorCode, FileHandle

// The name field holds at most 12 characters and their zero byte.
constexpr std::size_t NameFieldSizeWithNul = 14;

// The most threads one call of the encoder uses (the threads argument of the stream calls
// below); a call asked for more uses this many. Past some dozens the calling thread, which
// reads and codes alone, is the bottleneck: more only cost memory (half a megabyte each) and
// starting them. A thread's number is a byte of the encoder's plan: 256 at most.
constexpr unsigned MaxThreads = 64;

// The most threads one call of the encoder uses to advantage. The calling thread's own work
// (reading, sharing the trees out, coding the items) bounds its speed at about five times one
// thread's; measured on 8 MiB of text, 10 threads were as fast as 12 and 15, and each further
// helper only waits for the calling thread, spending a core while it waits. A caller that has
// not been told a count asks for no more than this.
constexpr unsigned UsefulThreads = 10;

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

// What a call on open handles has read and written so far, counted block by block, for a
// caller that shows progress or sizes. OnRead, when set, is called after each block read.
struct StreamMeter {
    std::uint64_t BytesIn = 0;
    std::uint64_t BytesOut = 0;
    void (*OnRead)(StreamMeter& meter) = nullptr;
    void* Context = nullptr;  // the caller's
    // Set by a read of the source that failed: the error returned is the source's, not the
    // destination's.
    bool ReadFailed = false;
};

// The encoder's helper threads and their state, kept from one pack to the next by a caller
// that packs source after source with threads (yalpack's -m): starting and joining them for
// every file costs more than a small file's work. One pack at a time may use them. The threads
// start with the first pack that needs them and end when this is destroyed, which must not be
// while a pack uses it.
class PackHelpers {
public:
    PackHelpers();
    ~PackHelpers();
    PackHelpers(const PackHelpers&) = delete;
    PackHelpers& operator=(const PackHelpers&) = delete;

    struct State;  // the encoder's
    State* Get() const { return Own.get(); }

private:
    std::unique_ptr<State> Own;
};

// Header and body between two open handles, with a work block of their own: what PackFile
// and UnpackFile do once the files are open, for a caller that has its own handles (standard
// input and output). The header's name field is the file-name part of sourcePath, as
// PackFile stores it. Returns 0, 8, 11 (unpack: not a packed file) or a DOS error, that of a
// failed read too; nothing is deleted. Each call has state of its own: calls on different
// threads may run at once. UnpackStream reads and writes larger blocks than UnpackFile
// (StreamInputBlockSize and StreamBlockSize, format.h), the header with the first.
ErrorCode PackStream(FileHandle source, FileHandle destination, const char* sourcePath,
                     StreamMeter* meter = nullptr, unsigned threads = 1,
                     PackHelpers* helpers = nullptr);
ErrorCode UnpackStream(FileHandle source, FileHandle destination, StreamMeter* meter = nullptr);

// PackStream with the bytes of the name field given as they are to be stored (at most 12, cut
// and converted by the caller), for a caller that names files in another character set.
ErrorCode PackStreamAs(FileHandle source, FileHandle destination, const char* nameField,
                       StreamMeter* meter = nullptr, unsigned threads = 1,
                       PackHelpers* helpers = nullptr);

/* ========================================================================================== */
/* Looking inside a packed file                                                                */
/* ========================================================================================== */

struct PackedSummary {
    char Name[NameFieldSizeWithNul];  // the name field up to its zero byte, as stored
    std::uint64_t PackedSize = 0;     // the whole file, header included
    std::uint64_t RestoredSize = 0;   // what the body restores to
    // The body ends inside a reference (its second byte is missing): the file was cut. A cut
    // anywhere else can't be seen, since the format has no length or check value.
    bool CutInReference = false;
};

// Reads the header of a packed file from an open handle: its name field, up to the zero byte,
// into name. Returns 0, 11 when it is not a packed file, or the DOS error of a read.
ErrorCode ReadPackedName(FileHandle source, char (&name)[NameFieldSizeWithNul]);

// Reads a packed file from an open handle without restoring it. Returns 0, 11 when it is not
// a packed file (too short for the header, or another magic), 8, or the DOS error of a read.
ErrorCode ScanPacked(FileHandle source, PackedSummary& summary);
