// The encoder gives the same bytes on several threads as on one. The input is tiled, with a
// count between the copies, into a source past the ring and several of the encoder's stretches,
// whose trees its threads share out and take from one another with nodes of the ring in them;
// it is packed on one thread, on two (which replay the trees together), and on four (the
// calling thread reads and codes while three replay). The target is built with small
// stretches (YAL_STRETCH_SIZE), which give the same bytes, so that each run is quick. The
// helpers of each count are kept from one input to the next, as a caller that packs many
// files keeps them: every input also finds the states of the last one behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "codec/codec.h"
#include "codec/format.h"
#include "codec/stretch_plan.h"
#include "tests/support/memory_files.h"

// Past the ring, so that strings leave the trees, and four stretches after it.
constexpr std::size_t TiledSize = RingSize + 4 * StretchSize + 100;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    MemoryFiles files;
    std::vector<std::uint8_t> tiled;
    for (std::uint8_t count = 0; tiled.size() < TiledSize; ++count) {
        tiled.insert(tiled.end(), data, data + size);
        tiled.push_back(count);
    }
    files.Add("tiled", tiled);
    static PackHelpers twos, fours;
    auto pack = [&](unsigned threads, const char* name) {
        ErrorCode error = 0;
        FileHandle in = Dos.Open("tiled", 0, &error);
        FileHandle out = Dos.Create(name, 0, &error);
        if (in == BadHandle || out == BadHandle) std::abort();
        PackHelpers* helpers = threads == 2 ? &twos : threads == 4 ? &fours : nullptr;
        if (PackStream(in, out, "tiled", nullptr, threads, helpers) != 0) std::abort();
        Dos.Close(in, &error);
        Dos.Close(out, &error);
        return files.Content(name);
    };
    const std::vector<std::uint8_t> one = pack(1, "one");
    if (one != pack(2, "two") || one != pack(4, "four")) {
        std::fputs("The encoder's threads gave other bytes than one thread.\n", stderr);
        std::abort();
    }
    return 0;
}
