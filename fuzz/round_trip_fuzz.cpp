// Every input packs and restores to itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "codec.h"
#include "memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryFiles files;
    std::vector<std::uint8_t> source(data, data + size);
    files.Add("source", source);
    if (PackFile("source", "packed") != 0) std::abort();
    if (UnpackFile("packed", "restored") != 0) std::abort();
    if (files.Content("restored") != source) {
        std::fputs("Corruption! The restored data differs from the source.\n", stderr);
        std::abort();
    }
    return 0;
}
