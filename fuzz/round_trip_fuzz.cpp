// Every input packs and restores to itself, through every form of the decoder that the build
// and the processor have.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "codec/codec.h"
#include "codec/decoder_form.h"
#include "tests/support/memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryFiles files;
    std::vector<std::uint8_t> source(data, data + size);
    files.Add("source", source);
    if (PackFile("source", "packed") != 0) std::abort();
    for (DecoderForm form : {DecoderForm::Vector, DecoderForm::ScalarAsm, DecoderForm::Portable}) {
        if (!UseDecoderForm(form)) continue;
        if (UnpackFile("packed", "restored") != 0) std::abort();
        if (files.Content("restored") != source) {
            std::fprintf(stderr,
                         "Corruption! The restored data differs from the source (%s decoder).\n",
                         DecoderFormName(form));
            std::abort();
        }
    }
    UseDecoderForm(DecoderForm::Best);
    return 0;
}
