// Input of a window: pointer events through the listeners of the last frame
// (capture in paint order, bubble in reverse), keystrokes through the
// keymap and the focus path, actions along the focus path, focus changes,
// drags and file drops.

#include "lorv_ui/window.hpp"
#include "lorv_ui/frame_trace.hpp"

#include <algorithm>
#include <chrono>

namespace lorv::ui {

// The pieces of input handling that need the window's internals.
class WindowInput {
public:
    // Node indices from the root to `node`.
    static std::vector<std::size_t> path_to(const FrameData& f, std::size_t node) {
        std::vector<std::size_t> path;
        // An index past the end falls back to the root, so the result always holds at least node
        // 0.
        if (node >= f.dispatch.size()) node = 0;
        for (std::size_t n = node;; n = f.dispatch[n].parent) {
            path.push_back(n);
            if (n == 0 || f.dispatch[n].parent == n) break;
        }
        std::reverse(path.begin(), path.end());
        return path;
    }
    // An id with no node in the frame maps to the root. Keys pressed with nothing focused, or with
    // an undrawn focus, therefore still reach listeners on node 0.
    static std::size_t node_of(const FrameData& f, FocusId id) {
        auto it = f.focus_nodes.find(id);
        return it == f.focus_nodes.end() ? 0 : it->second;
    }
    static std::vector<KeyContext> contexts(const FrameData& f, const std::vector<std::size_t>& path) {
        std::vector<KeyContext> out;
        for (std::size_t n : path)
            if (f.dispatch[n].has_context) out.push_back(f.dispatch[n].context);
        return out;
    }

    static void dispatch_mouse(Window& w, const InputEvent& ev) {
        // The list is copied, so the loops stay valid if a listener causes a draw that replaces
        // the frame's data.
        auto listeners = w.rendered_.mouse_listeners;
        App& app = w.app_;
        // The flag is shared through App and may still be stopped from an earlier dispatch, so it
        // is reset before the first listener.
        app.propagate();
        for (auto& l : listeners) {
            l(ev, DispatchPhase::Capture, w, app);
            if (!app.propagating()) return;
        }
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
            (*it)(ev, DispatchPhase::Bubble, w, app);
            if (!app.propagating()) return;
        }
    }

