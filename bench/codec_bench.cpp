// The encoder and the decoder in memory, without the file system: MB/s of source bytes for
// packing and of restored bytes for unpacking, on the files of the benchmark corpus; unpacking
// once for each form of the decoder that the build and the processor have.
//
//   codec_bench [CORPUS_DIR] [benchmark options]     (default: corpus/ beside the program)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/decoder_form.h"
#include "tests/support/memory_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// main may replace this before any benchmark runs; Load reads it each time a benchmark function
// starts.
std::string CorpusDir = "corpus";

// A corpus file, or nothing with the benchmark skipped.
Bytes Load(benchmark::State& state, const std::string& name) {
    std::ifstream in(CorpusDir + "/" + name, std::ios::binary);
    Bytes bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    // A file that cannot be opened and one of zero length both end up here as an empty vector.
    // SkipWithError does not leave the function, so callers must test for empty and return.
    if (bytes.empty()) state.SkipWithError(("no corpus file " + name).c_str());
    return bytes;
}

void Pack(benchmark::State& state, const std::string& name) {
    Bytes source = Load(state, name);
    if (source.empty()) return;
    MemoryFiles files;
    files.Add("source", source);
    std::size_t packed = 0;
    // The sink only counts, so storing the output adds nothing to the measured time.
    files.AddSink("packed", [&](const std::uint8_t*, std::size_t count) { packed += count; });
    for (auto _ : state) {
        // Starting each pass at zero leaves the size of one packed file after the loop, not a sum
        // over the iterations.
        packed = 0;
        if (PackFile("source", "packed") != 0) state.SkipWithError("pack failed");
        benchmark::DoNotOptimize(packed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
    // Packed size over source size: 25 bytes from 100 give 0.25, and a value above 1 means the
    // file grew.
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(source.size());
}

void Unpack(benchmark::State& state, const std::string& name, DecoderForm form) {
    if (!UseDecoderForm(form)) {
        state.SkipWithError("no such decoder form here");
        return;
    }
    Bytes source = Load(state, name);
    if (source.empty()) return;
    MemoryFiles files;
    files.Add("source", source);
    Bytes packedBytes;
    // Output may arrive in several pieces, so each is appended. Packing is done once, before the
    // timed loop, and stays out of the measurement.
    files.AddSink("packed", [&](const std::uint8_t* bytes, std::size_t count) {
        packedBytes.insert(packedBytes.end(), bytes, bytes + count);
    });
    if (PackFile("source", "packed") != 0) {
        state.SkipWithError("pack failed");
        return;
    }
    files.Add("packed.inf", packedBytes);
    std::size_t restored = 0;
    files.AddSink("restored", [&](const std::uint8_t*, std::size_t count) { restored += count; });
    for (auto _ : state) {
        restored = 0;
        if (UnpackFile("packed.inf", "restored") != 0) state.SkipWithError("unpack failed");
        benchmark::DoNotOptimize(restored);
    }
    // Compares the byte count of the last pass; the sink keeps no contents to compare.
    if (restored != source.size()) state.SkipWithError("restored size differs");
    // The rate counts restored bytes, not packed ones, so files that pack differently can be
    // compared.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
    UseDecoderForm(DecoderForm::Best);
}

}  // namespace

int main(int argc, char** argv) {
    // The directory is taken out before the library parses the options: {prog, dir, --opt} with
    // argc 3 becomes {prog, --opt} with argc 2, the program name being copied over the directory's
    // slot.
    if (argc > 1 && argv[1][0] != '-') {
        CorpusDir = argv[1];
        --argc;
        ++argv;
        argv[0] = argv[-1];
    }
    for (const char* name : {"text.txt", "headers.h", "windows.dll", "linux.elf", "numbers.txt",
                             "zeros.bin", "random.bin"}) {
        benchmark::RegisterBenchmark((std::string("Pack/") + name).c_str(), Pack, std::string(name))
            ->Unit(benchmark::kMillisecond);
        for (DecoderForm form :
             {DecoderForm::Vector, DecoderForm::ScalarAsm, DecoderForm::Portable}) {
            // Forms that are not available here get no entry in the list, instead of one that
            // reports an error.
            if (!HasDecoderForm(form)) continue;
            benchmark::RegisterBenchmark(
                (std::string("Unpack/") + DecoderFormName(form) + "/" + name).c_str(), Unpack,
                std::string(name), form)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
