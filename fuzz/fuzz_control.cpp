// Control-channel decoding from untrusted bytes: both message decoders, the
// numbered-payload splitter and the dialect-refusal parser never crash, and
// whatever a decoder accepts encodes again to a frame that decodes to the
// same message.
//
// Input layout: one selector byte, one kind byte, then the payload.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "lorv_core/wire/control_frames.hpp"

namespace control = lorv_core::wire::control;

namespace {

template <class Msg>
void check(std::uint8_t kind, std::span<const std::uint8_t> payload) {
    auto msg = Msg::from_frame(kind, control::Bytes(payload.begin(), payload.end()));
    if (!msg) return;
    (void)msg->debug();
    auto frame = msg->to_frame();
    if (!frame) return;  // e.g. a path that is not UTF-8 cannot be written
    auto again = Msg::from_frame(frame->kind, frame->payload);
    if (!again || !(*again == *msg)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::span<const std::uint8_t> payload(data + 2, size - 2);
    switch (data[0] % 4) {
        case 0: check<control::ControlClientMsg>(data[1], payload); break;
        case 1: check<control::ControlServerMsg>(data[1], payload); break;
        case 2: (void)control::decode_body(payload); break;
        default:
            (void)control::parse_dialect_refusal(
                std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
    }
    return 0;
}
