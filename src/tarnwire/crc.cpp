/*
 * Computes both checksums a byte at a time from tables built at compile time. The one-shot
 * functions are the running updates with the start value, and for CRC-32 the final XOR, supplied.
 */
#include "tarnwire/crc.hpp"

#include <array>

namespace tarnwire::crc {

namespace {

constexpr std::array<std::uint16_t, 256> make_crc16() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t c = static_cast<std::uint16_t>(i << 8);
        // Entry 1 starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth drops that
        // bit and leaves 0x1021.
        for (int k = 0; k < 8; ++k) c = static_cast<std::uint16_t>(c & 0x8000 ? (c << 1) ^ 0x1021 : c << 1);
        t[i] = c;
    }
    return t;
}

constexpr std::array<std::uint32_t, 256> make_crc32() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xedb88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr auto kCrc16 = make_crc16();
constexpr auto kCrc32 = make_crc32();

}  // namespace

std::uint16_t crc16_update(std::uint16_t crc, std::uint8_t byte) {
    // The unreflected CRC consumes its high byte first, while the reflected CRC-32 below consumes
    // its low byte.
    return static_cast<std::uint16_t>((crc << 8) ^ kCrc16[((crc >> 8) ^ byte) & 0xff]);
}

std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t c = 0;
    for (auto b : bytes) c = crc16_update(c, b);
    return c;
}

std::uint32_t crc32_update(std::uint32_t running, std::uint8_t byte) {
    return kCrc32[(running ^ byte) & 0xff] ^ (running >> 8);
}

// Takes and returns the value before the final XOR, so a message can be fed in pieces; an empty
// span changes nothing.
std::uint32_t crc32_update(std::uint32_t running, std::span<const std::uint8_t> bytes) {
    for (auto b : bytes) running = kCrc32[(running ^ b) & 0xff] ^ (running >> 8);
    return running;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) { return crc32_update(0xffffffffu, bytes) ^ 0xffffffffu; }

}  // namespace tarnwire::crc
