#pragma once
// Small helpers for the engine's tests: byte strings, hex headers by hand,
// and the subpacket ends found in a sender's output.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwire/frame.hpp"

namespace tarnwire_testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string text(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }

inline Bytes wire(const tarnwire::Header& h) {
    tarnwire::BufferWriter w;
    (void)h.write(w);
    return Bytes(w.bytes().begin(), w.bytes().end());
}

inline Bytes hex_header(tarnwire::Frame f, std::uint32_t offset = 0) {
    return wire(tarnwire::Header::with_offset(tarnwire::ZHEX, f, offset));
}

inline Bytes rinit(std::uint16_t buffer, std::uint8_t flags) {
    return wire(tarnwire::Header{tarnwire::ZHEX,
                                 tarnwire::Frame::ZRINIT,
                                 {static_cast<std::uint8_t>(buffer), static_cast<std::uint8_t>(buffer >> 8), 0, flags}});
}

// The end bytes of the subpackets in an escaped stream, in order (ZDLE
// followed by h, i, j or k never stands for data).
inline std::string subpacket_ends(std::span<const std::uint8_t> s) {
    std::string ends;
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == tarnwire::ZDLE && s[i + 1] >= tarnwire::ZCRCE && s[i + 1] <= tarnwire::ZCRCW) {
            ends.push_back(static_cast<char>(s[i + 1]));
            ++i;
        }
    return ends;
}

// Every header in a stream.
inline std::vector<tarnwire::Header> headers_in(std::span<const std::uint8_t> s) {
    std::vector<tarnwire::Header> out;
    tarnwire::HeaderReader r;
    tarnwire::Input in{s};
    while (!in.done()) {
        auto h = r.read(in);
        if (h && *h) out.push_back(**h);
    }
    return out;
}

}  // namespace tarnwire_testing
