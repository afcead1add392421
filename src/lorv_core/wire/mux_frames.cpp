#include "lorv_core/wire/mux_frames.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace lorv_core::wire::mux {

using base::ErrorKind;

namespace {

void put_u32(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t get_u32(const std::uint8_t* in) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(in[i]) << (8 * i);
    return v;
}

}  // namespace

void put_header(std::uint8_t* out, Op op, std::uint32_t channel, std::size_t body_size) {
    put_u32(out, static_cast<std::uint32_t>(4 + body_size));
    out[4] = static_cast<std::uint8_t>(op);
    put_u32(out + protocol::kFrameHeader, channel);
}

void append(Bytes& out, Op op, std::uint32_t channel, std::span<const std::uint8_t> body) {
    std::uint8_t head[kHeader];
    put_header(head, op, channel, body.size());
    out.insert(out.end(), head, head + kHeader);
    out.insert(out.end(), body.begin(), body.end());
}

void append_credit(Bytes& out, std::uint32_t channel, std::uint32_t bytes) {
    std::uint8_t amount[4];
    put_u32(amount, bytes);
    append(out, Op::Credit, channel, amount);
}

Result<std::uint32_t> credit_of(std::span<const std::uint8_t> body) {
    if (body.size() != 4)
        return base::fail(ErrorKind::InvalidData, fmt::format("a credit of {} bytes instead of 4", body.size()));
    return get_u32(body.data());
}

void Parser::make_room(std::size_t n) {
    if (head_ == tail_) head_ = tail_ = 0;
    if (cap_ - tail_ >= n) return;
    const std::size_t held = tail_ - head_;
    if (cap_ - held < n) {
        // Room for the longest frame and a read beyond it: a frame in
        // part never needs more.
        const std::size_t cap = std::max(held + n, kHeader + kMaxFrame + kReadRoom);
        auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(cap);
        if (held > 0) std::memcpy(grown.get(), buf_.get() + head_, held);
        buf_ = std::move(grown);
        cap_ = cap;
    } else if (held > 0) {
        std::memmove(buf_.get(), buf_.get() + head_, held);
    }
    head_ = 0;
    tail_ = held;
}

void Parser::feed(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    make_room(bytes.size());
    std::memcpy(buf_.get() + tail_, bytes.data(), bytes.size());
    tail_ += bytes.size();
}

std::span<std::uint8_t> Parser::room() {
    make_room(kReadRoom);
    return {buf_.get() + tail_, cap_ - tail_};
}

Result<std::optional<FrameView>> Parser::next_view() {
    const std::size_t held = tail_ - head_;
    if (held < 4) return std::optional<FrameView>{};
    const std::uint8_t* p = buf_.get() + head_;
    const std::uint32_t len = get_u32(p);
    if (len > kMaxFrame) return base::fail(ErrorKind::InvalidData, fmt::format("a multiplexed frame of {} bytes", len));
    if (held < protocol::kFrameHeader) return std::optional<FrameView>{};
    if (p[4] < static_cast<std::uint8_t>(Op::Hello) || p[4] > static_cast<std::uint8_t>(Op::Close))
        return base::fail(ErrorKind::InvalidData, fmt::format("not a multiplexed link: a frame of kind {}", p[4]));
    if (len < 4) return base::fail(ErrorKind::InvalidData, fmt::format("a multiplexed frame of {} bytes", len));
    if (held < protocol::kFrameHeader + len) return std::optional<FrameView>{};
    head_ += protocol::kFrameHeader + len;
    return std::optional<FrameView>(FrameView{static_cast<Op>(p[4]), get_u32(p + protocol::kFrameHeader),
                                              std::span<const std::uint8_t>(p + kHeader, len - 4)});
}

Result<std::optional<Frame>> Parser::next() {
    auto view = LORV_TRY(next_view());
    if (!view) return std::optional<Frame>{};
    return std::optional<Frame>(Frame{view->op, view->channel, Bytes(view->body.begin(), view->body.end())});
}

}  // namespace lorv_core::wire::mux
