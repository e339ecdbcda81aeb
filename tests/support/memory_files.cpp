/*
 * Swaps the Dos service table for functions that work on a map of named files in memory. The table
 * holds plain functions, so they reach the live object's files through Current and the open ones
 * through Handles; this shared state is why only one object may live at a time. Files are held by
 * shared_ptr, so an open handle keeps its file usable after the name is deleted or given to
 * another file.
 */
#include "tests/support/memory_files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The members that are set decide the kind: with Generate, reads come from it and Size is the
// length; with Drain, writes go to it; with neither, Content holds the bytes.
struct MemoryFiles::File {
    std::vector<std::uint8_t> Content;
    std::uint64_t Size = 0;  // of a generated file
    Generator Generate;
    Sink Drain;
    std::uint64_t Serial = 0;
};

namespace {

struct OpenFile {
    std::shared_ptr<MemoryFiles::File> File;
    std::uint64_t Offset = 0;
};

// The services use this without a check, so they may run only while a MemoryFiles object lives.
std::map<std::string, std::shared_ptr<MemoryFiles::File>>* Current = nullptr;
std::map<FileHandle, OpenFile> Handles;
// Not reset between objects, so a handle left over from an earlier one is not mistaken for a new
// one.
FileHandle NextHandle = 100;
std::uint64_t NextSerial = 1;

FileHandle MemOpen(const char* path, unsigned mode, ErrorCode* error) {
    auto found = Current->find(path);
    if (found == Current->end()) {
        *error = 2;
        return BadHandle;
    }
    // The low three bits are the access mode; 0 to 2 (read, write, both) pass and 3 to 7 fail. A
    // missing file is reported first, whatever the mode.
    if ((mode & 7) > 2) {
        *error = 12;
        return BadHandle;
    }
    FileHandle handle = NextHandle++;
    Handles[handle] = OpenFile{found->second, 0};
    return handle;
}

FileHandle MemCreate(const char* path, unsigned, ErrorCode*) {
    auto& slot = (*Current)[path];
    if (!slot) {
        slot = std::make_shared<MemoryFiles::File>();
        slot->Serial = NextSerial++;
    }
    // An existing file is emptied in place: it keeps its Serial and its Drain, which is how a sink
    // added beforehand receives the writes. Dropping Generate turns a generated file into an
    // ordinary one.
    slot->Content.clear();
    slot->Size = 0;
    slot->Generate = nullptr;
    FileHandle handle = NextHandle++;
    Handles[handle] = OpenFile{slot, 0};
    return handle;
}

int MemClose(FileHandle handle, ErrorCode* error) {
    if (Handles.erase(handle) == 0) {
        *error = 6;
        return -1;
    }
    return 0;
}

long MemRead(FileHandle handle, void* buffer, unsigned count, ErrorCode* error) {
    auto found = Handles.find(handle);
    if (found == Handles.end()) {
        *error = 6;
        return -1;
    }
    OpenFile& open = found->second;
    MemoryFiles::File& file = *open.File;
    std::uint64_t size = file.Generate ? file.Size : file.Content.size();
    // With size 1000, offset 900 and count 512, 100 bytes are left and read; the next read returns
    // 0 for the end. The comparison keeps the subtraction from wrapping when the file was emptied
    // while open.
    std::uint64_t left = size > open.Offset ? size - open.Offset : 0;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, count));
    if (file.Generate)
        file.Generate(open.Offset, static_cast<std::uint8_t*>(buffer), n);
    else if (n > 0)
        std::memcpy(buffer, file.Content.data() + open.Offset, n);
    open.Offset += n;
    return static_cast<long>(n);
}

// Appends to the end of Content, or hands the bytes to the sink, and leaves the handle's Offset
// alone, since that counts reads only.
long MemWrite(FileHandle handle, const void* buffer, unsigned count, ErrorCode* error) {
    auto found = Handles.find(handle);
    if (found == Handles.end()) {
        *error = 6;
        return -1;
    }
    MemoryFiles::File& file = *found->second.File;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (file.Drain)
        file.Drain(bytes, count);
    else
        file.Content.insert(file.Content.end(), bytes, bytes + count);
    return static_cast<long>(count);
}

ErrorCode MemDelete(const char* path) { return Current->erase(path) ? 0 : 2; }

bool MemIsRegularFile(FileHandle) { return true; }

bool MemIdentify(const char* path, FileIdentity* identity, ErrorCode* error) {
    auto found = Current->find(path);
    if (found == Current->end()) {
        *error = 2;
        return false;
    }
    identity->Volume = 1;
    // The serial stays the same when a file is created again over itself, but a file deleted and
    // then created gets a new one.
    identity->Index = found->second->Serial;
    return true;
}

void* MemAllocBlock(std::size_t size) { return std::malloc(size); }
void MemFreeBlock(void* block) { std::free(block); }

}  // namespace

// Saved copies the table before the body overwrites it; the destructor puts that copy back.
MemoryFiles::MemoryFiles() : Saved(Dos) {
    Current = &Files;
    Handles.clear();
    Dos =
        DosServices{MemOpen,          MemCreate,   MemClose,      MemRead,      MemWrite, MemDelete,
                    MemIsRegularFile, MemIdentify, MemAllocBlock, MemFreeBlock, nullptr};
}

MemoryFiles::~MemoryFiles() {
    Dos = Saved;
    Current = nullptr;
    Handles.clear();
}

// Replaces any file of that name; handles already open on the old one go on reading the old bytes.
void MemoryFiles::Add(const std::string& name, std::vector<std::uint8_t> content) {
    auto file = std::make_shared<File>();
    file->Content = std::move(content);
    file->Serial = NextSerial++;
    Files[name] = file;
}

void MemoryFiles::AddGenerated(const std::string& name, std::uint64_t size, Generator generator) {
    auto file = std::make_shared<File>();
    file->Size = size;
    file->Generate = std::move(generator);
    file->Serial = NextSerial++;
    Files[name] = file;
}

void MemoryFiles::AddSink(const std::string& name, Sink sink) {
    auto file = std::make_shared<File>();
    file->Drain = std::move(sink);
    file->Serial = NextSerial++;
    Files[name] = file;
}

bool MemoryFiles::Has(const std::string& name) const { return Files.count(name) != 0; }

// An unknown name gives a shared empty vector, so the reference is valid either way. A generated
// file or a sink shows empty content as well.
const std::vector<std::uint8_t>& MemoryFiles::Content(const std::string& name) const {
    static const std::vector<std::uint8_t> none;
    auto found = Files.find(name);
    return found == Files.end() ? none : found->second->Content;
}
