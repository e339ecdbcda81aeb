// The decoder as the format defines it (doc/format.md), byte by byte: a ring of 4096 bytes
// that starts as spaces with the write position at 4078, every output byte also written to
// the ring. What the codec's decoders must restore from any body, for the tests and the fuzz
// targets. Header only, without GoogleTest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<std::uint8_t> RingDecode(const std::uint8_t* body, std::size_t size) {
    std::uint8_t ring[4096];
    std::memset(ring, ' ', sizeof ring);
    unsigned r = 4078;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < size;) {
        unsigned flags = body[i++];
        for (int k = 0; k < 8 && i < size; ++k, flags >>= 1) {
            if (flags & 1) {
                out.push_back(ring[r] = body[i++]);
                r = (r + 1) & 4095;
                continue;
            }
            if (i + 1 >= size) return out;  // half a reference is dropped
            unsigned p = body[i] | ((body[i + 1] & 0xF0u) << 4), length = (body[i + 1] & 15u) + 3;
            i += 2;
            for (unsigned j = 0; j < length; ++j) {
                out.push_back(ring[r] = ring[(p + j) & 4095]);
                r = (r + 1) & 4095;
            }
        }
    }
    return out;
}

inline std::vector<std::uint8_t> RingDecode(const std::vector<std::uint8_t>& body) {
    return RingDecode(body.data(), body.size());
}
