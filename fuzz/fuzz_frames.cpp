// Pane-channel decoding from untrusted bytes: the frame reader, both message
// decoders and the route-phase readers never crash, and whatever a message
// decoder accepts encodes again to a frame that decodes to the same message.
//
// Input layout: one selector byte, one kind byte, then the payload.

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <span>

#include "lorv_core/wire/pane_protocol.hpp"
#include "lorv_core/wire/route.hpp"

namespace protocol = lorv_core::wire::protocol;
namespace router = lorv_core::wire::router;

namespace {

class MemoryReader final : public protocol::ByteReader {
public:
    explicit MemoryReader(std::span<const std::uint8_t> data) : data_(data) {}
    protocol::Result<std::size_t> read_some(std::span<std::uint8_t> out) override {
        // Short reads exercise the refilling paths.
        std::size_t n = std::min({out.size(), data_.size() - pos_, std::size_t{7}});
        if (n) std::memcpy(out.data(), data_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

template <class Msg>
void round_trip(std::uint8_t kind, protocol::Bytes payload) {
    auto msg = Msg::from_frame(kind, std::move(payload));
    if (!msg) return;
    protocol::Bytes wire;
    protocol::VecWriter w(wire);
    if (!msg->encode(w)) std::abort();
    MemoryReader in(wire);
    auto frame = protocol::read_frame(in);
    if (!frame) std::abort();
    auto again = Msg::from_frame(frame->kind, std::move(frame->payload));
    if (!again || !(*again == *msg)) std::abort();
    (void)msg->debug();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::uint8_t selector = data[0];
    std::uint8_t kind = data[1];
    std::span<const std::uint8_t> rest(data + 2, size - 2);
    protocol::Bytes payload(rest.begin(), rest.end());
    switch (selector % 6) {
        case 0: {
            MemoryReader in(std::span(data + 1, size - 1));
            while (auto frame = protocol::read_frame(in)) {
                (void)protocol::ClientMsg::from_frame(frame->kind, frame->payload);
                (void)protocol::DaemonMsg::from_frame(frame->kind, std::move(frame->payload));
            }
            break;
        }
        case 1: round_trip<protocol::ClientMsg>(kind, std::move(payload)); break;
        case 2: round_trip<protocol::DaemonMsg>(kind, std::move(payload)); break;
        case 3: (void)router::RoutePrompt::decode(payload); break;
        case 4: (void)router::RouteAck::from_payload(payload); break;
        case 5: (void)router::RouteHeader::decode(payload); break;
    }
    return 0;
}
