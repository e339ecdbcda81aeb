// Any byte sequence given to UnpackFile gives 0 or an error code: never a crash, a hang, or a
// read or write out of bounds (the sanitizers watch the last two).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec.h"
#include "memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryFiles files;
    files.Add("in", std::vector<std::uint8_t>(data, data + size));
    ErrorCode rc = UnpackFile("in", "out");
    if (rc != 0 && rc != 11) std::abort();           // memory files fail in no other way
    if (rc == 11 && files.Has("out")) std::abort();  // a failed restore leaves nothing
    return 0;
}
