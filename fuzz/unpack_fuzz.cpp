// Any byte sequence given to the decoder gives 0 and exactly the bytes that the format's ring
// defines for its body (ring_decoder.h), or 11 and no output when it is not a packed file;
// through every form of the decoder that the build and the processor have, and through both
// calls (UnpackFile in 8192-byte blocks, UnpackStream in larger ones). Never a crash, a hang, a
// wrong byte, or a read or write out of bounds (the sanitizers watch the last two).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/codec.h"
#include "codec/decoder_form.h"
#include "codec/format.h"
#include "platform/system/dos_errors.h"
#include "tests/support/memory_files.h"
#include "tests/support/ring_decoder.h"

namespace {

[[noreturn]] void Fail(DecoderForm form, const char* call, const char* what) {
    std::fprintf(stderr, "%s decoder, %s: %s\n", DecoderFormName(form), call, what);
    std::abort();
}

void Check(DecoderForm form, const char* call, ErrorCode rc, bool packed,
           const std::vector<std::uint8_t>* restored, const std::vector<std::uint8_t>& expected) {
    if (!packed) {
        if (rc != InvalidFormat) Fail(form, call, "not a packed file, yet not 11");
        if (restored != nullptr && !restored->empty())
            Fail(form, call, "output from no packed file");
        return;
    }
    if (rc != 0) Fail(form, call, "a packed file, yet not 0");  // memory files fail in no way
    if (restored == nullptr) Fail(form, call, "no output");
    if (*restored != expected) {
        std::size_t at = 0;
        while (at < restored->size() && at < expected.size() && (*restored)[at] == expected[at])
            ++at;
        std::fprintf(stderr,
                     "restored %zu bytes, the ring gives %zu; they differ from offset %zu\n",
                     restored->size(), expected.size(), at);
        Fail(form, call, "Corruption! The restored bytes differ from the ring's.");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool packed = size >= HeaderSize && std::memcmp(data, Magic, MagicSize) == 0;
    const std::vector<std::uint8_t> expected =
        packed ? RingDecode(data + HeaderSize, size - HeaderSize) : std::vector<std::uint8_t>{};
    MemoryFiles files;
    files.Add("in", std::vector<std::uint8_t>(data, data + size));
    for (DecoderForm form : {DecoderForm::Vector, DecoderForm::ScalarAsm, DecoderForm::Portable}) {
        if (!UseDecoderForm(form)) continue;

        ErrorCode rc = UnpackFile("in", "out");
        Check(form, "UnpackFile", rc, packed, files.Has("out") ? &files.Content("out") : nullptr,
              expected);

        ErrorCode error = 0;
        FileHandle in = Dos.Open("in", 0, &error);
        FileHandle out = Dos.Create("stream out", 0, &error);
        if (in == BadHandle || out == BadHandle) Fail(form, "UnpackStream", "memory files refused");
        rc = UnpackStream(in, out);
        Dos.Close(out, &error);
        Dos.Close(in, &error);
        Check(form, "UnpackStream", rc, packed, &files.Content("stream out"), expected);
    }
    UseDecoderForm(DecoderForm::Best);
    return 0;
}
