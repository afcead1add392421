#pragma once
// The two CRCs of the wire: CRC-16/XMODEM (sent big-endian) and the CRC-32
// of zlib (sent little-endian), each by a 256-entry table.

#include <cstdint>
#include <span>

namespace tarnwire::crc {

// Polynomial 0x1021, initial 0, not reflected, no final XOR.
std::uint16_t crc16_update(std::uint16_t crc, std::uint8_t byte);
std::uint16_t crc16(std::span<const std::uint8_t> bytes);

// Reflected polynomial 0xedb88320. The running value starts at 0xffffffff
// and the finished CRC is the running value XOR 0xffffffff.
std::uint32_t crc32_update(std::uint32_t running, std::uint8_t byte);
std::uint32_t crc32_update(std::uint32_t running, std::span<const std::uint8_t> bytes);
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace tarnwire::crc