    // Key listeners along the path; true when one stopped the event.
    static bool dispatch_key_listeners(Window& w, const InputEvent& ev, const std::vector<std::size_t>& path) {
        App& app = w.app_;
        std::vector<std::pair<std::size_t, KeyListener>> listeners;
        std::size_t count = 0;
        for (std::size_t n : path) count += w.rendered_.dispatch[n].key_listeners.size();
        listeners.reserve(count);
        // The path runs from the root inward, so for nodes 0, 2, 5 capture visits 0, 2, 5 and the
        // reversed walk below visits 5, 2, 0. Listeners on the same node are reversed as well.
        for (std::size_t n : path)
            for (auto& l : w.rendered_.dispatch[n].key_listeners) listeners.emplace_back(n, l);
        app.propagate();
        for (auto& [n, l] : listeners) {
            l(ev, DispatchPhase::Capture, w, app);
            if (!app.propagating()) return true;
        }
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
            it->second(ev, DispatchPhase::Bubble, w, app);
            if (!app.propagating()) return true;
        }
        return false;
    }

    // True when a listener (or the application-wide handler) took it.
    static bool dispatch_action(Window& w, const Action& action, const std::vector<std::size_t>& path) {
        App& app = w.app_;
        std::vector<ActionListener> capture, bubble;
        for (std::size_t n : path) {
            for (auto& l : w.rendered_.dispatch[n].action_listeners) {
                // A listener registered for the base type Action receives every action, whatever
                // its concrete type.
                if (l.type != action.type() && l.type != typeid(Action)) continue;
                (l.phase == DispatchPhase::Capture ? capture : bubble).push_back(l);
            }
        }
        for (auto& l : capture) {
            // Actions work the other way round from mouse and key events: each counts as taken
            // unless the listener calls propagate() to pass it on. The flag is set again before
            // each listener so that one's choice does not carry over to the next.
            app.stop_propagation();
            l.fn(action, w, app);
            if (!app.propagating()) return true;
        }
        for (auto it = bubble.rbegin(); it != bubble.rend(); ++it) {
            app.stop_propagation();
            it->fn(action, w, app);
            if (!app.propagating()) return true;
        }
        // The last listener may not have run at all, so the flag is put back to propagating before
        // the application-wide handler is asked.
        app.propagate();
        return app.dispatch_global_action(action);
    }

    static bool type_text(Window& w, const Keystroke& ks) {
        const auto& m = ks.modifiers;
        // Shift is not tested, so shifted characters are still typed. With control, alt or
        // platform held the stroke is refused even when it carries a character.
        if (!ks.key_char || ks.key_char->empty() || m.control || m.alt || m.platform) return false;
        InputHandler* h = w.input_handler();
        if (!h) return false;
        h->replace_text_in_range(std::nullopt, *ks.key_char);
        return true;
    }

    // Adds the stroke to the held ones and matches the whole sequence against the contexts around
    // the focus. It ends in one of four ways: an interceptor takes it, it is held for more keys, a
    // binding runs, or it goes on as a plain key.
    static bool key_down(Window& w, const KeyDownEvent& ev, bool intercepted = false) {
        auto path = path_to(w.rendered_, node_of(w.rendered_, w.focus_));
        auto stack = contexts(w.rendered_, path);
        w.pending_keys_.push_back(ev.keystroke);
        KeymapMatch m = w.app_.keymap().match(w.pending_keys_, stack);
        if (!intercepted) {
            // Interceptors see the keystroke before a sequence holds it.
            KeystrokeEvent ke{ev.keystroke, m.pending || m.bindings.empty() ? nullptr : m.bindings.front()->action.get()};
            w.app_.propagate();
            w.app_.keystroke_intercept(ke, w);
            if (!w.app_.propagating()) {
                // Just this stroke is withdrawn; earlier strokes of a sequence stay held and the
                // next key continues from them.
                w.pending_keys_.pop_back();
                return true;
            }
        }
        // Held even if a binding already matches in full, since a longer one may follow. The
        // timeout runs the shorter binding if no further key comes.
        if (m.pending) {
            arm_pending_timeout(w);
            return true;
        }
        if (m.bindings.empty() && w.pending_keys_.size() > 1) {
            // The sequence broke off: the earlier strokes go through as plain
            // keys, then this one is taken on its own.
            auto earlier = w.pending_keys_;
            earlier.pop_back();
            // Emptied before replaying: the recursive call below then starts with one stroke and
            // cannot enter this branch again. If A then B is a binding and A then X is typed, A
            // goes to plain_key and X is matched alone.
            w.pending_keys_.clear();
            w.pending_timeout_.cancel();
            for (const auto& k : earlier) plain_key(w, KeyDownEvent{k, false}, path);
            // The flag is true because interceptors have already seen this stroke. The call works
            // out the path afresh, as a replayed stroke may have moved the focus.
            return key_down(w, ev, true);
        }
        // Cleared before any action runs, so a key event dispatched from inside an action starts a
        // new sequence.
        w.pending_keys_.clear();
        w.pending_timeout_.cancel();
        // Bindings are tried in the keymap's order, and one whose action nobody takes gives way to
        // the next. The stroke becomes a plain key when none is taken.
        for (const KeyBinding* b : m.bindings)
            if (dispatch_action(w, *b->action, path)) return true;
        return plain_key(w, ev, path);
    }

    static bool plain_key(Window& w, const KeyDownEvent& ev, const std::vector<std::size_t>& path) {
        // Key listeners come before text entry, so an element can keep a character out of the text
        // handler by stopping the event.
        if (dispatch_key_listeners(w, InputEvent(ev), path)) return true;
        return type_text(w, ev.keystroke);
    }

    static void arm_pending_timeout(Window& w) {
        // The id is captured instead of the window, which may be closed before the second is over.
        WindowId id = w.id_;
        w.pending_timeout_ = w.app_.spawn_after(std::chrono::seconds(1), [id](App& app) {
            Window* win = app.window(id);
            if (!win) return;
            // Taken out of the window first, so keys handled while these are being resolved do not
            // join the old sequence.
            auto strokes = std::move(win->pending_keys_);
            win->pending_keys_.clear();
            auto path = path_to(win->rendered_, node_of(win->rendered_, win->focus_));
            // Here m.pending is ignored, because waiting is over: with bindings for both A and A
            // then B, a lone A now runs its own. The contexts are those of the focus at this
            // moment, which may have changed since the keys were typed.
            auto m = app.keymap().match(strokes, contexts(win->rendered_, path));
            for (const KeyBinding* b : m.bindings)
                if (dispatch_action(*win, *b->action, path)) return;
            for (const auto& k : strokes) plain_key(*win, KeyDownEvent{k, false}, path);
        });
    }

    // Besides comparing, this updates the frame's hovered list. A change of order alone also
    // counts as a change.
    static bool hover_changed(Window& w) {
        auto before = w.rendered_.hovered;
        w.run_hover_test(w.rendered_);
        return before != w.rendered_.hovered;
    }
};

