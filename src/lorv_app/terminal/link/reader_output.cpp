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
        if ((!batch_.empty() || holding()) && flush(false) == Flow::End) return;
        wake();
        return;
    }
    const auto out = pipe.route_output(p);
    // The view starts the transfer when it sees the request.
    if (pipe.active()) wake();
    if (out.empty()) return;
    state_->recent_output.with([&](Bytes& recent) {
        constexpr std::size_t keep = PaneState::kRecentOutput;
        if (out.size() >= keep) {
            recent.assign(out.end() - std::ptrdiff_t(keep), out.end());
            return;
        }
        // Cut back only once it holds twice what is kept: cut on every
        // output, a pane whose view looks at it seldom (one off screen, a
        // flood between two frames) moved the whole buffer for each few
        // bytes that came, most of a hidden flood's processor time.
        if (recent.size() + out.size() > 2 * keep)
            recent.erase(recent.begin(), recent.end() - std::ptrdiff_t(keep - out.size()));
        recent.insert(recent.end(), out.begin(), out.end());
    });
    batch_.insert(batch_.end(), out.begin(), out.end());
    ++trace_.frames;
}

bool PaneReader::hold_off_screen() {
    if (!state_->off_screen.load(std::memory_order_acquire)) return false;
    std::size_t line_feeds = 0;
    if (!plain_.scan(batch_, line_feeds)) return false;
    // A run starts under the terminal's lock, which is never taken inside
    // the held text's.
    std::optional<std::size_t> keep;
    if (!holding() && !(keep = hold_lines())) return false;
    const auto added = state_->held.with([&](HeldOutput& held) -> std::optional<bool> {
        // A retired link's reader leaves nothing for its successor's.
        if (closing()) return std::nullopt;
        if (!held.holding()) {
            // The view took the run meanwhile, the pane being shown.
            if (!keep) return std::nullopt;
            held.start(*keep);
        }
        return held.add(batch_, line_feeds, plain_.settled());
    });
    if (!added) return false;
    // A full run is parsed with this batch in it.
    batch_.clear();
    return *added;
}

bool PaneReader::holding() const {
    return state_->held.with([](const HeldOutput& held) { return held.holding(); });
}

std::vector<std::uint8_t> PaneReader::take_held() {
    return state_->held.with([](HeldOutput& held) { return held.holding() ? held.take() : std::vector<std::uint8_t>{}; });
}

std::optional<std::size_t> PaneReader::hold_lines() {
    if (!parser_.at_rest()) return std::nullopt;
    auto t = term_->lock();
    if (t->scroll_top() != 0 || t->scroll_bottom() != t->screen_lines() - 1 || t->display_offset() != 0 ||
        t->selection)
        return std::nullopt;
    // Enough to bring the cursor to the bottom, then to scroll the screen
    // and the history out.
    return 2 * std::size_t(t->screen_lines()) + t->grid().history_limit() + 1;
}

PaneReader::Flow PaneReader::release_held() {
    if (!holding() || state_->off_screen.load(std::memory_order_acquire)) return Flow::Go;
    return flush(false);
}

PaneReader::Flow PaneReader::flush(bool may_hold) {
    if (may_hold && hold_off_screen()) {
        // The view still hears that output came.
        wake();
        return Flow::Go;
    }
    {
        auto waited = Clock::now();
        auto t = term_->lock();
        auto fed = Clock::now();
        if (closing()) return Flow::End;
        if (const auto held = take_held(); !held.empty()) parser_.advance(*t, held);
        parser_.advance(*t, batch_);
        // Where the stream stands for the next held batch.
        if (parser_.at_rest())
            plain_.at_rest();
        else
            plain_.lose_track();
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
