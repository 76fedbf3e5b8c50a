// Reads the fuzzer's bytes front to back, little-endian. Past the end every
// read gives zero, so any byte string decodes to some sequence of calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rarere::fuzz {

struct ByteReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;

    bool Empty() const { return pos >= size; }
    std::uint8_t U8() { return pos < size ? data[pos++] : 0; }
    std::uint16_t U16() {
        const std::uint16_t low = U8();
        return static_cast<std::uint16_t>(low | U8() << 8);
    }
    std::uint32_t U32() {
        const std::uint32_t low = U16();
        return low | static_cast<std::uint32_t>(U16()) << 16;
    }
    std::int8_t I8() { return static_cast<std::int8_t>(U8()); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
};

}  // namespace rarere::fuzz
