// What a terminal pane sends its program: the user's keys and typed lines,
// focus reports, and the keys the view keeps for itself (scrolling, the
// jump back to the prompt, clearing the scrollback).

#include "lorv_app/terminal/view/view.hpp"

#include "lorv_core/base/log.hpp"
#include "lorv_vt/modes.hpp"

namespace lorv_app::terminal::view {

namespace protocol = lorv_core::wire::protocol;

namespace {

constexpr std::string_view kCompletionLog = "lorv::completion";

}  // namespace

void TerminalView::send_input(std::string_view bytes) {
    terminal.send_input(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void TerminalView::write_user_to_pty(std::string_view bytes, Context<TerminalView>& cx) {
    if (bytes.empty()) return;
    // While a transfer owns the pane the program gets none of the user's input.
    if (zmodem_takes_input(bytes)) return cx.notify();
    cursor_blink_visible = true;
    cursor_blink_hold = true;
    note_user_input(bytes);
    send_input(bytes);
    cx.emit(BroadcastInput{std::string(bytes)});
}

void TerminalView::note_user_input(std::string_view bytes) {
    if (password_triggers_) password_triggers_->note_input(bytes);
}

bool TerminalView::link_gate_closed() const { return terminal.link_known_lost(); }

bool TerminalView::typing_can_wait() const { return !gone && !terminal.state->exited.load(); }

void TerminalView::hold_typed(std::string_view bytes, Context<TerminalView>& cx) {
    if (typing_can_wait()) held_input.hold(bytes);
    // The strip counts what is held.
    cx.notify();
}

void TerminalView::release_held_input() {
    if (typing_gate_closed()) return;
    // Refused typing starts afresh with the link.
    if (held_input.empty()) return held_input.discard();
    const std::string bytes = held_input.take();
    note_user_input(bytes);
    send_input(bytes);
}

void TerminalView::discard_held_input(Context<TerminalView>& cx) {
    held_input.discard();
    cx.notify();
}

void TerminalView::dismiss_input_gap(Context<TerminalView>& cx) {
    input_gap = lorv_app::terminal::link::RemoteTerminal::InputGap::None;
    cx.notify();
}

void TerminalView::send_to_pty(std::string_view bytes, Context<TerminalView>& cx) {
    if (bytes.empty()) return;
    if (typing_gate_closed()) return hold_typed(bytes, cx);
    // The next key is typed knowing what the strip said.
    if (input_gap != lorv_app::terminal::link::RemoteTerminal::InputGap::None) dismiss_input_gap(cx);
    const bool cursor_was_hidden = !cursor_blink_visible;
    release_hold();
    write_user_to_pty(bytes, cx);
    // The echo draws the frame that shows the key; typing draws one of its
    // own only when it changed what is shown, so that frame never holds up
    // the echo's.
    if (jump_to_prompt(cx) || cursor_was_hidden) cx.notify();
}

void TerminalView::run_command_line(std::string_view line) {
    const std::string typed = std::string(line) + "\r";
    note_user_input(typed);
    send_input(typed);
}

void TerminalView::report_focus_change(bool focused) {
    if (zmodem_running()) return;  // it would land in the transfer's stream
    if (emulator_mode() & lorv_vt::FOCUS_IN_OUT) send_input(focused ? "\x1b[I" : "\x1b[O");
}

void TerminalView::tab_pressed(bool forward, Context<TerminalView>& cx) {
    lorv_core::base::log::debug(kCompletionLog, "Tab goes straight to the PTY: the inline prompt editor was removed");
    const auto flags = key_flags();
    std::string bytes;
    if (flags.report_all)
        bytes = forward ? "\x1b[9u" : "\x1b[9;2u";
    else if (flags.disambiguate)
        bytes = forward ? "\t" : "\x1b[9;2u";
    else
        bytes = forward ? "\t" : "\x1b[Z";
    send_to_pty(bytes, cx);
}

bool TerminalView::jump_to_prompt(Context<TerminalView>& cx) {
    bool moved = anim_last_frame.has_value() || scroll_fraction != 0;
    stop_animation();
    scroll_fraction = 0;
    auto term = terminal.term->lock();
    moved = moved || term->selection.has_value() || term->display_offset() != 0;
    term->selection.reset();
    term->scroll_to_bottom();
    (void)cx;
    return moved;
}

bool TerminalView::scroll_by_key(std::string_view key, Context<TerminalView>& cx) {
    {
        auto term = terminal.term->lock();
        if (term->mode() & lorv_vt::ALT_SCREEN) return false;
        int lines = 0;
        if (key == "pageup")
            lines = term->screen_lines();
        else if (key == "pagedown")
            lines = -term->screen_lines();
        else if (key == "home")
            lines = term->history_size();
        else if (key == "end")
            lines = -term->display_offset();
        else
            return false;
        stop_animation();
        scroll_fraction = 0;
        term->scroll_display(lines);
    }
    cx.notify();
    return true;
}

void TerminalView::clear_scrollback(Context<TerminalView>& cx) {
    stop_animation();
    {
        auto term = terminal.term->lock();
        term->clear_screen(lorv_vt::ClearMode::Saved);
    }
    terminal.state->images->clear();
    scroll_fraction = 0;
    // The server forgets the lines too, so a re-attach does not bring them
    // back; the program in the pane is told nothing.
    if (terminal.writer && terminal.server_clears_scrollback())
        terminal.writer->send(protocol::ClientMsg{protocol::ClientMsg::ClearScrollback{}});
    cx.notify();
}

}  // namespace lorv_app::terminal::view
