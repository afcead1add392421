// Keys, mouse and the wheel of a terminal pane, and the element that
// receives them.

#include <cmath>

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/config/app_config.hpp"
#include "lorv_app/terminal/grid/element.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/terminal/view/mouse_report.hpp"
#include "lorv_app/terminal/view/msg_ids.hpp"
#include "lorv_app/terminal/view/notices.hpp"
#include "lorv_app/terminal/view/pane_access.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/terminal/view/view_links.hpp"
#include "lorv_kit/edit_buffer.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_vt/modes.hpp"

namespace lorv_app::terminal::view {

namespace protocol = lorv_core::wire::protocol;
namespace actions = lorv_app::actions;
namespace msg = lorv_app::i18n::msg;
using namespace std::chrono_literals;
using namespace lorv::ui;

namespace {

// A scroll event less than this long after the last gesture event still belongs to that gesture,
// even if it carries no Started phase itself. A longer pause ends the gesture, and the next event
// is handled as a wheel turn.
constexpr auto kGestureWindow = 150ms;
// In lines. Each animation frame covers a share of what is left, so the rest would shrink without
// reaching zero; at or below this much the remainder is taken in one go.
constexpr float kAnimEnd = 0.05f;
// With the cap of 8 lines a tick in drag_scroll_tick, this limits a drag past the edge to about
// 160 lines a second.
constexpr auto kDragTick = 50ms;

// Null while no configuration is set as a global, so each caller brings its own default.
const lorv_core::config::Config* input_config(App& app) { return app.try_global<lorv_app::config::Config>(); }

}  // namespace

// --- keys ------------------------------------------------------------------------

void TerminalView::on_key_down(const KeyDownEvent& event, Window& window, Context<TerminalView>& cx) {
    // A pane kept after its program failed goes with the next key.
    if (held_after_failure && focus_handle.is_focused(window)) {
        cx.stop_propagation();
        cx.emit(ChildExited{});
        return;
    }
    // A pane that is not coming back takes no keys: they go on.
    if (link_gate_closed() && !typing_can_wait()) return;
    // Keys typed into the find bar's field are the field's.
    if (!focus_handle.is_focused(window)) return;
    window.hide_pointer_while_typing();
    const auto& key = event.keystroke;
    const auto& mods = key.modifiers;
    // Linux shortcuts of the pane: Ctrl+Shift+A, C and V. The key map binds
    // them to the same actions (so the listings show them); a view without
    // that key map still answers them.
    if (mods.secondary() && !mods.alt && !mods.platform) {
        if (key.key == "a") {
            select_all_contextual(cx);
            cx.stop_propagation();
            return;
        }
        if (key.key == "c") {
            // With nothing copied the key goes on to other handlers, but it still returns here, so
            // Ctrl+Shift+C is not encoded for the program.
            if (copy_contextual(cx)) cx.stop_propagation();
            return;
        }
        if (key.key == "v") {
            paste_from_clipboard(cx);
            cx.stop_propagation();
            return;
        }
    }
    // The call stands last because it does the scrolling itself: it must run with Shift as the
    // sole modifier. A key it does not take falls through and is encoded for the program like any
    // other.
    if (mods.shift && !mods.control && !mods.alt && !mods.platform && !mods.function && scroll_by_key(key.key, cx)) {
        cx.stop_propagation();
        return;
    }
    // While a link is down the keys are held (send_to_pty), in order with
    // the text that comes through the input handler.
    if (answer_password_offer(key, cx)) return;
    // Read once, so that the choice between the input handler and encode_key, and the encoding
    // itself, go by the same keyboard mode.
    const auto flags = key_flags();
    // These keys come back as text through TerminalInput::replace_text_in_range. They are left
    // unstopped so that the input method gets them; sending bytes here as well would enter them
    // twice.
    if (left_to_input_handler(key, flags, window.has_pending_keystrokes())) return;
    const std::string bytes = encode_key(key, flags);
    // A key with no encoding is not consumed, so handlers further out can still use it.
    if (bytes.empty()) return;
    send_to_pty(bytes, cx);
    cx.stop_propagation();
}

// The name render puts in the offer's pill, or nothing when the pane has no triggers or no offer
// is open.
std::optional<std::string> TerminalView::password_offer() const {
    return password_triggers_ ? password_triggers_->offer() : std::nullopt;
}

// The offer of a password trigger in an ssh hop takes Enter and Esc; any
// other key puts it away and goes to the pane.
bool TerminalView::answer_password_offer(const Keystroke& key, Context<TerminalView>& cx) {
    // True means the key was used up here and on_key_down must stop.
    if (!password_triggers_ || !password_triggers_->offer()) return false;
    cx.notify();
    // Enter and Esc count with no modifier held. Ctrl+Enter, for one, is treated as any other key.
    const bool bare = !key.modifiers.any();
    if (bare && key.key == "enter") {
        password_triggers_->accept_offer();
    } else if (bare && key.key == "escape") {
        password_triggers_->dismiss_offer();
    } else {
        // The offer goes, but false lets on_key_down carry on and encode this same key, so the
        // first character typed over an offer is not lost.
        password_triggers_->dismiss_offer();
        return false;
    }
    cx.stop_propagation();
    return true;
}

// --- mouse ---------------------------------------------------------------------

void TerminalView::write_mouse(std::uint8_t button, const Modifiers& mods, std::uint32_t column, std::uint32_t line,
                               bool pressed) {
    if (zmodem_running()) return;  // it would land in the transfer's stream
    // The encoding is taken from the mode at each report, since the program may switch it between
    // two events.
    const auto report = mouse_report(button, mods, column, line, pressed, mouse_encoding_from_mode(emulator_mode()));
    send_input(report);
}

// Each timer fires once and sets up the next while drag_scroll_tick returns true. The generation
// travels along the chain, so a chain left over from an earlier drag ends at its next tick instead
// of scrolling beside the new one.
void TerminalView::schedule_drag_tick(std::uint64_t generation, Context<TerminalView>& cx) {
    cx.spawn_after(kDragTick, [generation](TerminalView& v, Context<TerminalView>& cx) {
          if (v.drag_scroll_tick(generation, cx)) v.schedule_drag_tick(generation, cx);
      }).detach();
}

// Scrolls the history while a selection is dragged past the top or bottom edge, and tells whether
// the timer should go on.
bool TerminalView::drag_scroll_tick(std::uint64_t generation, Context<TerminalView>& cx) {
    if (generation != drag_generation) return false;
    if (!dragging) {
        drag_side.reset();
        return false;
    }
    if (!drag_side) return false;
    stop_animation();
    // The further out the pointer, the faster the scroll: an overshoot of 0.2 gives 1 line, 3.4
    // gives 4, and 20 is held to 8.
    const int magnitude = std::clamp(int(std::ceil(std::abs(drag_overshoot))), 1, 8);
    const int lines = drag_overshoot > 0 ? magnitude : -magnitude;
    bool moved = false;
    {
        auto term = terminal.term->lock();
        const int before = term->display_offset();
        term->scroll_display(lines);
        // At the end of the history the offset stays put, so comparing it tells a real move from a
        // request that had no effect.
        moved = term->display_offset() != before;
        if (term->selection) {
            // The selection follows the edge being dragged over: the top row when scrolling back,
            // the bottom row otherwise. Its rows count from the live screen, so the offset is
            // subtracted after the scroll: screen row 0 at offset 10 is row -10.
            const int row = drag_overshoot > 0 ? 0 : term->screen_lines() - 1;
            term->selection->update({row - term->display_offset(), int(drag_column)}, *drag_side);
        }
    }
    if (moved) {
        // The drag moves by whole lines, so a part of a line left by smooth scrolling would put
        // the grid out of step with it.
        scroll_fraction = 0;
        cx.notify();
    }
    // Goes on even when nothing moved: the drag is still held past the edge, and new output may
    // give it room again.
    return true;
}

// --- wheel ---------------------------------------------------------------------

void TerminalView::stop_animation() {
    // anim_last_frame doubles as the sign that an animation runs, so calling this with none
    // running changes nothing.
    if (!anim_last_frame) return;
    anim_last_frame.reset();
    anim_pending_lines = 0;
    // A frame callback may already be queued with the old number; the new one makes anim_frame
    // return at once when it arrives.
    ++anim_generation;
}

// Scrolls by a fractional number of lines: whole lines go to the terminal and the rest stays in
// scroll_fraction for the next call. With 0.4 kept, 0.8 more makes 1.2, so one line is scrolled
// and 0.2 is kept. The result tells whether the view moved.
bool TerminalView::smooth_scroll(float lines, Context<TerminalView>& cx) {
    const float total = scroll_fraction + lines;
    const int whole = int(std::trunc(total));
    bool moved = false;
    {
        auto term = terminal.term->lock();
        const int before = term->display_offset();
        if (whole != 0) term->scroll_display(whole);
        const int after = term->display_offset();
        moved = after != before;
        // At the newest line going down, or the oldest going up, the fraction is dropped;
        // otherwise the grid would be shifted past the end of its content.
        const bool at_end = (after == 0 && total < 0) || (after == term->history_size() && total > 0);
        scroll_fraction = at_end ? 0.f : total - float(whole);
        // Less than a line still counts as movement away from the ends. Without this an animation
        // would stop at its first small step.
        moved = moved || (!at_end && lines != 0);
    }
    cx.notify();
    return moved;
}

// Queues one anim_frame. The generation is copied now, so the caller must have raised it before
// this call, and the weak handle lets the view go away before the frame comes.
void TerminalView::schedule_anim_frame(Window& window, Context<TerminalView>& cx) {
    const auto generation = anim_generation;
    auto weak = cx.weak_entity();
    window.on_next_frame([weak, generation](Window& w, App& app) {
        weak.update(app, [&](TerminalView& v, Context<TerminalView>& cx) { v.anim_frame(w, generation, cx); });
    });
    // The callback waits for a frame, so one is asked for even if nothing else needs drawing.
    window.request_animation_frame();
}

void TerminalView::anim_frame(Window& window, std::uint64_t generation, Context<TerminalView>& cx) {
    if (generation != anim_generation || !anim_last_frame) return;
    const auto now = cx->now();
    // A clock that has not advanced gives zero, which the clamp below raises to a tenth of a
    // frame, so the animation still progresses.
    const auto elapsed = now > *anim_last_frame ? std::chrono::duration<float>(now - *anim_last_frame).count() : 0.f;
    anim_last_frame = now;
    const float r = anim_pending_lines;
    // All that is left, unless the step below replaces it; a finishing frame therefore lands
    // exactly on the target.
    float amount = r;
    bool done = std::abs(r) <= kAnimEnd;
    if (!done) {
        // Time in frames of 16 ms. The cap keeps a long stall from counting as more than 8 frames.
        const float frames = std::clamp(elapsed / 0.016f, 0.1f, 8.f);
        // Each nominal frame covers 40% of the rest, whatever the real frame rate: of 3 pending
        // lines, 16 ms takes 1.2 and leaves 1.8, while 32 ms takes 1.92.
        const float step = r * (1.f - std::pow(0.6f, frames));
        if (std::abs(r - step) <= kAnimEnd)
            done = true;
        else
            amount = step;
    }
    const bool moved = smooth_scroll(amount, cx);
    // A step that could not move has met an end of the history. Stopping there throws away the
    // lines still pending, so they do not act later.
    if (done || !moved) {
        stop_animation();
        return;
    }
    anim_pending_lines = r - amount;
    schedule_anim_frame(window, cx);
}

// Offers the scroll to its takers in order: the font zoom, the program in the pane, then the
// pane's own history. Each leaves its unused fraction in a field of its own. The event is stopped
// whichever applies.
void TerminalView::on_scroll(const ScrollWheelEvent& event, Window& window, Context<TerminalView>& cx) {
    const auto* config = input_config(cx.app());
    const auto now = cx->now();
    const bool pixels = event.delta.unit == ScrollDelta::Unit::Pixels;
    // Pixels are turned into lines by the cell height, so 30 pixels over 20-pixel cells make 1.5
    // lines.
    const float lines = pixels ? float(event.delta.delta.y) / cell_height : float(event.delta.delta.y);
    // A program that reports the mouse gets one wheel report a notch, as
    // from xterm and VTE (a line's worth of pixels from a touchpad), and
    // scrolls by its own step.
    const float notches = pixels ? lines : lines / std::max(event.delta.lines_per_notch, 1.f);
    const auto& mods = event.modifiers;
    // Zoom asks for exactly one modifier, so Ctrl+Shift with the wheel does not zoom where Ctrl
    // alone would.
    const int held = int(mods.control) + int(mods.alt) + int(mods.shift) + int(mods.platform) + int(mods.function);
    const auto zoom_mod = config ? config->mouse_zoom_modifier : lorv_core::config::MouseZoomModifier::Platform;
    using ZM = lorv_core::config::MouseZoomModifier;
    const bool zoom = held == 1 && ((zoom_mod == ZM::Platform && mods.platform) || (zoom_mod == ZM::Ctrl && mods.control) ||
                                    (zoom_mod == ZM::Alt && mods.alt));
    // A gesture starts with the Started phase and lasts while its events come within
    // kGestureWindow of each other. A plain wheel never sets the deadline, so its events stay
    // outside however fast they come.
    const bool in_gesture = event.touch_phase == TouchPhase::Started || (gesture_deadline && now < *gesture_deadline);
    cx.stop_propagation();
    if (zoom) {
        stop_animation();
        int steps = 0;
        // A wheel event changes the font size by one step, whatever its distance.
        if (!in_gesture) {
            gesture_deadline.reset();
            zoom_remainder = 0;
            steps = lines > 0 ? 1 : lines < 0 ? -1
                                              : 0;
        } else {
            gesture_deadline = now + kGestureWindow;
            const float total = zoom_remainder + lines;
            // A gesture needs three lines of travel for a step: a total of 7 gives 2 steps and
            // carries 1 over to the next event.
            steps = int(std::trunc(total / 3.f));
            zoom_remainder = total - 3.f * float(steps);
        }
        for (int i = 0; i < std::abs(steps); ++i) {
            if (steps > 0)
                window.dispatch_action(actions::IncreaseFontSize{});
            else
                window.dispatch_action(actions::DecreaseFontSize{});
        }
        return;
    }
    const float multiplier = config ? config->mouse_scroll_multiplier : 1.f;
    const float delta = multiplier * lines;
    if (in_gesture)
        gesture_deadline = now + kGestureWindow;
    else
        gesture_deadline.reset();
    const auto mode = emulator_mode();
    const bool reporting = (mode & lorv_vt::MOUSE_MODE) != 0;
    const bool alt_scroll = (mode & lorv_vt::ALT_SCREEN) && (mode & lorv_vt::ALTERNATE_SCROLL);
    // Shift keeps the scroll from the program and gives it to the history below, even on the
    // alternate screen.
    if (!mods.shift && (reporting || alt_scroll)) {
        stop_animation();
        // A program may ask for reports that the pane does not allow. Then the scroll becomes
        // arrow keys if alternate scroll is on, or else moves the history by whole lines.
        const bool reports = reporting && mouse_reporting_allowed;
        const float total = wheel_remainder + (reports ? multiplier * notches : delta);
        const int steps = int(std::trunc(total));
        // Small touchpad movements add up across events: 0.6 sends nothing, and another 0.6 makes
        // 1.2, which sends one step and keeps 0.2.
        wheel_remainder = total - float(steps);
        if (steps == 0 || link_gate_closed()) return;
        if (reports) {
            // The wheel event's own position is not used; before the pointer has been over a cell,
            // the report names the top left one.
            const auto cell = last_pointer_cell.value_or(std::pair<std::uint32_t, std::uint32_t>{0, 0});
            for (int i = 0; i < std::abs(steps); ++i)
                write_mouse(steps > 0 ? kWheelUp : kWheelDown, mods, cell.first, cell.second, true);
        } else if (alt_scroll) {
            const bool app = (mode & lorv_vt::APP_CURSOR) != 0;
            std::string arrows;
            // One arrow key a line, in the form the cursor key mode asks for: two lines up are ESC
            // O A twice in application mode, ESC [ A twice otherwise.
            for (int i = 0; i < std::abs(steps); ++i) arrows += std::string{'\x1b', app ? 'O' : '[', steps > 0 ? 'A' : 'B'};
            if (!zmodem_takes_input(arrows)) send_input(arrows);
        } else {
            scroll_fraction = 0;
            terminal.term->lock()->scroll_display(steps);
            cx.notify();
        }
        return;
    }
    const bool smooth = config ? config->smooth_scroll : true;
    // A touchpad already sends small, closely spaced movements, so they are applied directly;
    // easing them would make the text trail the fingers.
    if (in_gesture) {
        stop_animation();
        smooth_scroll(delta, cx);
    } else if (smooth && (std::abs(delta) >= 1.f || anim_last_frame)) {
        if (anim_last_frame) {
            // The running chain picks the extra lines up at its next frame. Scheduling here too
            // would start a second chain with the same generation, and both would scroll.
            anim_pending_lines += delta;
        } else {
            anim_last_frame = now;
            anim_pending_lines = delta;
            // Raised before the frame is scheduled, because schedule_anim_frame copies it.
            ++anim_generation;
            schedule_anim_frame(window, cx);
            cx.notify();
        }
    } else {
        stop_animation();
        smooth_scroll(delta, cx);
    }
}

// --- the element -------------------------------------------------------------------

void TerminalView::read_link_on_loop(Context<TerminalView>& cx) {
    // The loop's read and this pump run in one turn: the events it queues
    // post no pump of their own, and the strip they damage is drawn before
    // the turn ends.
    lorv_app::terminal::link::ReadSeat::LoopHooks hooks;
    hooks.dispatcher = &cx.app().dispatcher();
    // Raised before the read, so that events arriving during it find a pump already promised.
    hooks.before = [posted = pump_posted_] { posted->store(true); };
    // Holds the app and the view weakly, since either may be gone when the read ends.
    hooks.after = [posted = pump_posted_, weak = cx.weak_entity(), token = cx.app().token()] {
        auto t = token.lock();
        if (!t || !weak.update(**t, [](TerminalView& v, Context<TerminalView>& cx) {
                v.loop_pump_ = true;
                v.pump_when_due(cx);
                v.loop_pump_ = false;
            })) {
            // No pump ran for this read, so the promise is taken back here.
            posted->store(false);
            return;
        }
        // The update above ended with its frame drawn and put: what the
        // output tells the pane is read now, off the echo's path.
        weak.update(**t, [](TerminalView& v, Context<TerminalView>& cx) {
            if (v.output_to_note_) v.note_output(cx);
        });
    };
    terminal.read_on_loop(std::move(hooks));
}

AnyElement TerminalView::render(Window& window, Context<TerminalView>& cx) {
    // Drawn: whatever the reader held back while the pane was off screen is
    // parsed now rather than after the frame's hand-over of the shown tab.
    if (displayed->load(std::memory_order_relaxed)) terminal.set_on_screen(true);
    // The focus handlers need a window, so they are set up at the first render, and once only:
    // another round would run each of them twice for every change.
    if (!focus_wired_) {
        focus_wired_ = true;
        auto weak = cx.weak_entity();
        subscriptions_.push_back(window.on_focus_in(focus_handle, [weak](Window&, App& app) {
            weak.update(app, [](TerminalView& v, Context<TerminalView>& cx) {
                v.focused_ = true;
                v.read_link_on_loop(cx);
                v.cursor_blink_visible = true;
                v.start_blink(cx.app());
                // The agent's result counts as seen, unless asked to stay unread once.
                if (v.keep_unread_on_focus) {
                    // The request holds for one focus; the next one marks the result as seen.
                    v.keep_unread_on_focus = false;
                } else {
                    v.agent_result_unread = false;
                    v.note_agent_result_unread(cx.app());
                }
                v.report_focus_change(true);
                cx.notify();
            });
        }));
        subscriptions_.push_back(window.on_focus_out(focus_handle, [weak](Window&, App& app) {
            weak.update(app, [](TerminalView& v, Context<TerminalView>& cx) {
                v.focused_ = false;
                // The loop serves the reading of the focused pane; without focus its link goes
                // back to a thread.
                v.terminal.read_on_thread();
                v.report_focus_change(false);
                cx.notify();
            });
        }));
    }
    window.handle_input(focus_handle, input_);
    window_id = window.id();
    // A pane focused before its first frame heard no focus event.
    if (!blink_running_ && focus_handle.is_focused(window)) {
        // A blink that is not running shows that the focus handler has not done its work, so the
        // part needed for reading and drawing is done here.
        focused_ = true;
        read_link_on_loop(cx);
        start_blink(cx.app());
    }
    {
        // Drawing does not wait for whoever holds the terminal. If the lock is taken, the mode,
        // selection and caret of an earlier render stay in use.
        auto term = terminal.term->try_lock();
        if (term) {
            alt_screen = (term->mode() & lorv_vt::ALT_SCREEN) != 0;
            has_selection = selects_text(*term);
            // The input method shows its composition over the cursor cell.
            const auto cursor = term->cursor();
            input_->caret = Bounds{{origin.x + float(cursor.col) * cell_width,
                                    origin.y + float(cursor.line + term->display_offset()) * cell_height},
                                   {cell_width, cell_height}};
            input_->cell_width = cell_width;
        }
    }
    sync_typeahead_owner();
    sync_scroll_handle();
    release_hold();
    typeahead.clear();
    auto root = div().id("terminal-pane").size_full().track_focus(focus_handle).key_context("Terminal");
    root.on_key_down(cx.listener<KeyDownEvent, Window>([](TerminalView& v, const KeyDownEvent& e, Window& w, Context<TerminalView>& cx) {
        v.on_key_down(e, w, cx);
    }));
    root.on_modifiers_changed(cx.listener<ModifiersChangedEvent, Window>(
        [](TerminalView& v, const ModifiersChangedEvent& e, Window&, Context<TerminalView>&) {
            v.link_modifier_changed(link_modifier(e.modifiers));
        }));
    root.on_scroll_wheel(cx.listener<ScrollWheelEvent, Window>([](TerminalView& v, const ScrollWheelEvent& e, Window& w, Context<TerminalView>& cx) {
        v.on_scroll(e, w, cx);
    }));
    root.on_drop<ExternalPaths>(cx.listener<ExternalPaths, Window>([](TerminalView& v, const ExternalPaths& p, Window& w, Context<TerminalView>& cx) {
        v.on_drop(p.paths, w, cx);
    }));
    root.drag_over<ExternalPaths>([tint = drag_tint(cx.app())](Style& style) { style.background = Fill(tint); });
    listen_for_actions(root, cx);
    if (window.accessibility_active()) root.accessible(pane_accessible(*this));
    root.child(lorv_app::terminal::grid::TerminalElement(cx.entity()));
    // Key bindings can tell a full-screen program from the shell.
    if (alt_screen) root.key_context("Terminal alt_screen");
    // Later children lie over the grid, and the pane is the frame their absolute positions refer
    // to.
    root.position_relative().child(render_scrollbar());
    if (search.is_open()) root.child(render_find_bar(window, cx));
    // An open offer hides an ordinary notice, as both use the same place and the offer is waiting
    // for a key.
    if (auto host = password_offer())
        root.child(div().position_absolute().bottom(px(12)).left(px(12)).right(px(12)).flex().justify_center().child(
            notice_pill(lorv_app::i18n::t_fmt(msg::PasswordTriggerOffer, {{"host", *host}}), cx.app())));
    else if (notice_text)
        root.child(div().position_absolute().bottom(px(12)).left(px(12)).right(px(12)).flex().justify_center().child(
            notice_pill(*notice_text, cx.app())));
    // A pane that cannot take input says why, over the top of its grid.
    if (auto why = link_notice(cx.app())) {
        // Stays empty when there is neither held input to discard nor a gap to dismiss. Held input
        // comes first; the gap can be dismissed once the link is neither lost nor down and the
        // pane is not gone.
        std::function<void(App&)> discard;
        std::string_view button = lorv_app::i18n::t(msg::Discard);
        if (!held_input.empty() || held_input.overflowed())
            discard = [weak = cx.weak_entity()](App& a) { weak.update(a, [](TerminalView& v, Context<TerminalView>& c) { v.discard_held_input(c); }); };
        else if (!link_lost() && !remote_link_down && !gone) {
            discard = [weak = cx.weak_entity()](App& a) { weak.update(a, [](TerminalView& v, Context<TerminalView>& c) { v.dismiss_input_gap(c); }); };
            button = lorv_app::i18n::t(msg::DismissInputGap);
        }
        root.child(div().position_absolute().top(px(12)).left(px(12)).right(px(12)).flex().justify_center().child(
            link_notice_pill(std::move(*why), cx.app(), std::move(discard), std::string(button))));
    }
    auto weak = cx.weak_entity();
    auto menu = lorv::kit::ContextMenu("terminal-pane-menu").size_full().child(AnyElement(std::move(root)));
    // The facts are read when the menu is built, not at render, so the entries match the pane at
    // that moment. If the view has gone, the menu comes back as it was given.
    menu.menu([weak](lorv::kit::PopupMenu m, Window&, App& app) {
        auto strong = weak.upgrade();
        const TerminalView* v = strong ? strong->read(app) : nullptr;
        if (!v) return m;
        return build_pane_menu(std::move(m), v->menu_facts());
    });
    return AnyElement(std::move(menu));
}

// --- input method ------------------------------------------------------------

std::optional<lorv::ui::Utf16Range> TerminalInput::selected_text_range() { return lorv::ui::Utf16Range{0, 0}; }
// Counted in UTF-16 units, as the input method does: an emoji of four UTF-8 bytes makes the range
// 0 to 2.
std::optional<lorv::ui::Utf16Range> TerminalInput::marked_text_range() {
    if (marked.empty()) return std::nullopt;
    return lorv::ui::Utf16Range{0, lorv::kit::utf16_offset(marked, marked.size())};
}
// The terminal shows the input method none of its text.
std::optional<std::string> TerminalInput::text_for_range(lorv::ui::Utf16Range) { return std::nullopt; }
void TerminalInput::replace_text_in_range(std::optional<lorv::ui::Utf16Range>, const std::string& text) {
    // The composition is over once text is committed, so it is cleared before the callback runs.
    // The range is ignored, as there is no text here to replace.
    marked.clear();
    if (commit) commit(text);
}
void TerminalInput::replace_and_mark_text_in_range(std::optional<lorv::ui::Utf16Range>, const std::string& text,
                                                   std::optional<lorv::ui::Utf16Range>) {
    // Each call carries the whole composition, so it replaces the previous one. Nothing is
    // committed yet.
    marked = text;
    if (mark) mark(text);
}
void TerminalInput::unmark_text() {
    // Drops the composition without committing it; the empty text tells the view to stop showing
    // it.
    marked.clear();
    if (mark) mark({});
}
// Places the input method's window by the caret that render last stored, moved one cell right for
// each unit of the range's start: start 2 with 9-pixel cells is 18 pixels. Before there is a caret
// it has no answer.
std::optional<lorv::ui::Bounds> TerminalInput::bounds_for_range(lorv::ui::Utf16Range range) {
    if (!caret) return std::nullopt;
    auto b = *caret;
    b.origin.x += cell_width * float(range.start);
    return b;
}

}  // namespace lorv_app::terminal::view
