// The path shell output takes inside the reader: ZMODEM hand-off, the
// pane's recent output, the batch fed to the emulator under one lock, and
// the scans that follow it (desktop notifications, OSC 133 marks).

#include <algorithm>
#include <cstring>

#include "lorv_app/terminal/link/reader_impl.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::terminal::link {

namespace {

using Clock = std::chrono::steady_clock;

std::string_view as_text(std::span<const std::uint8_t> b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

}  // namespace

void PaneReader::on_output(Bytes p) {
    ZmodemPipe& pipe = *state_->zmodem_pipe;
    agent_replay_mark_ = false;
    if (pipe.active()) {
        pipe.push_inbound(p);
        // The emulator gets what came before the transfer first.
        if (!batch_.empty() && flush() == Flow::End) return;
        wake();
        return;
    }
    const auto out = pipe.route_output(p);
    // The view starts the transfer when it sees the request.
    if (pipe.active()) wake();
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

}  // namespace lorv_app::terminal::link
