// What the reader does with the server's messages other than output and
// images: sizes, replayed screens, prompts (and the modes a program left
// on), and clipboard writes, of which only one may wait at a time.

#include <algorithm>

#include "lorv_app/terminal/link/pane_resize.hpp"
#include "lorv_app/terminal/link/reader_impl.hpp"
#include "lorv_core/server/sniff/clipboard.hpp"

namespace lorv_app::terminal::link {

namespace clipboard = lorv_core::server::sniff::clipboard;
using namespace lorv_vt;
using protocol::DaemonMsg;

PaneReader::Flow PaneReader::on_size(const protocol::WinSize& size) {
    {
        auto t = term_->lock();
        if (closing()) return Flow::End;
        resize_terminal(*t, *state_, std::max<int>(size.rows, 1), std::max<int>(size.cols, 1));
    }
    wake();
    return Flow::Go;
}

PaneReader::Flow PaneReader::on_snapshot(const Bytes& bytes) {
    // Answers, clipboard requests and bells of old output are not delivered.
    proxy_.set_replaying(true);
    // A segment of megabytes is parsed a slice at a time, the terminal's
    // lock let go in between, so the view is not held up behind all of it.
    constexpr std::size_t kSlice = 64 * 1024;
    for (std::size_t at = 0; at < bytes.size(); at += kSlice) {
        auto t = term_->lock();
        if (closing()) return Flow::End;
        parser_.advance(*t, std::span(bytes).subspan(at, std::min(kSlice, bytes.size() - at)));
        // The whole replay is shown at once, even when it ends inside an update.
        if (parser_.sync_deadline()) parser_.stop_sync(*t);
    }
    // A replay restores vi mode, but neither the command marks nor a notice.
    vi_marks_.feed(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                   [&](std::string_view body) { on_vi_mark(body); });
    proxy_.set_replaying(false);
    wake();
    return Flow::Go;
}

bool PaneReader::hold_for_kept(DaemonMsg& msg, Flow& flow) {
    if (const auto* size = msg.get<DaemonMsg::Size>()) {
        kept_->note_size(size->size);
        return true;
    }
    if (auto* snapshot = std::get_if<DaemonMsg::Snapshot>(&msg.msg)) {
        kept_->hold(std::move(snapshot->bytes));
        if (kept_->past_restored()) flow = settle_kept();
        return true;
    }
    // Anything else follows the replay: the choice is made before it.
    flow = settle_kept();
    return flow == Flow::End;
}

PaneReader::Flow PaneReader::settle_kept() {
    KeptScreen::Choice choice;
    {
        auto t = term_->lock();
        if (closing()) return Flow::End;
        const auto& screen = *t;
        choice = kept_->choose(KeptScreen::lines_held(screen.history_size(), screen.cursor().line), screen.columns());
        if (choice.reset) t->reset();
    }
    kept_.reset();
    for (const auto& piece : choice.feed) {
        if (piece.size && on_size(*piece.size) == Flow::End) return Flow::End;
        if (on_snapshot(piece.bytes) == Flow::End) return Flow::End;
    }
    return Flow::Go;
}

PaneReader::Flow PaneReader::on_prompt(const protocol::DaemonMsg::Prompt& p) {
    state_->shell_state.with([&](ShellState& s) {
        ++s.prompt_seq;
        if (p.at_prompt && !s.at_prompt) ++s.prompt_entries;
        s.last_exit = p.last_exit;
        s.shell_active = p.active;
        s.at_prompt = p.at_prompt;
    });
    // The view follows the prompt through its events: it is woken either way.
    bool fed = false;
    if (p.active && p.at_prompt && reset_leftover_modes(fed) == Flow::End) return Flow::End;
    wake();
    return Flow::Go;
}

// At a prompt nothing of the last program's modes may linger: the main
// screen, a visible cursor, no mouse or focus reports, no keyboard flags.
PaneReader::Flow PaneReader::reset_leftover_modes(bool& fed) {
    auto t = term_->lock();
    if (closing()) return Flow::End;
    const std::uint32_t mode = t->mode();
    const bool alt = mode & ALT_SCREEN;
    std::string reset;
    if (alt) reset += "\x1b[?1049l";
    if (!(mode & SHOW_CURSOR)) reset += "\x1b[?25h";
    if (mode & MOUSE_MODE) reset += "\x1b[?1000l\x1b[?1002l\x1b[?1003l";
    if (mode & SGR_MOUSE) reset += "\x1b[?1006l";
    if (mode & UTF8_MOUSE) reset += "\x1b[?1005l";
    if (mode & FOCUS_IN_OUT) reset += "\x1b[?1004l";
    if (alt || (mode & KITTY_KEYBOARD_PROTOCOL) || t->keyboard_flags() != 0) reset += "\x1b[=0;1u";
    if (reset.empty()) return Flow::Go;
    parser_.advance(*t, reset);
    fed = true;
    return Flow::Go;
}

void PaneReader::on_clipboard_write(const Bytes& payload) {
    auto write =
        clipboard::ClipboardWrite::decode_frame(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
    if (!write) {
        state_->clipboard_write_pending.store(false, std::memory_order_release);
        return;
    }
    bool expected = false;
    if (state_->clipboard_write_pending.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
        state_->clipboard_writes.with([&](auto& queue) {
            queue.push_back(std::move(*write));
            wake();
        });
        return;
    }
    // One write waits at a time; the program is told to try again.
    std::optional<std::string_view> id;
    if (write->id) id = *write->id;
    proxy_.send_event(lorv_vt::event::PtyWrite{clipboard::response_for("write", id, "EBUSY")});
}

}  // namespace lorv_app::terminal::link
