#include "lorv_app/terminal/view/view.hpp"

#include <cmath>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/terminal/view/msg_ids.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_app/terminal/view/pane_status.hpp"
#include "lorv_app/terminal/view/view_links.hpp"
#include "lorv_core/layout/tab_view.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_vt/modes.hpp"
#include "lorv_vt/processor.hpp"
#include "lorv_vt/utf8.hpp"

namespace lorv_app::terminal::view {

namespace protocol = lorv_core::wire::protocol;
using namespace std::chrono_literals;
using lorv::ui::AnyElement;
using lorv::ui::ClipboardItem;

namespace {

constexpr auto kSearchDebounce = 120ms;
// How often a pane's events may run its state tick, and a hidden pane's
// events may be taken at all.
constexpr auto kStatePoll = 300ms;
namespace msg = lorv_app::i18n::msg;

const lorv_core::config::Config* config_of(App& app) {
    return app.try_global<lorv_app::config::Config>();
}

std::chrono::nanoseconds blink_interval(App& app) {
    if (const auto* c = config_of(app)) return std::chrono::duration_cast<std::chrono::nanoseconds>(c->cursor_blink_interval());
    return std::chrono::milliseconds(530);
}

std::uint16_t round_cell(float v) {
    const double r = std::round(double(v));
    return std::uint16_t(std::clamp(r, 0.0, 65535.0));
}

}  // namespace

// --- construction -------------------------------------------------------

TerminalView::TerminalView(Context<TerminalView>& cx, lorv_app::terminal::link::RemoteTerminal term, std::uint64_t id)
    : terminal(std::move(term)), pane_id(id) {
    if (const auto* c = config_of(cx.app())) mouse_reporting_allowed = c->mouse_reporting;
    paint_state.apply_config(config_of(cx.app()));
    // The reporting permission and the fonts follow the configuration
    // through the window's reapply, which compares before it writes.
    subscriptions_.push_back(cx.template observe_global<lorv_app::config::Config>([](TerminalView& v, Context<TerminalView>& cx) {
        // Blinking turned on again.
        if (v.focused_) v.start_blink(cx.app());
    }));
    identity = lorv_core::layout::tab_view::local_connection_identity();
    home_identity = identity;
    // Password triggers read the keychain off the interface thread and type
    // the secret straight onto the link.
    lorv_app::terminal::text::TriggerIo io;
    io.read_secret = lorv_app::terminal::text::keychain_secret;
    io.send = [weak = cx.weak_entity(), &app = cx.app()](std::string bytes) {
        weak.update(app, [&](TerminalView& v, Context<TerminalView>&) { v.send_input(bytes); });
    };
    io.post = [&dispatcher = cx.app().dispatcher()](std::function<void()> f) { dispatcher.post_main(std::move(f)); };
    password_triggers_ = lorv_app::terminal::text::PasswordTriggers::create(std::move(io));
    // The windows set the displayed flag as they draw; the entry goes with the view.
    if (!cx.app().template has_global<DisplayedRegistry>()) cx.app().set_global(DisplayedRegistry{});
    {
        auto table = cx.app().template try_global<DisplayedRegistry>()->table;
        {
            std::lock_guard lock(table->mu);
            table->flags[cx.entity_id()] = displayed;
            ++table->generation;
        }
        cx.app().on_release(cx.entity_id(), [table, id = cx.entity_id()](App&) {
                    std::lock_guard lock(table->mu);
                    table->flags.erase(id);
                    ++table->generation;
                })
            .detach();
    }
    auto weak = cx.weak_entity();
    wake_pump(terminal.events.queue(), weak, cx.app(), pump_posted_, answer_posted_);
    input_->commit = [weak, &app = cx.app()](const std::string& text) {
        weak.update(app, [&](TerminalView& v, Context<TerminalView>& cx) {
            const bool was_marked = !v.marked_text.empty();
            v.marked_text.clear();
            v.send_to_pty(text, cx);
            if (was_marked) cx.notify();
        });
    };
    input_->mark = [weak, &app = cx.app()](const std::string& text) {
        weak.update(app, [&](TerminalView& v, Context<TerminalView>& cx) {
            v.marked_text = text;
            cx.notify();
        });
    };
}

lorv::ui::Entity<TerminalView> TerminalView::with_terminal(App& app, lorv_app::terminal::link::RemoteTerminal terminal,
                                                           std::uint64_t pane_id) {
    auto view = app.new_entity<TerminalView>([&](Context<TerminalView>& cx) {
        return TerminalView(cx, std::move(terminal), pane_id);
    });
    // The cursor blink: reads its interval afresh every cycle.
    auto weak = view.downgrade();
    auto cycle = std::make_shared<std::function<void(App&)>>();
    // The view holds the cycle; each timer holds it only weakly.
    std::weak_ptr<std::function<void(App&)>> weak_cycle = cycle;
    *cycle = [weak, weak_cycle](App& app) {
        bool stopped = false;
        bool alive = weak.update(app, [&](TerminalView& v, Context<TerminalView>& cx) {
            // Unfocused or off screen the cursor does not blink: the timer
            // stops until the pane has the focus on screen again.
            const auto* c = config_of(cx.app());
            if (!v.focused_ || !v.displayed->load() || (c && !c->cursor_blink)) {
                stopped = true;
                v.blink_running_ = false;
                if (!v.cursor_blink_visible) {
                    v.cursor_blink_visible = true;
                    cx.notify();
                }
                return;
            }
            const bool before = v.cursor_blink_visible;
            if (v.cursor_blink_hold) {
                v.cursor_blink_hold = false;
                v.cursor_blink_visible = true;
            } else if (!c || c->cursor_blink) {
                v.cursor_blink_visible = !v.cursor_blink_visible;
            } else {
                v.cursor_blink_visible = true;
            }
            if (before != v.cursor_blink_visible) cx.notify();
        });
        auto again = weak_cycle.lock();
        if (!alive || !again || stopped) return;
        auto next = app.spawn_after(blink_interval(app), [weak_cycle](App& a) {
            if (auto c = weak_cycle.lock()) (*c)(a);
        });
        weak.update(app, [&](TerminalView& v, Context<TerminalView>&) { v.blink_ = std::move(next); });
    };
    view.update(app, [&](TerminalView& v, Context<TerminalView>& cx) {
        v.attach_links(cx);
        v.blink_cycle_ = cycle;
    });
    return view;
}

void TerminalView::start_blink(App& app) {
    if (blink_running_ || !blink_cycle_) return;
    blink_running_ = true;
    std::weak_ptr<std::function<void(App&)>> weak_cycle = blink_cycle_;
    blink_ = app.spawn_after(blink_interval(app), [weak_cycle](App& a) {
        if (auto c = weak_cycle.lock()) (*c)(a);
    });
}

void TerminalView::request_state_tick(Context<TerminalView>& cx) {
    if (state_tick_due_) return;
    const auto now = cx.app().now();
    if (!last_state_tick_ || now - *last_state_tick_ >= kStatePoll) {
        last_state_tick_ = now;
        if (auto* w = cx.app().window(window_id)) poll_tick(*w, cx);
        return;
    }
    // Events in between ride on the one tick that ends the interval.
    state_tick_due_ = true;
    state_tick_ = cx.spawn_after(kStatePoll - (now - *last_state_tick_), [](TerminalView& v, Context<TerminalView>& cx) {
        v.state_tick_due_ = false;
        v.request_state_tick(cx);
    });
}

void TerminalView::came_on_screen(Context<TerminalView>& cx) {
    terminal.set_on_screen(true);
    if (focused_) start_blink(cx.app());
    if (pump_deferred_) {
        deferred_pump_.cancel();
        pump_deferred_ = false;
        pump_posted_->store(false);
        pump_events(cx);
    }
}

TerminalView::~TerminalView() {
    // A command still waiting to be recorded is recorded now.
    if (history) {
        history->flush_pending();
        history.reset();
    }
    // Detach without ending the shell: it keeps running in the server.
    if (terminal.writer) terminal.writer->send(protocol::ClientMsg{protocol::ClientMsg::Detach{}});
}

// --- events ----------------------------------------------------------------

void TerminalView::wake_pump(lorv_app::terminal::link::EventQueue& queue, lorv::ui::WeakEntity<TerminalView> weak, App& app,
                             std::shared_ptr<std::atomic<bool>> posted, std::shared_ptr<std::atomic<bool>> answer_posted) {
    // Every event the reader, the decoder or the link writer queues posts
    // one pump to the interface thread, so output on a still screen is taken
    // at once. Events queued before that pump has run ride on it: heavy
    // output costs one pump per turn of the interface loop, not one per read.
    auto* dispatcher = &app.dispatcher();
    auto pump = [posted, weak, token = app.token()] {
        auto t = token.lock();
        if (!t || !weak.update(**t, [](TerminalView& v, Context<TerminalView>& cx) { v.pump_when_due(cx); }))
            posted->store(false);
    };
    // A hidden pane's pump may be waiting out its poll interval: a program
    // that asked for an answer (DA1, a cursor report) is not made to wait
    // with it.
    auto answer = [answer_posted, weak, token = app.token()] {
        answer_posted->store(false);
        auto t = token.lock();
        if (!t) return;
        (void)weak.update(**t, [](TerminalView& v, Context<TerminalView>& cx) {
            if (!v.pump_deferred_) return;
            v.deferred_pump_.cancel();
            v.pump_deferred_ = false;
            v.pump_when_due(cx);
        });
    };
    queue.set_waker([posted, answer_posted, dispatcher, pump, answer, waiting = &queue] {
        if (!posted->exchange(true))
            dispatcher->post_main(pump);
        else if (waiting->answer_waiting() && !answer_posted->exchange(true))
            dispatcher->post_main(answer);
    });
    // What was queued before the waker was set.
    posted->store(true);
    dispatcher->post_main(pump);
}

void TerminalView::pump_when_due(Context<TerminalView>& cx) {
    if (pump_deferred_) return;
    if (!displayed->load()) {
        // A hidden pane's reader may hold plain text back from the
        // emulator until it is shown; what it parses, the interface thread
        // looks at at most once a poll interval, so panes pouring output
        // off screen cannot crowd out the one shown.
        terminal.set_on_screen(false);
        const auto now = cx.app().now();
        if (last_hidden_pump_ && now - *last_hidden_pump_ < kStatePoll && !terminal.events.queue().answer_waiting()) {
            pump_deferred_ = true;
            deferred_pump_ = cx.spawn_after(kStatePoll - (now - *last_hidden_pump_), [](TerminalView& v, Context<TerminalView>& cx) {
                v.pump_deferred_ = false;
                v.pump_when_due(cx);
            });
            return;
        }
        last_hidden_pump_ = now;
    }
    // Events queued from here on post the next pump.
    pump_posted_->store(false);
    pump_events(cx);
    // What the reader keeps of the shell (prompt, command, directory, agent)
    // changes only with its events: the state tick follows them.
    request_state_tick(cx);
}

void TerminalView::pump_events(Context<TerminalView>& cx) {
    auto batch = terminal.events.drain();
    bool woke = false;
    for (auto& event : batch) {
        if (std::holds_alternative<lorv_vt::event::Wakeup>(event)) {
            // Later wake-ups of one batch add nothing to the first.
            if (woke) continue;
            woke = true;
        }
        handle_event(std::move(event), cx);
    }
    // What the batch asked is answered: later answers may go straight.
    terminal.events.queue().answers_given();
}

void TerminalView::handle_event(lorv_vt::Event event, Context<TerminalView>& cx) {
    if (terminal.state->link_lost->load()) terminal.lost_seen = true;
    sync_typeahead_owner();
    poll_remote_clipboard_write(cx);
    std::visit(
        [&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            namespace ev = lorv_vt::event;
            if constexpr (std::is_same_v<E, ev::Title>) {
                title_cwd_fallback(e.text);
                set_title_when_settled(e.text, cx);
            } else if constexpr (std::is_same_v<E, ev::ResetTitle>) {
                set_title_when_settled(default_title, cx);
            } else if constexpr (std::is_same_v<E, ev::ClipboardStore>) {
                cx.write_to_clipboard(ClipboardItem{{lorv::ui::ClipboardEntry::of_text(e.text)}});
            } else if constexpr (std::is_same_v<E, ev::ClipboardLoad>) {
                // A program never reads the user's clipboard: nothing is sent.
            } else if constexpr (std::is_same_v<E, ev::ColorRequest>) {
                send_input(e.format(query_colour(e.index, cx.app())));
            } else if constexpr (std::is_same_v<E, ev::PtyWrite>) {
                send_input(e.text);
            } else if constexpr (std::is_same_v<E, ev::TextAreaSizeRequest>) {
                send_input(e.format(lorv_vt::WindowSize{std::uint16_t(terminal.last_rows & 0xffff),
                                                        std::uint16_t(terminal.last_cols & 0xffff),
                                                        round_cell(cell_width), round_cell(cell_height)}));
            } else if constexpr (std::is_same_v<E, ev::Bell>) {
                const auto* c = config_of(cx.app());
                const auto mode = c ? c->bell : lorv_core::config::BellMode::Visual;
                using BM = lorv_core::config::BellMode;
                if (mode == BM::Audible || mode == BM::Both) cx.app().platform().beep();
                if (mode == BM::Visual || mode == BM::Both) flash_bell(cx);
            } else if constexpr (std::is_same_v<E, ev::Exit> || std::is_same_v<E, ev::ChildExit>) {
                end_of_session(cx);
            } else if constexpr (std::is_same_v<E, ev::Wakeup>) {
                wake_up(cx);
            }
        },
        event);
}

void TerminalView::show_output(Context<TerminalView>& cx) {
    // Output on a still pane is drawn at once; while it keeps coming (a large
    // file printed), one frame per pacer interval shows all that came since.
    const auto now = cx.app().now();
    const auto wait = output_pacer_.wait(now);
    if (wait == lorv::ui::Duration::zero()) {
        output_pacer_.started(now);
        redraw_output(cx);
        return;
    }
    output_frame_due_ = true;
    output_since_asked_ = false;
    // Output that stops (the end of a file, the prompt after it) is drawn a
    // pause after it stops: the frame is looked at then, and waits out the
    // interval only if more came meanwhile.
    using lorv::ui::FramePacer;
    output_frame_ = cx.spawn_after(std::min(wait, FramePacer::kPause), [](TerminalView& v, Context<TerminalView>& cx) {
        const auto now = cx.app().now();
        const auto left = v.output_pacer_.wait(now);
        if (left != lorv::ui::Duration::zero() && (v.output_since_asked_ || !v.output_pacer_.may_start_early(now))) {
            v.output_frame_ = cx.spawn_after(left, [](TerminalView& v, Context<TerminalView>& cx) { v.draw_paced_output(cx); });
            return;
        }
        v.draw_paced_output(cx);
    });
}

void TerminalView::draw_paced_output(Context<TerminalView>& cx) {
    output_frame_due_ = false;
    // This frame shows whatever came while it waited.
    (void)terminal.term->lock()->take_damage();
    output_pacer_.started(cx.app().now());
    redraw_output(cx);
}

bool selects_text(const lorv_vt::Terminal& term) { return term.selection && term.selection->to_range(term).has_value(); }

void TerminalView::redraw_output(Context<TerminalView>& cx) {
    bool cells_only = !search.is_open();
    if (cells_only) {
        const auto drawn = scroll_handle->metrics();
        auto term = terminal.term->lock();
        cells_only = term->history_size() == drawn.history && term->display_offset() == drawn.display_offset &&
                     int(term->screen_lines()) == drawn.screen_lines &&
                     ((term->mode() & lorv_vt::ALT_SCREEN) != 0) == alt_screen &&
                     selects_text(*term) == has_selection;
    }
    if (cells_only)
        cx.repaint();
    else
        cx.notify();
}

void TerminalView::wake_up(Context<TerminalView>& cx) {
    // On the loop's read (a key's echo, a prompt) the strip is drawn and
    // handed to the X server first; the bookkeeping reads the same screen
    // straight after, in the same turn of the loop.
    if (loop_pump_)
        output_to_note_ = true;
    else
        note_output(cx);
    if (search.is_open()) {
        bool debounce = false;
        {
            auto term = terminal.term->lock();
            debounce = search.note_output(*term);
        }
        if (debounce) schedule_search_refresh(cx);
    }
    // A frame already on its way shows this output too; output that changed
    // nothing on screen draws no frame.
    if (output_frame_due_) {
        output_since_asked_ = true;
        return;
    }
    if (displayed->load() && !terminal.term->lock()->take_damage().empty()) show_output(cx);
}

void TerminalView::note_output(Context<TerminalView>& cx) {
    output_to_note_ = false;
    // Output since the last wake-up goes to the password triggers.
    std::vector<std::uint8_t> recent;
    terminal.state->recent_output.with([&](std::vector<std::uint8_t>& r) { recent.swap(r); });
    // With no trigger configured nothing can fire, and the output is not
    // scanned: on a file printed the scan of every byte was a sixth of the
    // interface thread's time.
    const auto* c = config_of(cx.app());
    if (password_triggers_ && c && !c->password_triggers.empty()) {
        const auto hop = terminal.remote_context();
        const bool offered = password_triggers_->offer().has_value();
        password_triggers_->note_terminal(terminal.echo_seen(),
                                          hop ? std::optional<std::string>(hop->target) : std::nullopt);
        // Also without output: the program that printed a prompt may only
        // now have begun to read.
        // The newest output, as much as the reader promises to keep.
        const std::size_t from = recent.size() - std::min(recent.size(), lorv_app::terminal::link::PaneState::kRecentOutput);
        password_triggers_->on_output(std::string_view(reinterpret_cast<const char*>(recent.data()) + from, recent.size() - from),
                                      c->password_triggers, lorv_app::terminal::text::TriggerClock::now());
        if (password_triggers_->offer().has_value() != offered) cx.notify();
    }
    poll_zmodem(cx);
    track_ssh_hop(cx);
    track_running_command(cx);
    read_prompt(cx);
}

void TerminalView::schedule_search_refresh(Context<TerminalView>& cx) {
    auto d = std::make_shared<lorv_app::terminal::text::FindBar::Debounce>(search.debounce_begin());
    cx.spawn_repeating(kSearchDebounce, [d](TerminalView& v, Context<TerminalView>& cx) {
          if (!v.search.debounce_due(*d)) return true;
          if (v.search.is_open()) {
              auto term = v.terminal.term->lock();
              v.search.refresh_after_output(*term);
          }
          cx.notify();
          return false;
      }).detach();
}

lorv_vt::Rgb TerminalView::query_colour(std::uint16_t index, App& app) const {
    using lorv::kit::Slot;
    const auto from_theme = [&](Slot slot) {
        const auto c = lorv::kit::Theme::of(app).color(slot).to_rgba();
        return lorv_vt::Rgb{c.r, c.g, c.b};
    };
    switch (index) {
        case 256: return from_theme(Slot::Foreground);
        case 257: return from_theme(Slot::Background);
        case 258: return from_theme(Slot::Caret);
        default: return terminal.palette[index <= 255 ? index : 255];
    }
}

void TerminalView::end_of_session(Context<TerminalView>& cx) {
    terminal.lost_seen = true;
    pending_title.reset();
    const bool exited = terminal.state->exited.load();
    // A lost link keeps the pane: it is shown disconnected and never closed.
    // Another client may have taken the pane over, so the window looks for
    // it again only once the server process it was linked to is gone.
    title = lorv_app::i18n::t_fmt(exited || gone ? msg::PaneProcessExited : msg::PaneDisconnected, {{"title", default_title}});
    // A failure stays on screen (an ssh that could not connect says why);
    // a clean exit closes the pane at once.
    if (const std::int32_t status = terminal.state->exit_status.load(); exited && status != 0 && !held_after_failure) {
        held_after_failure = true;
        write_exit_line(status);
    } else if (exited && !held_after_failure) {
        cx.emit(ChildExited{});
    } else if (!exited && !gone) {
        cx.emit(LinkDied{});
    }
    cx.notify();
}

void TerminalView::write_exit_line(std::int32_t status) {
    const std::string line = lorv_app::i18n::t_fmt(msg::PaneExitedWithStatus, {{"status", std::to_string(status)}});
    auto term = terminal.term->lock();
    // On a line of its own, in bold, with the program's colours reset.
    std::string bytes = "\x1b[0m";
    if (term->cursor().col != 0 || term->wrap_pending()) bytes += "\r\n";
    bytes += "\x1b[1m" + line + "\x1b[0m\r\n";
    lorv_vt::Processor parser;
    parser.advance(*term, bytes);
}

bool TerminalView::link_lost() const {
    return terminal.link_known_lost() && !terminal.state->exited.load();
}

void TerminalView::mark_gone(Context<TerminalView>& cx) {
    gone = true;
    // Nothing held for the pane is ever sent: its session has ended.
    held_input.discard();
    relinking = false;
    relink_again = false;
    terminal.lost_seen = true;
    pending_title.reset();
    title = lorv_app::i18n::t_fmt(msg::PaneProcessExited, {{"title", default_title}});
    cx.notify();
}

void TerminalView::set_remote_link_down(bool down) {
    remote_link_down = down;
    release_size_at_layout = !down;
    if (down)
        terminal.hold_size(true);
    else
        release_held_input();
}

std::optional<std::string> TerminalView::link_notice(App& app) const {
    using Gap = lorv_app::terminal::link::RemoteTerminal::InputGap;
    if (gone) return std::string(lorv_app::i18n::t(msg::PaneSessionEnded));
    const bool down = link_lost() || remote_link_down;
    if (!down && input_gap == Gap::None) return std::nullopt;
    // What happens to the keys: held for the pane's machine, or refused.
    const std::string machine = remote_target ? lorv_app::hosts::target_label(app, *remote_target) : std::string(lorv_app::i18n::t(msg::TheServer));
    if (!down) return lorv_app::i18n::t_fmt(input_gap == Gap::Lost ? msg::InputGapLost : msg::InputGapUnknown, {{"machine", machine}});
    if (held_input.overflowed()) return lorv_app::i18n::t_fmt(msg::HeldKeysRefused, {{"machine", machine}});
    if (!held_input.empty()) return lorv_app::i18n::t_plural(msg::HeldKeys, held_input.keys(), {{"machine", machine}});
    return std::string(lorv_app::i18n::t(msg::PaneLinkDown));
}

lorv_core::base::Result<void> TerminalView::adopt_relink(lorv_core::wire::transport::UnixStream socket,
                                                         lorv_app::terminal::link::Bytes leading, lorv_app::terminal::link::PaneRoute route,
                                                         protocol::WinSize size, Context<TerminalView>& cx) {
    // A clipboard write checked for the old link lands without effect.
    ++link_generation;
    clipboard_write_in_flight = false;
    auto relinked = terminal.relink(std::move(socket), std::move(leading), std::move(route), size);
    if (!relinked) return relinked;
    relinking = false;
    relink_again = false;
    relink_failures = 0;
    input_gap = terminal.input_gap;
    release_held_input();
    title = default_title;
    pending_title.reset();
    cx.notify();
    return {};
}

lorv_core::base::Result<void> TerminalView::adopt_respawn(lorv_app::terminal::link::SpawnedLink link,
                                                          lorv_app::terminal::link::PaneRoute route, protocol::WinSize size,
                                                          std::string banner, Context<TerminalView>& cx) {
    ++link_generation;
    clipboard_write_in_flight = false;
    const std::uint64_t pane = link.pane_id;
    auto moved = terminal.respawn(std::move(link), std::move(route), size, std::move(banner));
    if (!moved) return moved;
    pane_id = pane;
    gone = false;
    relinking = false;
    relink_again = false;
    relink_failures = 0;
    held_after_failure = false;
    agent_result_unread = false;
    agent_status_seen.reset();
    agent_session_key = {};
    title = default_title;
    pending_title.reset();
    cx.emit(Respawned{});
    cx.notify();
    return {};
}

std::optional<std::filesystem::path> TerminalView::respawn_cwd() const {
    if (terminal.foreground_agent())
        if (auto s = terminal.agent_session(); s && s->cwd && !s->cwd->empty()) return std::filesystem::path(*s->cwd);
    return spawnable_cwd();
}

// --- modes -------------------------------------------------------------------

std::uint32_t TerminalView::emulator_mode() { return terminal.term->lock()->mode(); }
KeyFlags TerminalView::key_flags() { return key_flags_from_mode(emulator_mode()); }
bool TerminalView::on_alt_screen() { return (emulator_mode() & lorv_vt::ALT_SCREEN) != 0; }
bool TerminalView::mouse_mode() { return mouse_reporting_allowed && (emulator_mode() & lorv_vt::MOUSE_MODE) != 0; }

}  // namespace lorv_app::terminal::view