bool Window::dispatch_event(const InputEvent& event) {
    App& app = app_;
    bool handled = false;
    // Runs before the listeners in each branch that uses it, so they see the new position,
    // modifiers and hovered list.
    auto pointer = [&](Point p, Modifiers m) {
        mouse_position_ = p;
        modifiers_ = m;
        hovered_ = true;
        if (WindowInput::hover_changed(*this)) refresh();
    };
    if (const auto* e = std::get_if<MouseMoveEvent>(&event)) {
        show_pointer();
        pointer(e->position, e->modifiers);
        // During a drag every move asks for a frame, even if the hovered list stayed the same.
        if (app.has_active_drag()) refresh();
        WindowInput::dispatch_mouse(*this, event);
        handled = true;
    } else if (const auto* e = std::get_if<MouseDownEvent>(&event)) {
        pointer(e->position, e->modifiers);
        WindowInput::dispatch_mouse(*this, event);
        handled = true;
    } else if (const auto* e = std::get_if<MouseUpEvent>(&event)) {
        pointer(e->position, e->modifiers);
        WindowInput::dispatch_mouse(*this, event);
        // The drag is dropped after the listeners have run, so a mouse-up listener can still read
        // what was being dragged.
        if (app.has_active_drag()) app.set_active_drag(std::nullopt);
        handled = true;
    } else if (const auto* e = std::get_if<ScrollWheelEvent>(&event)) {
        pointer(e->position, e->modifiers);
        WindowInput::dispatch_mouse(*this, event);
        handled = true;
    } else if (const auto* e = std::get_if<MouseExitEvent>(&event)) {
        mouse_position_ = e->position;
        hovered_ = false;
        if (WindowInput::hover_changed(*this)) refresh();
        WindowInput::dispatch_mouse(*this, event);
        handled = true;
    } else if (const auto* e = std::get_if<FileDropEvent>(&event)) {
        switch (e->phase) {
            case FileDropEvent::Phase::Entered: {
                // Files from outside become an ordinary active drag carrying ExternalPaths. The
                // later phases are replayed as mouse moves and a mouse-up, so drop targets need no
                // separate path for files.
                ActiveDrag drag;
                drag.type = typeid(ExternalPaths);
                drag.value = std::make_shared<const ExternalPaths>(ExternalPaths{e->paths});
                drag.window = id_;
                app.set_active_drag(std::move(drag));
                [[fallthrough]];
            }
            case FileDropEvent::Phase::Pending:
                return dispatch_event(MouseMoveEvent{e->position, MouseButton::Left, modifiers_});
            case FileDropEvent::Phase::Submit:
                // The mouse-up branch delivers the drop to the listeners and then clears the drag.
                return dispatch_event(MouseUpEvent{MouseButton::Left, e->position, modifiers_, 1});
            case FileDropEvent::Phase::Exited:
                app.set_active_drag(std::nullopt);
                // The drag is cleared without a mouse-up, so listeners do not take leaving the
                // window for a drop.
                return true;
        }
    } else if (const auto* e = std::get_if<KeyDownEvent>(&event)) {
        frame_trace::mark("key");
        // The focus moved since the last frame (Escape gave the keyboard
        // back to a pane, say): that frame's listeners and text handler are
        // the old focus's, so the keys typed straight after would go half
        // there. The new focus is drawn first.
        if (focus_ != painted_focus_ && !drawing_) draw();
        modifiers_ = e->keystroke.modifiers;
        handled = WindowInput::key_down(*this, *e);
        frame_trace::mark("key-handled");
    } else if (const auto* e = std::get_if<KeyUpEvent>(&event)) {
        // Likewise for a release: a focus not drawn yet (a menu the key
        // just opened) has no path, and the release would reach nobody.
        if (focus_ != painted_focus_ && !drawing_) draw();
        modifiers_ = e->keystroke.modifiers;
        auto path = WindowInput::path_to(rendered_, WindowInput::node_of(rendered_, focus_));
        handled = WindowInput::dispatch_key_listeners(*this, event, path);
    } else if (const auto* e = std::get_if<ModifiersChangedEvent>(&event)) {
        if (focus_ != painted_focus_ && !drawing_) draw();
        modifiers_ = e->modifiers;
        auto path = WindowInput::path_to(rendered_, WindowInput::node_of(rendered_, focus_));
        handled = WindowInput::dispatch_key_listeners(*this, event, path);
        // Mouse listeners are told too, even if a key listener stopped the event, since
        // dispatch_mouse resets propagation. The result returned is still that of the key
        // listeners.
        WindowInput::dispatch_mouse(*this, event);
    }
    return handled;
}

