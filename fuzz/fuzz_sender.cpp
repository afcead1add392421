// The ZMODEM sender offering a file to a receiver whose replies are
// arbitrary bytes, fed in pieces of arbitrary size by a caller that serves
// every data request: it never reads or writes out of bounds, asks for data
// outside the file or more than it allows, or loops without consuming.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tarnwire/sender.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static std::array<std::uint8_t, 70000> file{};
    // The first two bytes give the file's length (up to 64 KiB, several
    // windows of subpackets), the rest are the receiver's replies.
    std::uint32_t length = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8;
    std::span<const std::uint8_t> in(data + 2, size - 2);
    static constexpr std::uint8_t kName[] = "notes.txt";
    tarnwire::Sender s;
    if (!s.start_file(kName, length, tarnwire::FileAttributes{1'700'000'000, 0100644})) return 0;
    std::size_t pos = 0;
    int idle = 0;
    bool finishing = false;
    while (idle < 4) {
        auto out = s.drain_outgoing();
        s.advance_outgoing(out.size());
        bool fed = false;
        if (auto r = s.file_request(); r.wanted) {
            if (r.offset > length) __builtin_trap();
            auto n = std::min<std::uint64_t>({r.max, length - r.offset, file.size()});
            if (!s.feed_file(std::span(file).first(n))) return 0;
            fed = true;
        }
        while (auto e = s.take_event()) {
            if (*e == tarnwire::SenderEvent::FileDone && !finishing) finishing = static_cast<bool>(s.finish_session());
        }
        std::size_t used = 0;
        if (pos < in.size()) {
            auto piece = in.subspan(pos, std::min<std::size_t>(1 + in[pos] % 61, in.size() - pos));
            auto n = s.feed_incoming(piece);
            used = n ? *n : piece.size();  // a caller that goes on past errors
            if (used > piece.size()) __builtin_trap();
            pos += used;
        }
        if (s.state() == tarnwire::Sender::State::Done && pos >= in.size()) break;
        idle = used == 0 && out.empty() && !fed ? idle + 1 : 0;
    }
    return 0;
}
