#include "lorv_core/wire/mux_frames.hpp"

#include <fmt/format.h>

namespace lorv_core::wire::mux {

using base::ErrorKind;

namespace {

void put_u32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t get_u32(std::span<const std::uint8_t> in) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(in[std::size_t(i)]) << (8 * i);
    return v;
}

}  // namespace

void append(Bytes& out, Op op, std::uint32_t channel, std::span<const std::uint8_t> body) {
    put_u32(out, static_cast<std::uint32_t>(4 + body.size()));
    out.push_back(static_cast<std::uint8_t>(op));
    put_u32(out, channel);
    out.insert(out.end(), body.begin(), body.end());
}

void append_credit(Bytes& out, std::uint32_t channel, std::uint32_t bytes) {
    Bytes amount;
    put_u32(amount, bytes);
    append(out, Op::Credit, channel, amount);
}

Result<std::uint32_t> credit_of(const Frame& frame) {
    if (frame.body.size() != 4)
        return base::fail(ErrorKind::InvalidData, fmt::format("a credit of {} bytes instead of 4", frame.body.size()));
    return get_u32(frame.body);
}

Result<std::optional<Frame>> Parser::next() {
    if (auto kind = frames_.pending_kind();
        kind && (*kind < static_cast<std::uint8_t>(Op::Hello) || *kind > static_cast<std::uint8_t>(Op::Close)))
        return base::fail(ErrorKind::InvalidData, fmt::format("not a multiplexed link: a frame of kind {}", *kind));
    auto whole = LORV_TRY(frames_.take_buffered());
    if (!whole) return std::optional<Frame>{};
    if (whole->payload.size() < 4 || whole->payload.size() > kMaxFrame)
        return base::fail(ErrorKind::InvalidData,
                          fmt::format("a multiplexed frame of {} bytes", whole->payload.size()));
    Frame f{static_cast<Op>(whole->kind), get_u32(whole->payload), {}};
    f.body.assign(whole->payload.begin() + 4, whole->payload.end());
    return std::optional<Frame>(std::move(f));
}

}  // namespace lorv_core::wire::mux
