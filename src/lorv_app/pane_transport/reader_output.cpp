// The path shell output takes inside the reader: ZMODEM hand-off, the
// pane's recent output, the batch fed to the emulator under one lock, and
// the scans that follow it (desktop notifications, OSC 133 marks).

#include <algorithm>
#include <cstring>

#include "lorv_app/pane_transport/reader_impl.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::pane_transport {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLookBehind = 8;
constexpr std::size_t kTrailerScan = 16;
constexpr std::uint8_t kZdle = 0x18;

bool trailer_byte(std::uint8_t b) { return b == 0x08 || b == 0x0a || b == 0x0d || b == 0x11 || b == 0x8a || b == 'O'; }

// A ZMODEM header at `i` that starts a transfer: the start request it asks
// for, or 0.
std::uint8_t transfer_start_at(const Bytes& b, std::size_t i) {
    const std::size_t left = b.size() - i;
    if (left >= 6 && b[i] == '*' && b[i + 1] == '*' && b[i + 2] == kZdle && b[i + 3] == 'B' && b[i + 4] == '0') {
        if (b[i + 5] == '0') return ZmodemPipe::kReceive;
        if (b[i + 5] == '1') return ZmodemPipe::kSend;
    }
    if (b[i] == '*' && b[i + 1] == kZdle && (b[i + 2] == 'A' || b[i + 2] == 'C')) {
        if (b[i + 3] == 0) return ZmodemPipe::kReceive;
        if (b[i + 3] == 1) return ZmodemPipe::kSend;
    }
    return 0;
}

// The first transfer header in `b`: its position and request.
std::optional<std::pair<std::size_t, std::uint8_t>> find_transfer_start(const Bytes& b) {
    std::size_t i = 0;
    while (b.size() >= 4 && i + 4 <= b.size()) {
        const void* star = std::memchr(b.data() + i, '*', b.size() - i);
        if (!star) return std::nullopt;
        i = std::size_t(static_cast<const std::uint8_t*>(star) - b.data());
        if (i + 4 > b.size()) return std::nullopt;
        if (auto req = transfer_start_at(b, i)) return std::pair{i, req};
        ++i;
    }
    return std::nullopt;
}

std::string_view as_text(std::span<const std::uint8_t> b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

}  // namespace

void PaneReader::on_output(Bytes p) {
    ZmodemPipe& pipe = state_->zmodem_pipe;
    agent_replay_mark_ = false;
    if (pipe.active.load()) {
        pipe.push_inbound(p);
        if (!batch_.empty() && flush() == Flow::End) return;
        wake();
        return;
    }
    if (p.empty()) return;
    std::span<const std::uint8_t> rest(p);
    if (pipe.trailer.load()) {
        std::size_t n = 0;
        while (n < std::min(rest.size(), kTrailerScan) && trailer_byte(rest[n])) ++n;
        if (n == rest.size()) return;  // only the end of the finished transfer
        pipe.trailer.store(false);
        rest = rest.subspan(n);
    }
    Bytes carried = pipe.take_look_behind();
    const std::size_t c = carried.size();
    Bytes b = std::move(carried);
    b.insert(b.end(), rest.begin(), rest.end());
    std::span<const std::uint8_t> out;
    if (auto start = find_transfer_start(b)) {
        auto [i, request] = *start;
        if (i > c) out = std::span<const std::uint8_t>(b).subspan(c, i - c);
        pipe.start_request.store(request);
        pipe.trailer.store(false);
        pipe.active.store(true);
        pipe.set_look_behind({});
        pipe.push_inbound(std::span<const std::uint8_t>(b).subspan(i));
        // The view starts the transfer when it sees the request.
        wake();
    } else {
        std::size_t keep = std::min(b.size(), kLookBehind);
        pipe.set_look_behind(Bytes(b.end() - std::ptrdiff_t(keep), b.end()));
        out = rest;
    }
    if (out.empty()) return;
    state_->recent_output.with([&](Bytes& recent) {
        recent.insert(recent.end(), out.begin(), out.end());
        if (recent.size() > PaneState::kRecentOutput)
            recent.erase(recent.begin(), recent.end() - std::ptrdiff_t(PaneState::kRecentOutput));
    });
    batch_.insert(batch_.end(), out.begin(), out.end());
    ++trace_.frames;
}

PaneReader::Flow PaneReader::flush() {
    {
        auto waited = Clock::now();
        auto t = term_->lock();
        auto fed = Clock::now();
        if (closing()) return Flow::End;
        parser_.advance(*t, batch_);
        if (trace_.on) {
            trace_.lock_wait += fed - waited;
            trace_.advance += Clock::now() - fed;
        }
    }
    std::vector<NotificationRequest> notices;
    notify_.feed(batch_, notices);
    for (auto& n : notices) notify_desktop_for_pane(std::move(n.title), std::move(n.body), std::nullopt);
    vi_marks_.feed(as_text(batch_), [&](std::string_view body) { on_vi_mark(body); });
    marks_.feed(as_text(batch_), [&](std::string_view body) { on_mark(body); });
    wake();
    batch_.clear();
    return Flow::Go;
}

void PaneReader::on_vi_mark(std::string_view s) {
    if (s.size() >= 6 && s.starts_with("133;V;"))
        state_->vi_mode.store(s.size() > 6 && s[6] == '1', std::memory_order_relaxed);
}

void PaneReader::on_mark(std::string_view s) {
    if (s.size() < 4 || !s.starts_with("133;")) return;
    std::string_view rest = s.substr(4);
    auto& editing = state_->editing_command;
    if (rest.empty()) {
        editing.store(false, std::memory_order_relaxed);
    } else if (rest[0] == 'B') {
        editing.store(true, std::memory_order_relaxed);
        state_->running_command.set({});
    } else if (rest[0] == 'C') {
        editing.store(false, std::memory_order_relaxed);
        if (rest.size() >= 2 && rest[1] == ';')
            state_->running_command.set(lorv_core::base::text::lossy(rest.substr(2)));
        else
            state_->running_command.set({});
    } else if (rest[0] == 'V') {
        state_->vi_mode.store(rest.starts_with("V;1"), std::memory_order_relaxed);
    } else {
        editing.store(false, std::memory_order_relaxed);
    }
}

}  // namespace lorv_app::pane_transport
