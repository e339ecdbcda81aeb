// Characters of a code page by iconv (glibc). Neither direction asks for //TRANSLIT: what the
// code page lacks is refused, not replaced by a look-alike.
#include <iconv.h>

#include <mutex>
#include <string>
#include <vector>

#include "cli/code_page_system.h"

namespace {

const char* const Unicode = "UTF-32LE";

// iconv's names for a code page.
std::vector<std::string> IconvNames(unsigned number) {
    switch (number) {
        case 437:
            return {"IBM437", "CP437"};
        case 850:
            return {"IBM850", "CP850"};
        default:
            return {"CP" + std::to_string(number)};  // CP1252, CP932, ...
    }
}

// One descriptor per direction, for the object's life. A descriptor keeps a state between
// calls and may not be used by two threads at once: each conversion holds the lock.
class IconvSystem final : public CodePageSystem {
public:
    IconvSystem(iconv_t decoder, iconv_t encoder) : Decoder(decoder), Encoder(encoder) {}
    ~IconvSystem() override {
        iconv_close(Decoder);
        iconv_close(Encoder);
    }
    IconvSystem(const IconvSystem&) = delete;
    IconvSystem& operator=(const IconvSystem&) = delete;

    bool Decode(const char* bytes, std::size_t count, char32_t& character) const override {
        if (count == 0 || count > MaxLength()) return false;
        unsigned char out[8];
        if (Convert(Decoder, bytes, count, out, sizeof out) != 4) return false;
        character = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
        return true;
    }

    bool Encode(char32_t character, std::string& bytes) const override {
        const char in[4] = {
            static_cast<char>(character & 0xFF), static_cast<char>(character >> 8 & 0xFF),
            static_cast<char>(character >> 16 & 0xFF), static_cast<char>(character >> 24 & 0xFF)};
        unsigned char out[8];
        std::size_t written = Convert(Encoder, in, sizeof in, out, sizeof out);
        if (written == 0) return false;
        bytes.assign(reinterpret_cast<const char*>(out), written);
        return true;
    }

    std::size_t MaxLength() const override { return 2; }

private:
    // Converts all of in from the initial state, back to it at the end: the number of bytes
    // written, or 0 when iconv refused a byte or character, found in incomplete, or counted
    // a conversion as irreversible.
    std::size_t Convert(iconv_t descriptor, const char* in, std::size_t inSize, unsigned char* out,
                        std::size_t outSize) const {
        std::lock_guard<std::mutex> lock(Mutex);
        iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
        char* inNext = const_cast<char*>(in);  // glibc's iconv does not write through it
        char* outNext = reinterpret_cast<char*>(out);
        std::size_t inLeft = inSize, outLeft = outSize;
        if (iconv(descriptor, &inNext, &inLeft, &outNext, &outLeft) != 0 || inLeft != 0) return 0;
        if (iconv(descriptor, nullptr, nullptr, &outNext, &outLeft) != 0) return 0;
        return outSize - outLeft;
    }

    iconv_t Decoder, Encoder;
    mutable std::mutex Mutex;
};

}  // namespace

std::unique_ptr<CodePageSystem> CodePageSystem::Open(unsigned number) {
    const iconv_t failed = reinterpret_cast<iconv_t>(-1);
    for (const std::string& name : IconvNames(number)) {
        iconv_t decoder = iconv_open(Unicode, name.c_str());
        if (decoder == failed) continue;
        iconv_t encoder = iconv_open(name.c_str(), Unicode);
        if (encoder == failed) {
            iconv_close(decoder);
            continue;
        }
        return std::make_unique<IconvSystem>(decoder, encoder);
    }
    return nullptr;
}
