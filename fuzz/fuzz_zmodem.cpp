// The ZMODEM receiver's framing fed arbitrary bytes from the far side, in
// pieces of arbitrary size, as a caller that stores whatever it is given:
// it must never read or write out of bounds, loop without consuming, or
// hand out more than one subpacket at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tarnwire/receiver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarnwire::Receiver r;
    std::span<const std::uint8_t> in(data, size);
    std::size_t pos = 0;
    std::size_t step = 1;
    int idle = 0;
    while (pos < in.size() && idle < 4) {
        // The first byte of every piece picks the size of the next one.
        step = 1 + in[pos] % 97;
        auto piece = in.subspan(pos, std::min(step, in.size() - pos));
        auto n = r.feed_incoming(piece);
        std::size_t used = n ? *n : piece.size();  // a caller that goes on past errors
        pos += used;
        auto out = r.drain_outgoing();
        r.advance_outgoing(out.size());
        auto file = r.drain_file();
        if (file.size() > tarnwire::Receiver::kSubpacket) __builtin_trap();
        (void)r.advance_file(file.size());
        while (r.poll_event()) (void)r.file_name().display();
        idle = used == 0 && out.empty() && file.empty() ? idle + 1 : 0;
    }
    return 0;
}
