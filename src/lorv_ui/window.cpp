/*
 * Drives a window's frames: platform events and refresh requests mark work as due, draw() turns it
 * into a scene, and the platform presents that scene. A whole frame runs build_frame (render,
 * layout, prepaint, hover test), paints into the scene, then swaps the data gathered in next_ into
 * rendered_, which serves input until the following frame. While drawing_ is set, requests leave
 * flags and queued work behind, and ask_for_next_frame looks at them once the frame is done.
 * Elements talk to the window through stacks of ids, masks, styles and dispatch nodes, so their
 * pushes and pops must balance.
 */
#include "lorv_ui/window.hpp"
#include "lorv_ui/frame_trace.hpp"
#include "lorv_ui/scene_text.hpp"

#include "lorv_text/text_system.hpp"

#include <algorithm>

namespace lorv::ui {

namespace {
// Hitbox ids are unique across frames, so a stale id never matches.
std::uint64_t next_hitbox_id() {
    static std::uint64_t next = 0;
    // Counting starts at 1, so 0 is not handed out as a hitbox id, and the one counter serves all
    // windows.
    return ++next;
}
}  // namespace

Window::Window(App& app, WindowId id, std::unique_ptr<PlatformWindow> platform_window)
    : app_(app), id_(id), platform_(std::move(platform_window)), app_token_(app.token()) {
    viewport_ = platform_->content_size();
    scale_ = platform_->scale_factor();
    active_ = platform_->is_active();
    WindowCallbacks cb;
    // Every callback goes through the application's token: a platform that
    // outlives the application calls nothing.
    auto self = [token = app_token_, id]() -> Window* {
        // The window is looked up by id on each call instead of captured, so a callback that
        // arrives after the window has left the application finds null and does nothing.
        auto t = token.lock();
        return t ? (*t)->window(id) : nullptr;
    };
    cb.frame = [self] {
        if (Window* w = self()) w->draw();
    };
    cb.input = [self](const InputEvent& e) {
        Window* w = self();
        return w ? w->dispatch_event(e) : false;
    };
    cb.active_changed = [self](bool a) {
        if (Window* w = self()) w->handle_active(a);
    };
    cb.resized = [self](Size s, float scale) {
        if (Window* w = self()) w->handle_resize(s, scale);
    };
    cb.moved = [self] {
        if (Window* w = self())
            for (auto& slot : w->bounds_observers_.snapshot(0))
                if (slot->alive) slot->fn(*w, w->app_);
    };
    cb.appearance_changed = [self](Appearance) {
        if (Window* w = self()) {
            for (auto& slot : w->appearance_observers_.snapshot(0))
                if (slot->alive) slot->fn(*w, w->app_);
            w->refresh();
        }
    };
    cb.should_close = [self] {
        Window* w = self();
        // With the window already gone there is no hook left to object, so the platform may close.
        return w ? w->handle_should_close() : true;
    };
    cb.closed = [self] {
        if (Window* w = self()) w->handle_closed();
    };
    cb.input_handler = [self]() -> InputHandler* {
        Window* w = self();
        return w ? w->input_handler() : nullptr;
    };
    cb.access_action = [self](std::uint64_t key, std::string_view action) {
        Window* w = self();
        return w && w->run_access_action(key, action);
    };
    cb.access_focus = [self](std::uint64_t key) {
        Window* w = self();
        return w && w->focus_access_node(key);
    };
    platform_->set_callbacks(std::move(cb));
}

Window::~Window() {
    // The delayed task goes first, then the callbacks: platform_ is destroyed only after this
    // body, and must not call into a window that is being torn down.
    if (paced_frame_) app_.dispatcher().cancel_delayed(paced_frame_);
    if (platform_) platform_->set_callbacks({});
}

void Window::set_root(AnyView root) {
    root_ = std::move(root);
    refresh();
}

void Window::remove_window() { platform_->close(); }

void Window::refresh() {
    // The counter is what sets this apart from refresh_unkept: kept parts hold only while no
    // refresh() was counted since they were drawn, whereas refresh_unkept only marks the window
    // dirty.
    ++refreshes_;
    refresh_unkept();
}

void Window::refresh_unkept() {
    dirty_ = true;
    // During a frame the flag alone is enough, because ask_for_next_frame sees it at the end.
    if (!drawing_) platform_->request_frame();
}

void Window::request_animation_frame() {
    ++animation_asks_;
    animation_requested_ = true;
    schedule_animation_frame();
}

void Window::on_next_frame(std::function<void(Window&, App&)> fn) {
    next_frame_callbacks_.push_back(std::move(fn));
    if (!drawing_) platform_->request_frame();
}

void Window::schedule_animation_frame() {
    // A frame being drawn asks again at its end for what it left.
    if (drawing_ || paced_frame_) return;
    Duration wait = pacer_.wait(app_.now());
    if (wait == Duration::zero()) {
        platform_->request_frame();
        return;
    }
    // A nonzero paced_frame_ also means that a request is already waiting, so further asks return
    // early. The task resets it to 0 before requesting the frame; otherwise no later animation
    // frame could be scheduled.
    paced_frame_ = app_.dispatcher().post_delayed(wait, [token = app_token_, id = id_] {
        auto t = token.lock();
        Window* w = t ? (*t)->window(id) : nullptr;
        if (!w) return;
        w->paced_frame_ = 0;
        w->platform_->request_frame();
    });
}

// --- Platform callbacks ----------------------------------------------------------

void Window::handle_resize(Size size, float scale) {
    viewport_ = size;
    // A scale of zero or less falls back to 1. Size and scale are stored before the observers run,
    // so these already read the new values.
    scale_ = scale > 0 ? scale : 1;
    for (auto& slot : bounds_observers_.snapshot(0))
        if (slot->alive) slot->fn(*this, app_);
    refresh();
}

void Window::handle_active(bool active) {
    active_ = active;
    for (auto& slot : activation_observers_.snapshot(0))
        if (slot->alive) slot->fn(*this, app_);
    refresh();
}

bool Window::handle_should_close() {
    bool close = true;
    app_.begin_update();
    // The loop does not stop at the first refusal: each live hook is asked, and one false is
    // enough to keep the window open.
    for (auto& slot : should_close_.snapshot(0))
        if (slot->alive && !slot->fn(*this, app_)) close = false;
    app_.end_update();
    return close;
}

void Window::handle_closed() { app_.close_window(id_); }

Subscription Window::observe_bounds(std::function<void(Window&, App&)> fn) { return bounds_observers_.insert(0, std::move(fn)); }
Subscription Window::observe_appearance(std::function<void(Window&, App&)> fn) {
    return appearance_observers_.insert(0, std::move(fn));
}
Subscription Window::observe_activation(std::function<void(Window&, App&)> fn) {
    return activation_observers_.insert(0, std::move(fn));
}
Subscription Window::on_should_close(std::function<bool(Window&, App&)> fn) { return should_close_.insert(0, std::move(fn)); }

// --- The frame -------------------------------------------------------------------

void Window::draw() {
    // Drawing does not nest: a frame callback that arrives while a frame is being drawn is
    // dropped.
    if (drawing_) return;
    // The short way, for when regions are the only thing due. If draw_regions() returns false, the
    // whole frame below is drawn instead.
    if (!dirty_ && !animation_requested_ && next_frame_callbacks_.empty() && !regions_due_.empty() &&
        draw_regions())
        return;
    // A whole frame paints every region; those due are painted anew even
    // inside a part it keeps.
    frame_regions_due_ = std::move(regions_due_);
    // A moved-from vector has unspecified contents, so it is emptied explicitly. Regions asked for
    // from here on collect for the next frame.
    regions_due_.clear();
    frame_trace::mark("frame");
    start_frame();
    // Cleared before any callback or element runs, so that a refresh or animation request made
    // during this frame survives to ask_for_next_frame.
    dirty_ = false;
    animation_requested_ = false;
    viewport_ = platform_->content_size();
    scale_ = platform_->scale_factor() > 0 ? platform_->scale_factor() : 1;

    // The list is moved out before it is run: a callback that calls on_next_frame again adds to
    // the emptied member, which waits for the next frame, and does not grow the vector being
    // walked.
    auto callbacks = std::move(next_frame_callbacks_);
    next_frame_callbacks_.clear();
    app_.begin_update();
    for (auto& cb : callbacks) cb(*this, app_);
    app_.end_update();

    app_.begin_update();
    app_.set_drawing_window(this);
    // Taken after the callbacks, so their refreshes count as part of this frame, while one made
    // during the build or paint raises refreshes_ above it.
    frame_refreshes_ = refreshes_;
    // The scene shown lives on while this one is drawn: kept parts copy from it.
    std::swap(scene_, last_scene_);
    build_frame(true);
    // A box above a kept part moved onto or off the pointer: the part's
    // hover states are not the ones it was drawn with.
    if (!kept_parts_hovered_alike()) build_frame(false);

    // From here push_content_mask and pop_content_mask also write clips to the scene; during
    // prepaint they only move the mask stack.
    painting_ = true;
    painted_focus_ = focus_;
    if (frame_root_) frame_root_.paint(*this, app_);
    for (auto& d : deferred_) {
        // By now the stacks have unwound, so the id path and dispatch node where the element was
        // deferred are put back. Its listeners thus hang below the element that deferred it,
        // although it is painted on top.
        id_stack_.push_back(d.global_id);
        dispatch_stack_.push_back(d.dispatch_parent);
        d.element.paint(*this, app_);
        dispatch_stack_.pop_back();
        id_stack_.pop_back();
    }
    if (frame_tooltip_) frame_tooltip_.paint(*this, app_);
    if (frame_drag_) frame_drag_.paint(*this, app_);
    painting_ = false;
    deferred_.clear();
    frame_root_ = AnyElement();
    frame_tooltip_ = AnyElement();
    frame_drag_ = AnyElement();
    const ActiveDrag* active = app_.active_drag();

    // The pointer shape: the topmost hovered request, or the drag's.
    CursorStyle cursor = CursorStyle::Arrow;
    for (auto it = next_.cursors.rbegin(); it != next_.cursors.rend(); ++it) {
        if (std::find(next_.hovered.begin(), next_.hovered.end(), it->first) != next_.hovered.end()) {
            cursor = it->second;
            break;
        }
    }
    if (active && active->cursor) cursor = *active->cursor;
    // cursor_ is updated even while the pointer is hidden, so show_pointer can hand the platform
    // the latest shape.
    if (cursor != cursor_) {
        cursor_ = cursor;
        // A hidden pointer stays hidden until it moves.
        if (!pointer_hidden_) platform_->set_cursor_style(cursor);
    }

    gc_element_states();
    // Brought into view: the boxes around it moved for the next frame.
    if (reveal_bounds_) reveal_ = 0;
    // After the swap next_ holds the previous frame, which recover_lost_focus compares with the
    // new one. It may therefore be cleared only after that call.
    std::swap(rendered_, next_);
    std::swap(kept_, next_kept_);
    next_kept_.clear();
    recover_lost_focus(next_);
    settle_first_inside();
    publish_access_tree();
    next_.clear();
    regions_.swap(next_regions_);
    next_regions_.clear();
    app_.set_drawing_window(nullptr);
    ++frames_drawn_;
    frame_trace::mark("painted");
    scene_text::write(scene_, id_, painted_focus_whole_);
    platform_->present(scene_);
    // What the kept parts did not take of the scene before goes now, its
    // room too: a window holds one scene between frames.
    last_scene_ = Scene{};
    frame_trace::mark("presented");
    // Reset before the focus listeners run: a refresh made by one of them then requests its frame
    // directly, and hover queries read the finished frame in rendered_.
    drawing_ = false;
    fire_focus_changes();
    app_.end_update();
    ask_for_next_frame();
}

// May run twice for one frame, the second time with nothing kept, so it resets whatever an earlier
// pass gathered. The next-frame callbacks are outside it and run once.
void Window::build_frame(bool keep) {
    if (!keep) kept_.clear();
    next_.clear();
    next_kept_.clear();
    next_regions_.clear();
    engine_ = &layout_;
    layout_.clear();
    layout_.set_rem_size(rem_size_);
    scene_.clear();
    scene_.viewport = viewport_;
    scene_.scale_factor = scale_;
    scene_.atlas = &app_.text_system().atlas();
    app_.text_system().begin_frame();
    ids_seen_.clear();
    // Each of these stacks starts with one base entry, so back() is valid before any element has
    // pushed.
    id_stack_.assign(1, 0);
    offsets_.assign(1, Point{});
    text_styles_.assign(1, TextStyle{});
    masks_.assign(1, Bounds{{0, 0}, viewport_});
    painted_focus_whole_.reset();
    opacities_.assign(1, 1.f);
    dispatch_stack_.assign(1, 0);
    deferred_.clear();
    // A pending scroll into view is dropped once the focus has moved to another element.
    if (reveal_ != focus_) reveal_ = 0;
    skipping_tab_stops_ = 0;
    reveal_bounds_.reset();
    // Marks each state as unused; element_state sets the mark again when an element asks for its
    // state, and gc_element_states drops the rest after the paint.
    for (auto& [k, v] : states_) v.used = false;
    next_access_.clear();
    access_stack_.clear();
    access_presses_.clear();
    // Without an assistive client the access stack stays empty. Otherwise the window's own node,
    // added with parent -1, is the one that others open under.
    if (accessibility_active()) {
        AccessNode window_node;
        window_node.key = kWindowAccessKey;
        window_node.info = Accessible(AccessRole::Window, title_);
        window_node.bounds = Bounds{{0, 0}, viewport_};
        access_stack_.push_back(next_access_.add(std::move(window_node), -1));
    }

    frame_root_ = AnyElement();
    AnyElement& root = frame_root_;
    // The frame draws a copy of root_. Copying an AnyView takes its entity and render function but
    // not its child, so the frame starts without an element from an earlier one.
    if (root_) root = AnyElement(AnyView(root_));
    if (root) {
        LayoutId lid = root.request_layout(*this, app_);
        frame_trace::mark("built");
        layout_.compute(lid, viewport_);
        frame_trace::mark("laid-out");
        root.prepaint(*this, app_);
        frame_trace::mark("prepainted");
    }
    // Deferred elements: in priority order, each in the surroundings it
    // was deferred from.
    std::stable_sort(deferred_.begin(), deferred_.end(),
                     [](const DeferredDraw& a, const DeferredDraw& b) { return a.priority < b.priority; });
    // Priorities 1, 0, 1 come out of the sort as second, first, third: equal ones keep the order
    // they were deferred in. The paint walks the same list, so later entries lie on top.
    for (auto& d : deferred_) {
        id_stack_.push_back(d.global_id);
        // The element's layout nodes live in the tree that was current when it was deferred, which
        // may be a kept part's own; its boxes must be read from there. The outer tree is put back
        // afterwards.
        LayoutEngine* outer = use_layout_engine(d.engine ? d.engine : &layout_);
        d.element.prepaint_at(d.origin, *this, app_);
        use_layout_engine(outer);
        id_stack_.pop_back();
    }
    // Top layers: the tooltip and the view of a drag in progress.
    frame_tooltip_ = AnyElement();
    frame_drag_ = AnyElement();
    AnyElement& tooltip = frame_tooltip_;
    AnyElement& drag = frame_drag_;
    if (tooltip_) {
        tooltip = tooltip_->build(*this, app_);
        if (tooltip) {
            LayoutId lid = tooltip.request_layout(*this, app_);
            // A tooltip is as large as what it shows, not as the window.
            layout_.compute_fit(lid, viewport_);
            Bounds placed = place_tooltip(layout_.bounds(lid).size, tooltip_->anchor, viewport_);
            // Remembered so that over_tooltip can tell whether the pointer is on the tooltip as
            // last drawn.
            tooltip_->placed = placed;
            tooltip.prepaint_at(placed.origin, *this, app_);
        }
    }
    const ActiveDrag* active = app_.active_drag();
    // Only the window that the drag names shows its view; other windows skip it.
    if (active && active->window == id_ && active->view) {
        drag = active->view(*this, app_);
        if (drag) {
            LayoutId lid = drag.request_layout(*this, app_);
            layout_.compute(lid, viewport_);
            // The offset keeps the view under the pointer where it was grabbed: pointer (100, 80)
            // and offset (12, 5) place it at (88, 75).
            drag.prepaint_at(mouse_position_ - active->cursor_offset, *this, app_);
        }
    }

    // Comes last so that the hitboxes of deferred elements, tooltip and drag view take part too.
    // The paint then reads this result through is_hovered.
    run_hover_test(next_);
}

void Window::start_frame() {
    drawing_ = true;
    pacer_.started(app_.now());
    if (paced_frame_) {
        // Drawn before its time (the platform asked): the delayed request is moot.
        app_.dispatcher().cancel_delayed(paced_frame_);
        paced_frame_ = 0;
    }
}

void Window::ask_for_next_frame() {
    // Work that is due gets its frame without pacing; the pacer delays only a window with nothing
    // but an animation running.
    if (dirty_ || !next_frame_callbacks_.empty() || !regions_due_.empty())
        platform_->request_frame();
    else if (animation_requested_)
        schedule_animation_frame();
}

void Window::gc_element_states() {
    // Must run after the paint, since elements may ask for their state in any phase of the frame.
    // erase returns the next iterator, which keeps the walk valid.
    for (auto it = states_.begin(); it != states_.end();) {
        if (!it->second.used)
            it = states_.erase(it);
        else
            ++it;
    }
}

void Window::run_hover_test(FrameData& frame) {
    frame.hovered.clear();
    if (!hovered_) return;
    // Goes from the last hitbox placed, the topmost, downwards and ends at the first one hit that
    // blocks. With A, B (blocking) and C placed in that order under the pointer, C and B are
    // hovered and A is not.
    for (auto it = frame.hitboxes.rbegin(); it != frame.hitboxes.rend(); ++it) {
        if (it->bounds.contains(mouse_position_)) {
            frame.hovered.push_back(it->id);
            if (it->blocks_mouse) break;
        }
    }
}

// --- Element protocol -------------------------------------------------------------

std::uint64_t Window::push_element_id(const ElementId& id) {
    // The enclosing id is mixed in, so the same id under two different parents normally gives two
    // global ids.
    std::uint64_t global = (current_global_id() ^ 0x9e3779b97f4a7c15ull) * 1099511628211ull ^ id.hash();
    // 0 is reserved: it is the base of the id stack and the answer for a duplicate. After a 0
    // nothing was pushed, so the caller must not pop.
    if (global == 0) global = 1;
    if (!ids_seen_.insert(global).second) {
        log_warn("element id \"{}\" given twice in one frame; the second one is ignored", id.to_string());
        return 0;
    }
    id_stack_.push_back(global);
    return global;
}

void Window::push_text_style(const TextStyleRefinement& r) {
    TextStyle s = text_styles_.back();
    r.apply_to(s);
    text_styles_.push_back(std::move(s));
}

void Window::push_content_mask(Bounds b, CornerRadii radii) {
    // Masks only ever narrow: x from 50 to 150 inside a mask from 0 to 100 leaves 50 to 100. A
    // push and its pop belong in the same phase, or the scene would get one half of a clip pair.
    Bounds m = masks_.back().intersect(b);
    masks_.push_back(m);
    if (painting_) scene_.push(ClipPush{m, radii});
}

void Window::pop_content_mask() {
    masks_.pop_back();
    if (painting_) scene_.push(ClipPop{});
}

HitboxId Window::insert_hitbox(Bounds bounds, bool blocks_mouse) {
    HitboxId id = next_hitbox_id();
    // The area is cut to the current mask, so content scrolled out of its box cannot be hit there.
    next_.hitboxes.push_back({id, bounds.intersect(masks_.back()), blocks_mouse});
    return id;
}

bool Window::is_hovered(HitboxId id) const {
    const FrameData& f = drawing_ ? next_ : rendered_;
    return std::find(f.hovered.begin(), f.hovered.end(), id) != f.hovered.end();
}

void Window::set_group_hitbox(const std::string& group, HitboxId id) {
    next_.groups[group].push_back(id);
    // Noted with the part as well as the frame, since a part kept in the next frame does not run
    // this code again.
    if (recording_) recording_->groups.emplace_back(group, id);
}

bool Window::is_group_hovered(const std::string& group) const {
    const FrameData& f = drawing_ ? next_ : rendered_;
    auto it = f.groups.find(group);
    if (it == f.groups.end()) return false;
    for (HitboxId id : it->second)
        if (std::find(f.hovered.begin(), f.hovered.end(), id) != f.hovered.end()) return true;
    return false;
}

void Window::set_cursor_style(CursorStyle style, HitboxId id) {
    next_.cursors.emplace_back(id, style);
    if (recording_) recording_->cursors.emplace_back(id, style);
}

void Window::hide_pointer_while_typing() {
    // cursor_ is left alone here, so that show_pointer knows which shape to restore.
    if (pointer_hidden_ || app_.pointer_hiding() != PointerHiding::WhileTyping) return;
    pointer_hidden_ = true;
    platform_->set_cursor_style(CursorStyle::None);
}

void Window::show_pointer() {
    if (!pointer_hidden_) return;
    pointer_hidden_ = false;
    platform_->set_cursor_style(cursor_);
}

void Window::push_dispatch_node() {
    DispatchNode n;
    // On an empty tree the first push makes node 0 with itself as parent, because the stack's base
    // is 0; the second makes node 1 with parent 0. A walk towards the root has to end at node 0.
    n.parent = dispatch_stack_.back();
    next_.dispatch.push_back(std::move(n));
    dispatch_stack_.push_back(next_.dispatch.size() - 1);
}

void Window::pop_dispatch_node() {
    // The base entry stays, so dispatch_stack_.back() remains valid after an extra pop.
    if (dispatch_stack_.size() > 1) dispatch_stack_.pop_back();
}

// dispatch.begin is the index of the part's first node: with begin 5, a listener on node 3 makes
// the part unfit for keeping, while one on node 5 does not.
void Window::note_outer_dispatch() {
    // A part's listeners on a node around it would be lost with the part kept.
    if (recording_ && dispatch_stack_.back() < recording_->dispatch.begin) recording_->keepable = false;
}

void Window::set_key_context(KeyContext ctx) {
    note_outer_dispatch();
    // Writes to the innermost open node, so push_dispatch_node must have run this frame: the base
    // entry 0 is an index even while the tree is empty.
    auto& n = next_.dispatch[dispatch_stack_.back()];
    n.context = std::move(ctx);
    n.has_context = true;
}

FocusHandle Window::focused_handle() const {
    auto it = rendered_.focus_handles.find(focus_);
    return it == rendered_.focus_handles.end() ? FocusHandle() : it->second;
}

void Window::note_painted_focus(const FocusHandle& h, Bounds b) {
    if (!h || h.id() != focus_) return;
    // Within half a pixel: the clip's edges are sums of the boxes' own.
    const Bounds m = masks_.back();
    // With the mask's right edge at 200, a box ending at 200.4 still counts as whole and one
    // ending at 200.6 does not.
    painted_focus_whole_ = b.left() >= m.left() - 0.5f && b.top() >= m.top() - 0.5f && b.right() <= m.right() + 0.5f &&
                           b.bottom() <= m.bottom() + 0.5f;
    if (recording_) recording_->painted_focus_whole = painted_focus_whole_;
}

void Window::set_focus_handle(const FocusHandle& h) {
    if (!h) return;
    note_outer_dispatch();
    next_.focus_handles.emplace(h.id(), h);
    next_.dispatch[dispatch_stack_.back()].focus = h.id();
    // For a handle set on two nodes the later node wins here, while the emplace above keeps the
    // first handle stored.
    next_.focus_nodes[h.id()] = dispatch_stack_.back();
    // The node is stored relative to the part's first one: node 15 in a part beginning at 12 is
    // kept as 3, which still holds when the part's nodes land elsewhere in a later frame.
    if (recording_ && dispatch_stack_.back() >= recording_->dispatch.begin)
        recording_->focuses.emplace_back(h, dispatch_stack_.back() - recording_->dispatch.begin);
}

void Window::on_key_event(std::function<void(const InputEvent&, DispatchPhase, Window&, App&)> fn) {
    note_outer_dispatch();
    next_.dispatch[dispatch_stack_.back()].key_listeners.push_back(std::move(fn));
}

void Window::on_any_action(std::type_index type, DispatchPhase phase, std::function<void(const Action&, Window&, App&)> fn) {
    note_outer_dispatch();
    next_.dispatch[dispatch_stack_.back()].action_listeners.push_back({type, phase, std::move(fn)});
}

void Window::handle_input(const FocusHandle& h, std::shared_ptr<InputHandler> handler) {
    if (!h || h.id() != focus_) return;
    next_.input_handler = std::move(handler);
    next_.input_owner = h.id();
    if (recording_) {
        // Read back from next_ because the parameter has been moved from; frame and part share the
        // one handler.
        recording_->input = next_.input_handler;
        recording_->input_owner = h.id();
    }
}

void Window::defer_draw(AnyElement element, Point origin, int priority) {
    DeferredDraw d;
    d.element = std::move(element);
    d.origin = origin;
    d.priority = priority;
    d.order = deferred_.size();
    // Id path, dispatch node and layout tree are captured now, since they are gone when the
    // element is drawn. Mask, opacity and text style are not: a deferred element starts from the
    // base ones, so the box it came from does not clip it.
    d.global_id = current_global_id();
    d.dispatch_parent = dispatch_stack_.back();
    d.engine = engine_;
    deferred_.push_back(std::move(d));
}

void Window::show_tooltip(std::uint64_t owner, Point anchor, std::function<AnyElement(Window&, App&)> build) {
    // Replaces any tooltip shown, whoever owns it. Its place stays empty until a frame has laid it
    // out.
    tooltip_ = Tooltip{owner, anchor, std::move(build), std::nullopt};
    refresh();
}

void Window::hide_tooltip(std::uint64_t owner) {
    // The owner is checked so that a late hide from a previous owner does not take away the
    // tooltip that replaced its own.
    if (tooltip_ && tooltip_->owner == owner) {
        tooltip_.reset();
        refresh();
    }
}

// --- Placement ----------------------------------------------------------------------

Bounds Window::place_tooltip(Size size, Point anchor, Size window) {
    constexpr float kGap = 10;  // below and right of the pointer
    Point o{anchor.x + kGap, anchor.y + kGap + 8};
    // In a window 800 wide, a tooltip 100 wide at anchor x 780 would span 790 to 890, so it flips
    // to 780 - 10 - 100 = 670.
    if (o.x + size.width > window.width) o.x = anchor.x - kGap - size.width;
    if (o.y + size.height > window.height) o.y = anchor.y - kGap - size.height;
    // The inner max keeps the upper limit from falling below 0, which std::clamp requires; a
    // tooltip wider than the window starts at its left edge.
    o.x = std::clamp(o.x, 0.f, std::max(window.width - size.width, 0.f));
    o.y = std::clamp(o.y, 0.f, std::max(window.height - size.height, 0.f));
    return {o, size};
}

Bounds Window::place_popover(Size size, Bounds trigger, bool align_right, Size window) {
    constexpr float kGap = 4;
    // Right alignment matches the right edges: a trigger ending at 300 and a popover 120 wide give
    // x 180.
    Point o{align_right ? trigger.right() - size.width : trigger.left(), trigger.bottom() + kGap};
    // Flips only when there is room above. In a window 600 high, a trigger from 560 to 580 and a
    // popover 100 high give 584 below, which overflows, and 456 above. In one 150 high with the
    // trigger from 60 to 80, above would be -44, so it stays at 84 and the clamp moves it to 50,
    // over the trigger.
    if (o.y + size.height > window.height && trigger.top() - kGap - size.height >= 0)
        o.y = trigger.top() - kGap - size.height;
    o.x = std::clamp(o.x, 0.f, std::max(window.width - size.width, 0.f));
    o.y = std::clamp(o.y, 0.f, std::max(window.height - size.height, 0.f));
    return {o, size};
}

}  // namespace lorv::ui