bool Window::dispatch_action(const Action& action, const FocusHandle* target) {
    // Without a target the current focus is used. A target not drawn in the last frame resolves to
    // the root, leaving the root's listeners and the application-wide handler.
    FocusId id = target ? target->id() : focus_;
    auto path = WindowInput::path_to(rendered_, WindowInput::node_of(rendered_, id));
    return WindowInput::dispatch_action(*this, action, path);
}

std::vector<KeyContext> Window::context_stack(const FocusHandle* target) const {
    FocusId id = target ? target->id() : focus_;
    auto path = WindowInput::path_to(rendered_, WindowInput::node_of(rendered_, id));
    return WindowInput::contexts(rendered_, path);
}

std::vector<const KeyBinding*> Window::bindings_for_action(std::string_view name, const FocusHandle* target) const {
    return app_.keymap().bindings_for_action(name, context_stack(target));
}

std::optional<std::string> Window::keystroke_text_for(std::string_view name, const FocusHandle* target) const {
    auto b = bindings_for_action(name, target);
    if (b.empty()) return std::nullopt;
    return b.front()->display();
}

// --- Focus ------------------------------------------------------------------------

namespace {
enum FocusKind : std::uint64_t { kFocus = 0,
                                 kBlur = 1,
                                 kIn = 2,
                                 kOut = 3 };
// Packs id and kind into one key: id 5 gives 20 for focus, 21 for blur, 22 for in and 23 for out.
// The kinds must stay below 4 or they would run into the next id's keys.
std::uint64_t focus_key(FocusId id, FocusKind k) { return id * 4 + k; }
}  // namespace

namespace {
constexpr std::size_t kFocusHistory = 32;
}  // namespace

void Window::focus(const FocusHandle& h) {
    if (!h || focus_ == h.id()) return;
    // The history holds each id once, newest last, and not the current focus. With history 1, 2
    // and focus 3, focusing 2 leaves history 1, 3.
    if (focus_) {
        std::erase(focus_history_, focus_);
        focus_history_.push_back(focus_);
        if (focus_history_.size() > kFocusHistory) focus_history_.erase(focus_history_.begin());
    }
    std::erase(focus_history_, h.id());
    focus_ = h.id();
    // An explicit focus change overrides any other starting point for Tab.
    tab_origin_ = 0;
    refresh();
}

