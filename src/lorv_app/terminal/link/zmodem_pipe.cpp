#include "lorv_app/terminal/link/zmodem_pipe.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace lorv_app::terminal::link {

namespace {

constexpr std::uint8_t kZpad = '*';
constexpr std::uint8_t kZdle = 0x18;

// What the far program still writes after a transfer: "O", CR, LF, XON,
// backspace and LF with its high bit set.
bool is_trailer_byte(std::uint8_t b) {
    return b == 0x08 || b == 0x0a || b == 0x0d || b == 0x11 || b == 0x8a || b == 'O';
}

struct Start {
    std::size_t at;
    ZmodemKind kind;
};

// A hex ("**" ZDLE "B" "0" "0"/"1") or binary ("*" ZDLE "A"/"C" 0/1)
// ZRQINIT or ZRINIT header at `i`.
std::optional<ZmodemKind> start_at(std::span<const std::uint8_t> b, std::size_t i) {
    const std::size_t left = b.size() - i;
    if (left >= 6 && b[i] == kZpad && b[i + 1] == kZpad && b[i + 2] == kZdle && b[i + 3] == 'B' && b[i + 4] == '0') {
        if (b[i + 5] == '0') return ZmodemKind::Receive;
        if (b[i + 5] == '1') return ZmodemKind::Send;
    }
    if (b[i] == kZpad && b[i + 1] == kZdle && (b[i + 2] == 'A' || b[i + 2] == 'C')) {
        if (b[i + 3] == 0) return ZmodemKind::Receive;
        if (b[i + 3] == 1) return ZmodemKind::Send;
    }
    return std::nullopt;
}

// The first start header in `b`; only the '*' bytes are looked at closely.
std::optional<Start> find_start(std::span<const std::uint8_t> b) {
    std::size_t i = 0;
    while (i + 4 <= b.size()) {
        const void* star = std::memchr(b.data() + i, kZpad, b.size() - i);
        if (!star) return std::nullopt;
        i = std::size_t(static_cast<const std::uint8_t*>(star) - b.data());
        if (i + 4 > b.size()) return std::nullopt;
        if (auto kind = start_at(b, i)) return Start{i, *kind};
        ++i;
    }
    return std::nullopt;
}

}  // namespace

void ZmodemPipe::push_inbound(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    std::lock_guard g(inbound_mutex_);
    if (inbound_.size() + bytes.size() > kInboundLimit) {
        std::size_t keep = bytes.size() >= kInboundLimit ? 0 : kInboundLimit - bytes.size();
        inbound_.erase(inbound_.begin(), inbound_.end() - static_cast<std::ptrdiff_t>(std::min(keep, inbound_.size())));
    }
    inbound_.insert(inbound_.end(), bytes.begin(), bytes.end());
}

ZmodemPipe::Bytes ZmodemPipe::take_inbound() {
    std::lock_guard g(inbound_mutex_);
    return std::exchange(inbound_, {});
}

void ZmodemPipe::end() {
    active_.store(false, std::memory_order_release);
    kind_.store(0, std::memory_order_release);
    trailer_.store(false, std::memory_order_release);
    {
        std::lock_guard g(inbound_mutex_);
        inbound_.clear();
    }
    std::lock_guard g(held_mutex_);
    held_.clear();
}

void ZmodemPipe::begin(ZmodemKind kind) {
    kind_.store(static_cast<std::uint8_t>(kind), std::memory_order_release);
    trailer_.store(false, std::memory_order_release);
    active_.store(true, std::memory_order_release);
}

ZmodemKind ZmodemPipe::take_kind() { return static_cast<ZmodemKind>(kind_.exchange(0, std::memory_order_acq_rel)); }

std::span<const std::uint8_t> ZmodemPipe::route_output(std::span<const std::uint8_t> output) {
    if (active()) {
        push_inbound(output);
        return {};
    }
    if (output.empty()) return {};
    if (trailer()) {
        std::size_t n = 0;
        while (n < output.size() && n < kTrailerLimit && is_trailer_byte(output[n])) ++n;
        if (n == output.size()) return {};  // only the end of the finished transfer
        trailer_.store(false, std::memory_order_release);
        output = output.subspan(n);
    }
    Bytes held;
    {
        std::lock_guard g(held_mutex_);
        held = std::exchange(held_, {});
    }
    // A header that begins in the bytes held from the last read is looked
    // for in them and the first bytes of this read; one that begins in this
    // read, where it lies, so that the read is not copied.
    const std::size_t earlier = held.size();
    std::optional<Start> start;
    if (earlier > 0) {
        Bytes joint = held;
        joint.insert(joint.end(), output.begin(), output.begin() + std::ptrdiff_t(std::min(output.size(), kLookBehind)));
        start = find_start(joint);
        if (start && start->at >= earlier) start.reset();
    }
    if (!start) {
        if (auto in = find_start(output)) start = Start{earlier + in->at, in->kind};
    }
    if (start) {
        begin(start->kind);
        if (start->at < earlier) push_inbound(std::span<const std::uint8_t>(held).subspan(start->at));
        push_inbound(output.subspan(std::max(earlier, start->at) - earlier));
        // Output before the header still goes to the emulator; a header that
        // began in the previous chunk already went there in part.
        return output.first(std::max(earlier, start->at) - earlier);
    }
    held.insert(held.end(), output.end() - std::ptrdiff_t(std::min(output.size(), kLookBehind)), output.end());
    {
        std::lock_guard g(held_mutex_);
        const std::size_t keep = std::min(held.size(), kLookBehind);
        held_.assign(held.end() - static_cast<std::ptrdiff_t>(keep), held.end());
    }
    return output;
}

}  // namespace lorv_app::terminal::link
