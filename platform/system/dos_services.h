// The DOS file services of the system, over the host's file API.
//
// Every routine answers the way DOS did: a handle or a byte count, or -1 with the DOS error
// number (1 to 65, see the error table) in *error. A write that the disk cannot take whole is
// not an error: it returns the shorter count, as DOS did on a full disk.
//
// All calls go through the table `Dos`, never to the host directly, so that a test can make
// any of them fail or come back short (tests/support/fault_seam.h). The codec calls it once
// per 8192-byte block, so the indirection costs nothing measurable.
#pragma once

#include <cstddef>  // size_t
#include <cstdint>  // int16_t, intptr_t, uint64_t

using ErrorCode = std::int16_t;

// A host file handle (a file descriptor, or a Win32 HANDLE) in a type wide enough for either.
// -1 never names a file; INVALID_HANDLE_VALUE is -1 too.
using FileHandle = std::intptr_t;
constexpr FileHandle BadHandle = -1;

// What makes a file the same file under any of its names: device and inode on POSIX, volume
// serial number and file index on Win32.
struct FileIdentity {
    std::uint64_t Volume;
    std::uint64_t Index;
};

// Storage of the per-thread values below. A program built with YAL_ONE_THREAD (the launcher,
// which starts no thread) keeps them in plain variables: per-thread storage would bring the
// thread library with it. Everything in such a program must be built so.
#ifdef YAL_ONE_THREAD
#define YAL_THREAD_LOCAL
#else
#define YAL_THREAD_LOCAL thread_local
#endif

struct DosServices {
    // mode: DOS open mode; bits 0-2 access (0 read, 1 write, 2 both), bits 4-6 sharing.
    FileHandle (*Open)(const char* path, unsigned mode, ErrorCode* error);
    // attributes: DOS attribute word (0 normal, 1 read-only, ...). Creates or truncates.
    FileHandle (*Create)(const char* path, unsigned attributes, ErrorCode* error);
    int (*Close)(FileHandle handle, ErrorCode* error);
    // Returns the bytes moved (0 at the end of the input) or -1.
    long (*Read)(FileHandle handle, void* buffer, unsigned count, ErrorCode* error);
    long (*Write)(FileHandle handle, const void* buffer, unsigned count, ErrorCode* error);
    // Returns 0 or the DOS error number.
    ErrorCode (*Delete)(const char* path);
    // True when the handle is an ordinary disk file (not a device, pipe or console).
    bool (*IsRegularFile)(FileHandle handle);
    // Identity of the file a path reaches, following links. False with *error when it can't be
    // examined.
    bool (*Identify)(const char* path, FileIdentity* identity, ErrorCode* error);
    // The codec's work block: a heap block or nullptr.
    void* (*AllocBlock)(std::size_t size);
    void (*FreeBlock)(void* block);
    // Gives a finished file the name to: the file named from, or with from nullptr the open
    // file itself (one without a name yet, where the system has such files; on Win32 the file
    // is always renamed through its handle, which must be open with DELETE access). Without
    // replace it never takes the place of what is there: FileAlreadyExists then. Returns 0 or the
    // DOS error number.
    ErrorCode (*Place)(FileHandle file, const char* from, const char* to, bool replace);
};

// The services in use. Starts as the host's; a test may replace entries for a while.
extern DosServices Dos;

// The system's own number (errno, or a Win32 error) of the last host failure on this thread
// that was turned into a DOS number, or of the last short write; 0 when none is known. It
// says what the DOS number can't (a full disk is "access denied" to DOS).
extern YAL_THREAD_LOCAL int LastSystemError;

// Standard input and output as DOS handles (for command-line tools).
FileHandle StdInputHandle();
FileHandle StdOutputHandle();