void Window::recover_lost_focus(const FrameData& before) {
    // Acts only on a focus that the previous frame drew and this one did not. A handle focused
    // before its element was first drawn is left alone.
    if (focus_ == 0 || rendered_.focus_nodes.contains(focus_) || !before.focus_nodes.contains(focus_)) return;
    // The nearest element around the lost one that is still drawn.
    FocusId scope = 0;
    // The path has to come from the old frame, as the lost element has none in the new one.
    const auto around = focus_path(before, focus_);
    for (auto it = around.rbegin(); it != around.rend(); ++it)
        if (*it != focus_ && rendered_.focus_nodes.contains(*it)) {
            scope = *it;
            break;
        }
    // Without a suitable entry in the history the focus goes to the surviving scope, or to nothing
    // when that is 0. Say 7 was lost inside 2, and the history is 3, 9 with only 3 inside 2: 9 is
    // passed over and 3 is chosen.
    FocusId to = scope;
    for (auto it = focus_history_.rbegin(); it != focus_history_.rend(); ++it) {
        if (!rendered_.focus_nodes.contains(*it)) continue;
        if (scope && !focus_chain_contains(*it, scope)) continue;
        to = *it;
        break;
    }
    std::erase(focus_history_, to);
    // Set directly, because focus() would put the vanished id into the history.
    focus_ = to;
    // The next frame registers the new focus's input handler and rings.
    refresh();
}

std::vector<FocusHandle> Window::tab_stops_around(FocusId from) const {
    const auto path = focus_path(rendered_, from);
    // Walked from the inside out, so the innermost trap wins when traps are nested. An undrawn
    // start has an empty path and gets the whole window's stops.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (!rendered_.tab_traps.contains(*it)) continue;
        std::vector<FocusHandle> inside;
        for (const auto& h : rendered_.tab_stops)
            if (focus_chain_contains(h.id(), *it)) inside.push_back(h);
        // May be empty, in which case Tab does nothing instead of leaving the trap.
        return inside;
    }
    return rendered_.tab_stops;
}

bool Window::focus_next() {
    const FocusId from = tab_origin_ ? tab_origin_ : focus_;
    const auto stops = tab_stops_around(from);
    if (stops.empty()) return false;
    auto it = std::find_if(stops.begin(), stops.end(), [&](const FocusHandle& h) { return h.id() == from; });
    // Wraps at the end, and starts at the first stop when the origin is not one itself: with stops
    // 4, 6, 9, both 9 and a non-stop 5 lead to 4.
    focus(it == stops.end() || it + 1 == stops.end() ? stops.front() : *(it + 1));
    scroll_focus_into_view();
    return true;
}

bool Window::focus_prev() {
    const FocusId from = tab_origin_ ? tab_origin_ : focus_;
    const auto stops = tab_stops_around(from);
    if (stops.empty()) return false;
    auto it = std::find_if(stops.begin(), stops.end(), [&](const FocusHandle& h) { return h.id() == from; });
    // The mirror of focus_next: the first stop, or an origin that is not a stop, leads to the
    // last.
    focus(it == stops.end() || it == stops.begin() ? stops.back() : *(it - 1));
    scroll_focus_into_view();
    return true;
}

void Window::scroll_focus_into_view() {
    reveal_ = focus_;
    refresh();
}

void Window::focus_first_inside(const FocusHandle& scope) {
    if (!scope) return;
    // The scope takes the focus at once, since its contents may not be drawn yet;
    // settle_first_inside moves it inward once tab stops exist.
    focus(scope);
    first_inside_ = scope.id();
    // Needed for a scope that already had the focus, where focus() returns without asking for a
    // frame.
    refresh();
}

void Window::settle_first_inside() {
    if (!first_inside_) return;
    // The user moved the focus elsewhere first: nothing is left to do.
    if (focus_ != first_inside_) {
        first_inside_ = 0;
        return;
    }
    // Stops are in paint order, so the first match is the first one painted. The scope's own chain
    // contains the scope, hence the explicit exclusion. With no match first_inside_ stays set, and
    // a later call tries again.
    for (const auto& h : rendered_.tab_stops)
        if (h.id() != first_inside_ && focus_chain_contains(h.id(), first_inside_)) {
            first_inside_ = 0;
            focus(h);
            return;
        }
}

void Window::blur() {
    if (focus_ == 0) return;
    // Unlike focus(), this leaves the history as it was, so the blurred id is not added to it.
    focus_ = 0;
    refresh();
}

