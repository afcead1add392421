#pragma once
// FNV-1a, 64 bits: the stable short hash that names sockets, hosts and
// history files after their text.

#include <cstdint>
#include <string_view>

namespace lorv_core::base {

constexpr std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace lorv_core::base
