#include "codec/file_call.h"

#include "fileutil/fileutil.h"

ErrorCode RunFileCall(const char* source, const char* destination, std::size_t workSize,
                      CodecStep step) {
    if (SameFile(source, destination)) return SameFileError;
    auto* workBlock = static_cast<std::uint8_t*>(Dos.AllocBlock(workSize));
    if (workBlock == nullptr) return NotEnoughMemory;

    ErrorCode result = 0;
    bool created = false;    // this call made or truncated the destination
    bool deletable = false;  // and it is a plain file, not a device
    FileHandle in = FileOpen(source, 0);
    if (in == BadHandle) {
        result = LastError;
    } else {
        FileHandle out = FileCreate(destination, 0);
        if (out == BadHandle) {
            result = LastError;
        } else {
            created = true;
            deletable = Dos.IsRegularFile(out);
            result = step(in, out, workBlock, source);
            FileClose(out);
        }
        FileClose(in);
    }
    LastError = result;
    // Only what this call wrote is removed: a file that stood at the destination is kept when
    // the call failed before touching it, and a device is never removed.
    if (result != 0 && created && deletable) FileDelete(destination);
    Dos.FreeBlock(workBlock);
    return result;
}
