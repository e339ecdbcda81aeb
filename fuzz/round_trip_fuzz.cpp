// Every input packs and restores to itself, and packs to the same bytes on several threads as
// on one: an input of some length is also tiled, with a count between the copies, into a
// source of several of the encoder's stretches, whose trees its threads share out.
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
    if (size < 32) return 0;
    std::vector<std::uint8_t> tiled;
    for (std::uint8_t count = 0; tiled.size() < 40000; ++count) {
        tiled.insert(tiled.end(), data, data + size);
        tiled.push_back(count);
    }
    files.Add("tiled", tiled);
    auto pack = [&](unsigned threads, const char* name) {
        ErrorCode error = 0;
        FileHandle in = Dos.Open("tiled", 0, &error);
        FileHandle out = Dos.Create(name, 0, &error);
        if (in == BadHandle || out == BadHandle) std::abort();
        if (PackStream(in, out, "tiled", nullptr, threads) != 0) std::abort();
        Dos.Close(in, &error);
        Dos.Close(out, &error);
        return files.Content(name);
    };
    if (pack(1, "one") != pack(4, "four")) {
        std::fputs("The encoder's threads gave other bytes than one thread.\n", stderr);
        std::abort();
    }
    return 0;
}