Subscription Window::on_focus(const FocusHandle& h, std::function<void(Window&, App&)> fn) {
    return focus_listeners_.insert(focus_key(h.id(), kFocus), std::move(fn));
}
Subscription Window::on_blur(const FocusHandle& h, std::function<void(Window&, App&)> fn) {
    return focus_listeners_.insert(focus_key(h.id(), kBlur), std::move(fn));
}
// Fires when h joins the focus path, whether h itself or something inside it took the focus. Moves
// between elements inside h do not fire it again.
Subscription Window::on_focus_in(const FocusHandle& h, std::function<void(Window&, App&)> fn) {
    return focus_listeners_.insert(focus_key(h.id(), kIn), std::move(fn));
}
Subscription Window::on_focus_out(const FocusHandle& h, std::function<void(Window&, App&)> fn) {
    return focus_listeners_.insert(focus_key(h.id(), kOut), std::move(fn));
}

std::vector<FocusId> Window::focus_path(const FrameData& f, FocusId id) const {
    std::vector<FocusId> out;
    // An undrawn id gives an empty path, where node_of alone would have led to the root.
    if (id == 0 || !f.focus_nodes.contains(id)) return out;
    for (std::size_t n : WindowInput::path_to(f, WindowInput::node_of(f, id)))
        if (f.dispatch[n].focus) out.push_back(f.dispatch[n].focus);
    return out;
}

void Window::fire_focus_changes() {
    std::vector<FocusId> now = focus_path(rendered_, focus_);
    FocusId before = last_focus_;
    std::vector<FocusId> before_path = last_focus_path_;
    // The paths are compared too: the same focus can gain or lose surrounding elements, or be
    // drawn for the first time, and in and out listeners must hear of it.
    if (before == focus_ && before_path == now) return;
    // Recorded before any listener runs, so a listener that moves the focus leaves a difference
    // for the next call to report.
    last_focus_ = focus_;
    last_focus_path_ = now;
    auto fire = [&](FocusId id, FocusKind k) {
        for (auto& slot : focus_listeners_.snapshot(focus_key(id, k))) {
            // A listener earlier in the snapshot may have ended this subscription.
            if (!slot->alive) continue;
            app_.begin_update();
            slot->fn(*this, app_);
            app_.end_update();
        }
    };
    auto has = [](const std::vector<FocusId>& v, FocusId id) { return std::find(v.begin(), v.end(), id) != v.end(); };
    if (before != focus_) {
        if (before) fire(before, kBlur);
        if (focus_) fire(focus_, kFocus);
    }
    // Elements on both paths hear nothing. Going from path 1, 2, 5 to 1, 3 fires blur 5, focus 3,
    // out 2, out 5, then in 3.
    for (FocusId id : before_path)
        if (!has(now, id)) fire(id, kOut);
    for (FocusId id : now)
        if (!has(before_path, id)) fire(id, kIn);
}

FocusHandle FocusHandle::make() {
    static FocusId next = 0;
    FocusHandle h;
    // Incremented before use, so ids start at 1 and 0 stays free to mean no focus. Copies of a
    // handle share the state and so the id.
    h.state_ = std::make_shared<State>(State{++next});
    return h;
}

bool FocusHandle::is_focused(const Window& w) const { return state_ && w.focused_id() == state_->id; }

bool FocusHandle::contains_focused(const Window& w) const {
    if (!state_ || w.focused_id() == 0) return false;
    // True for the focused element itself as well, but only if the last frame drew it, whereas
    // is_focused does not need it drawn.
    return w.focus_chain_contains(w.focused_id(), state_->id);
}

bool FocusHandle::within_focused(const Window& w) const {
    if (!state_ || w.focused_id() == 0) return false;
    // The same test with the roles swapped: this handle's element lies inside the focused one, or
    // is it.
    return w.focus_chain_contains(state_->id, w.focused_id());
}

void FocusHandle::focus(Window& w) const { w.focus(*this); }

bool Window::focus_chain_contains(FocusId inner, FocusId outer) const {
    auto path = focus_path(rendered_, inner);
    return std::find(path.begin(), path.end(), outer) != path.end();
}

}  // namespace lorv::ui
