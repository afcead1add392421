/*
 * Builds, lays out, paints and wires up the box element. The builder methods wrap handlers into
 * listener lists; then each frame runs request_layout, prepaint and paint in that order, since
 * prepaint needs the global id and paint needs the hitbox made before it. Paint also registers the
 * listeners, which carry copies of what they need. What has to last from one event or frame to the
 * next (a press, hover, scroll offset, tooltip timers) sits in DivState, found by global id. So a
 * box without an id gets no mouse clicks, drags, hover callbacks or tooltips, and scrolls only
 * through a ScrollHandle.
 */
#include "lorv_ui/div.hpp"

#include "lorv_ui/window.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace lorv::ui {

namespace {

// The room kept between a control scrolled into view and its box's edge:
// a line of text above it.
constexpr float kRevealMargin = 32;

// A press followed by this much movement starts a drag.
constexpr float kDragThreshold = 2;
constexpr auto kTooltipDelay = std::chrono::milliseconds(500);
// How long a pointer that left a box has to reach its hover card.
constexpr auto kTooltipGrace = std::chrono::milliseconds(400);

// What a box with an id remembers between frames.
struct DivState {
    // The value last reported to on_hover, kept so that the callback runs on changes alone. The
    // hover style asks the window instead.
    bool hovered = false;
    // The left press waiting for its release. A drag that starts, or a release away from the box,
    // drops it, and then no click follows.
    std::optional<MouseDownEvent> pending_click;
    // Where the press fell, measured from the box's origin. It becomes the grab point of a drag,
    // and is empty once the drag starts or the button is released.
    std::optional<Point> drag_start;
    // Set from a left press to the next release, even while the pointer is off the box; the active
    // style also asks for hover.
    bool pressed = false;
    // Zero or negative on each axis: content scrolled down by 80 has y = -80. It stays between
    // -max_scroll and 0.
    Point scroll_offset;
    // How far the content reaches past the box, as the latest prepaint measured it. The wheel
    // listener and reveal_focus clamp against it between measurements.
    Size max_scroll;
    // The wait before a tooltip shows. While it is active, further moves over the box don't start
    // another.
    Task tooltip_task;
    // A reachable tooltip's hide, put off while the pointer crosses to it.
    Task hide_task;
    // The box's hitbox in the latest frame (timers outlive frames).
    HitboxId hitbox = 0;
};

// Relative radii resolve against the shorter side: a box of 200 by 40 passes 40 as the base. A
// length that resolves to nothing counts as 0, and clamp_radii then fits the result to the box.
CornerRadii resolve_radii(const Corners<Length>& r, float rem, Size size) {
    auto v = [&](const Length& l) { return l.resolve(std::min(size.width, size.height), rem).value_or(0); };
    return clamp_radii({v(r.top_left), v(r.top_right), v(r.bottom_right), v(r.bottom_left)}, size);
}

}  // namespace

// The wrapper filters by event type, phase and button only. Whether the pointer is over the box is
// tested later, in the closure register_listeners puts around it, because no hitbox exists while
// the box is being built.
Div&& Div::on_mouse_down(MouseButton b, std::function<void(const MouseDownEvent&, Window&, App&)> f) {
    return set_i([&](I& i) {
        i.mouse.push_back([b, f = std::move(f)](const InputEvent& ev, DispatchPhase p, Window& w, App& app) {
            if (auto* e = std::get_if<MouseDownEvent>(&ev); e && p == DispatchPhase::Bubble && e->button == b) f(*e, w, app);
        });
    });
}

Div&& Div::on_mouse_up(MouseButton b, std::function<void(const MouseUpEvent&, Window&, App&)> f) {
    return set_i([&](I& i) {
        i.mouse.push_back([b, f = std::move(f)](const InputEvent& ev, DispatchPhase p, Window& w, App& app) {
            if (auto* e = std::get_if<MouseUpEvent>(&ev); e && p == DispatchPhase::Bubble && e->button == b) f(*e, w, app);
        });
    });
}

Div&& Div::on_mouse_move(std::function<void(const MouseMoveEvent&, Window&, App&)> f) {
    return set_i([&](I& i) {
        i.mouse.push_back([f = std::move(f)](const InputEvent& ev, DispatchPhase p, Window& w, App& app) {
            if (auto* e = std::get_if<MouseMoveEvent>(&ev); e && p == DispatchPhase::Bubble) f(*e, w, app);
        });
    });
}

Div&& Div::on_scroll_wheel(std::function<void(const ScrollWheelEvent&, Window&, App&)> f) {
    return set_i([&](I& i) {
        i.mouse.push_back([f = std::move(f)](const InputEvent& ev, DispatchPhase p, Window& w, App& app) {
            if (auto* e = std::get_if<ScrollWheelEvent>(&ev); e && p == DispatchPhase::Bubble) f(*e, w, app);
        });
    });
}

// Takes any button, in the capture phase. Despite the name it still runs only with the pointer
// over the box, as register_listeners drops the event otherwise.
Div&& Div::capture_any_mouse_down(std::function<void(const MouseDownEvent&, Window&, App&)> f) {
    return set_i([&](I& i) {
        i.mouse.push_back([f = std::move(f)](const InputEvent& ev, DispatchPhase p, Window& w, App& app) {
            if (auto* e = std::get_if<MouseDownEvent>(&ev); e && p == DispatchPhase::Capture) f(*e, w, app);
        });
    });
}

Div&& Div::capture_any_mouse_up(std::function<void(const MouseUpEvent&, Window&, App&)> f) {
    return set_i([&](I& i) {
        i.mouse.push_back([f = std::move(f)](const InputEvent& ev, DispatchPhase p, Window& w, App& app) {
            if (auto* e = std::get_if<MouseUpEvent>(&ev); e && p == DispatchPhase::Capture) f(*e, w, app);
        });
    });
}

// The "out" listeners carry a marker: they test the bounds, not the hitbox.
Div&& Div::on_mouse_down_out(std::function<void(const MouseDownEvent&, Window&, App&)> f) {
    return set_i([&](I& i) {
        i.mouse.push_back([f = std::move(f)](const InputEvent& ev, DispatchPhase p, Window& w, App& app) {
            if (auto* e = std::get_if<MouseDownEvent>(&ev); e && p == DispatchPhase::Capture) f(*e, w, app);
        });
        // Marks the listener just added by its index. register_listeners looks it up by position,
        // so i.mouse may only grow at the end: inserting or removing earlier entries would shift
        // the marks onto other listeners.
        i.out_listeners.push_back(i.mouse.size() - 1);
    });
}

Div&& Div::on_mouse_up_out(std::function<void(const MouseUpEvent&, Window&, App&)> f) {
    return set_i([&](I& i) {
        i.mouse.push_back([f = std::move(f)](const InputEvent& ev, DispatchPhase p, Window& w, App& app) {
            if (auto* e = std::get_if<MouseUpEvent>(&ev); e && p == DispatchPhase::Capture) f(*e, w, app);
        });
        // The same index marking as in on_mouse_down_out; it has to follow the push_back, or the
        // index would name the listener before.
        i.out_listeners.push_back(i.mouse.size() - 1);
    });
}

// Key listeners go in their own list, which paint attaches to the box's dispatch node. No hitbox
// test is put around them, so the pointer's place doesn't matter.
Div&& Div::on_key_down(std::function<void(const KeyDownEvent&, Window&, App&)> f, DispatchPhase phase) {
    return set_i([&](I& i) {
        i.keys.push_back([phase, f = std::move(f)](const InputEvent& ev, DispatchPhase p, Window& w, App& app) {
            if (auto* e = std::get_if<KeyDownEvent>(&ev); e && p == phase) f(*e, w, app);
        });
    });
}

Div&& Div::on_key_up(std::function<void(const KeyUpEvent&, Window&, App&)> f) {
    return set_i([&](I& i) {
        i.keys.push_back([f = std::move(f)](const InputEvent& ev, DispatchPhase p, Window& w, App& app) {
            if (auto* e = std::get_if<KeyUpEvent>(&ev); e && p == DispatchPhase::Bubble) f(*e, w, app);
        });
    });
}

Div&& Div::on_modifiers_changed(std::function<void(const ModifiersChangedEvent&, Window&, App&)> f) {
    return set_i([&](I& i) {
        i.keys.push_back([f = std::move(f)](const InputEvent& ev, DispatchPhase p, Window& w, App& app) {
            if (auto* e = std::get_if<ModifiersChangedEvent>(&ev); e && p == DispatchPhase::Bubble) f(*e, w, app);
        });
    });
}

// Whatever asks is_hovered about this box has to be listed here, or it would run with hitbox 0,
// which stands for none. Group hover styles are left out because they ask about the group's
// hitbox, not this one.
bool Div::needs_hitbox() const {
    if (style_.cursor) return true;
    if (!i_) return false;
    return i_->hover || i_->active || !i_->group.empty() || i_->occlude || i_->on_hover || i_->tooltip ||
           !i_->mouse.empty() || i_->on_click || i_->drag || !i_->drops.empty() || i_->focus || i_->scroll ||
           style_.layout.overflow.x == Overflow::Scroll || style_.layout.overflow.y == Overflow::Scroll;
}

LayoutId Div::request_layout(Window& window, App& app) {
    // Pushed before the children so that their ids nest under this one. Prepaint and paint push
    // the stored global id again rather than derive it a second time; 0 means the box has no id.
    global_id_ = id_ ? window.push_element_id(*id_) : 0;
    bool text = !style_.text.empty();
    // The children are asked for their layout under this text style, since text size affects how
    // they measure. Prepaint and paint push it again for the same subtree.
    if (text) window.push_text_style(style_.text);
    std::vector<LayoutId> kids;
    kids.reserve(children_.size());
    for (auto& c : children_) kids.push_back(c.request_layout(window, app));
    if (text) window.pop_text_style();
    if (global_id_) window.pop_element_id();
    return window.layout_engine().add_node(style_.layout, kids);
}

void Div::prepaint(Bounds bounds, Window& window, App& app) {
    // Returns before anything is pushed, which keeps the window's stacks balanced. The children
    // are skipped with the box.
    if (style_.layout.display == Display::None) return;
    if (global_id_) window.push_global_id(global_id_);
    hitbox_ = 0;
    // A hidden box gets no hitbox, so it can't be pressed. Its children are still prepainted,
    // which leaves them ready if a group hover style shows the box in paint.
    if (style_.visible && needs_hitbox()) {
        hitbox_ = window.insert_hitbox(bounds, i_ && i_->occlude);
        if (i_ && !i_->group.empty()) window.set_group_hitbox(i_->group, hitbox_);
    }

    if (i_ && i_->focus) window.note_focus_bounds(i_->focus.id(), bounds);
    // Scrolling: the offset lives in the handle, else in the box's state.
    const bool scroll_x = style_.layout.overflow.x == Overflow::Scroll;
    const bool scroll_y = style_.layout.overflow.y == Overflow::Scroll;
    scroll_offset_ = {};
    if (scroll_x || scroll_y) {
        LayoutEngine& engine = window.layout_engine();
        // The children's layout bounds are relative to this box, so their furthest right and
        // bottom edges give the content size. With no children it stays zero.
        Size content{};
        for (auto& c : children_) {
            Bounds b = engine.bounds(c.layout_id());
            content.width = std::max(content.width, b.right());
            content.height = std::max(content.height, b.bottom());
        }
        // Padding at the end counts as content.
        Bounds inner = bounds;
        // Children ending at 500 with a bottom padding of 10 in a box 300 tall give a max height
        // of 210. Content smaller than the box gives 0, not a negative range that would break the
        // clamps below.
        Size max{std::max(content.width + style_.layout.padding.right.resolve(std::nullopt, window.rem_size()).value_or(0) - bounds.size.width, 0.f),
                 std::max(content.height + style_.layout.padding.bottom.resolve(std::nullopt, window.rem_size()).value_or(0) - bounds.size.height, 0.f)};
        Point offset;
        ScrollHandle::State* hs = i_ && i_->scroll ? &i_->scroll->state() : nullptr;
        if (hs)
            offset = hs->offset;
        else if (global_id_)
            offset = window.element_state<DivState>(global_id_).scroll_offset;
        // A request for an index past the last child is left pending, so it can still be met in a
        // later frame that has more children.
        if (hs && hs->scroll_to && *hs->scroll_to < children_.size()) {
            Bounds b = engine.bounds(children_[*hs->scroll_to].layout_id());
            if (scroll_y) {
                // Moves the least that brings the child in. In a box 300 tall at offset 0, a child
                // from 340 to 380 gives -80 and so ends at the bottom edge; a child above the top
                // is aligned to the top.
                if (b.top() + offset.y < 0)
                    offset.y = -b.top();
                else if (b.bottom() + offset.y > inner.size.height)
                    offset.y = inner.size.height - b.bottom();
            }
            if (scroll_x) {
                if (b.left() + offset.x < 0)
                    offset.x = -b.left();
                else if (b.right() + offset.x > inner.size.width)
                    offset.x = inner.size.width - b.right();
            }
            hs->scroll_to.reset();
        }
        // Clamped every frame, because the content may have shrunk or the box grown since the
        // offset was stored. An axis that doesn't scroll is held at 0.
        offset.x = scroll_x ? std::clamp(offset.x, -max.width, 0.f) : 0;
        offset.y = scroll_y ? std::clamp(offset.y, -max.height, 0.f) : 0;
        if (hs) {
            hs->offset = offset;
            hs->bounds = bounds;
            // Stored as range plus box size, so it is at least the box's size: 210 + 300 = 510 in
            // the example above. reveal_focus subtracts the box size to get the range back.
            hs->content = {max.width + bounds.size.width, max.height + bounds.size.height};
            // Refilled in the loop below, in child order, so that the entries line up with the
            // indexes scroll_to uses.
            hs->children.clear();
        } else if (global_id_) {
            auto& st = window.element_state<DivState>(global_id_);
            st.scroll_offset = offset;
            st.max_scroll = max;
        }
        // The offset this frame is drawn with. A later change to the stored offset, by
        // reveal_focus or the wheel, shows in the next frame.
        scroll_offset_ = offset;
    }

    const bool clip = style_.layout.overflow.x != Overflow::Visible || style_.layout.overflow.y != Overflow::Visible;
    // Pushed after the box's own hitbox was inserted, so the mask applies to the children and not
    // to the box itself.
    if (clip) window.push_content_mask(bounds);
    bool text = !style_.text.empty();
    if (text) window.push_text_style(style_.text);
    // A target set while the children are prepainted lies inside this box. One that was there
    // before belongs elsewhere, and scrolling this box wouldn't bring it into view.
    const bool revealed_before = window.focus_to_reveal().has_value();
    window.push_offset(bounds.origin + scroll_offset_);
    for (auto& c : children_) {
        c.prepaint(window, app);
        if (i_ && i_->scroll) i_->scroll->state().children.push_back(c.bounds());
    }
    window.pop_offset();
    if ((scroll_x || scroll_y) && !revealed_before && window.focus_to_reveal()) reveal_focus(bounds, window);
    if (text) window.pop_text_style();
    if (clip) window.pop_content_mask();
    if (global_id_) window.pop_element_id();
}

// Needs focus_to_reveal to be set, as prepaint checks before the call. With nested scroll boxes
// the inner one runs first, because a child's prepaint ends before its parent gets here.
void Div::reveal_focus(Bounds bounds, Window& window) {
    Bounds& target = *window.focus_to_reveal();
    // A target already whole in the box stays where it is. Otherwise the
    // content moves to show it whole with a margin around it, so that
    // what labels it (a line above a field, a row's heading) shows too;
    // the margin shrinks in a box too small for it, and a target larger
    // than the box shows its start.
    auto step = [](float start, float end, float box_start, float box_end) {
        if (start >= box_start && end <= box_end) return 0.f;
        // In a box 100 tall, a target of 20 gets the full 32, a target of 80 gets 10 on either
        // side, and one of 100 or more gets 0.
        const float margin = std::clamp((box_end - box_start - (end - start)) / 2, 0.f, kRevealMargin);
        // For a box from 0 to 300, a target from 310 to 340 gives max(-72, -310) = -72 and ends at
        // 268. One from 50 to 450 gives max(-150, -50) = -50, which puts its start at the box's
        // start.
        if (end > box_end) return std::max(box_end - margin - end, box_start - start);
        // The target begins above or left of the box: from -20 to 10 in the same box gives 0 + 32
        // + 20 = 52, a move back toward the start.
        return box_start + margin - start;
    };
    Point delta{style_.layout.overflow.x == Overflow::Scroll
                    ? step(target.left(), target.right(), bounds.left(), bounds.right())
                    : 0.f,
                style_.layout.overflow.y == Overflow::Scroll
                    ? step(target.top(), target.bottom(), bounds.top(), bounds.bottom())
                    : 0.f};
    if (delta == Point{}) return;
    ScrollHandle::State* hs = i_ && i_->scroll ? &i_->scroll->state() : nullptr;
    // Without a handle or an id there is nowhere to keep a changed offset.
    if (!hs && !global_id_) return;
    Point& offset = hs ? hs->offset : window.element_state<DivState>(global_id_).scroll_offset;
    // Both sources were written by this box's prepaint just before the children ran, so the range
    // matches the current frame.
    const Size max = hs ? Size{hs->content.width - bounds.size.width, hs->content.height - bounds.size.height}
                        : window.element_state<DivState>(global_id_).max_scroll;
    // Kept because the clamp may cut the move short. With a range of 210, an offset of -150 and a
    // delta of -72 ends at -210, so the target moves by -60, not -72.
    const Point before = offset;
    offset.x = std::clamp(offset.x + delta.x, -std::max(max.width, 0.f), 0.f);
    offset.y = std::clamp(offset.y + delta.y, -std::max(max.height, 0.f), 0.f);
    // The boxes around this one see the target where the next frame puts it.
    target.origin = target.origin + (offset - before);
    // The children have already been placed with the old offset, so the new one needs another
    // frame.
    window.refresh();
}

void Div::paint(Bounds bounds, Window& window, App& app) {
    if (style_.layout.display == Display::None) return;
    // A box hidden until its group is hovered (a row's own buttons) shows
    // through its group hover style.
    if (!style_.visible) {
        // Tried on a copy just to learn whether a hovered group makes the box visible. The style
        // that is drawn is built afresh below, with the other states applied in order.
        Style shown = style_;
        if (i_)
            for (auto& [group, f] : i_->group_hover)
                if (window.is_group_hovered(group)) f(shown);
        if (!shown.visible) return;
    }
    if (global_id_) window.push_global_id(global_id_);

    // The box's state lives while the box keeps being drawn.
    if (global_id_ && i_) window.element_state<DivState>(global_id_).hitbox = hitbox_;
    // Later states override earlier ones: hover, group hover, active, then drag-over. The layout
    // is already done, so a size set by these styles doesn't resize the box; colors, border and
    // clipping do follow them.
    Style style = style_;
    bool hovered = hitbox_ && window.is_hovered(hitbox_);
    if (i_) {
        if (i_->hover && hovered) i_->hover(style);
        for (auto& [group, f] : i_->group_hover)
            if (window.is_group_hovered(group)) f(style);
        if (i_->active && hovered && global_id_ && window.element_state<DivState>(global_id_).pressed) i_->active(style);
        if (const ActiveDrag* drag = app.active_drag(); drag && hovered)
            for (auto& d : i_->drops)
                if (d.over_style && d.type == drag->type) d.over_style(style);
    }

    window.push_opacity(std::clamp(style.opacity, 0.f, 1.f));
    bool text = !style.text.empty();
    if (text) window.push_text_style(style.text);

    CornerRadii radii = resolve_radii(style.corner_radii, window.rem_size(), bounds.size);
    // Painted back to front: shadows, then the background and border, then the children further
    // down.
    if (!style.shadows.empty()) window.paint_shadows(bounds, radii, style.shadows);
    bool border = any_nonzero(style.layout.border) && !style.border_color.transparent();
    if (style.background.visible() || border) {
        Quad q;
        q.bounds = bounds;
        q.background = style.background;
        q.corner_radii = radii;
        if (border) {
            q.border_widths = style.layout.border;
            q.border_color = style.border_color;
        }
        window.paint_quad(q);
    }

    if (style.cursor && hitbox_) window.set_cursor_style(*style.cursor, hitbox_);
    bool node = i_ && (i_->key_context || i_->focus || !i_->keys.empty() || !i_->actions.empty());
    // Only boxes that deal with keys, focus or actions get a node. It is pushed before the calls
    // that fill it and popped after the children, so that their nodes nest inside.
    if (node) {
        window.push_dispatch_node();
        if (i_->key_context) window.set_key_context(*i_->key_context);
        if (i_->focus) {
            window.set_focus_handle(i_->focus);
            window.note_painted_focus(i_->focus, bounds);
        }
        if (i_->focus && i_->tab_stop) window.register_tab_stop(i_->focus);
        if (i_->focus && i_->tab_trap) window.register_tab_trap(i_->focus);
        for (auto& k : i_->keys) window.on_key_event(k);
        for (auto& a : i_->actions) window.on_any_action(a.type, a.phase, a.fn);
    }
    if (i_) register_listeners(bounds, window, app);
    const bool access = push_access(bounds, window);
    // A clickable box with no accessibility node of its own offers its click to the controls
    // inside it; push_access picks it up through inherited_access_press.
    const bool press = !access && i_ && i_->on_click && window.accessibility_active();
    if (press) window.push_access_press(i_->on_click);

    const bool clip = style.layout.overflow.x != Overflow::Visible || style.layout.overflow.y != Overflow::Visible;
    // Starts after the box's own shadow and border are painted, so only the children are cut to
    // the rounded shape.
    if (clip) window.push_content_mask(bounds, radii);
    const bool skip = i_ && i_->skip_tab_stops;
    if (skip) window.push_tab_skip();
    for (auto& c : children_) c.paint(window, app);
    if (skip) window.pop_tab_skip();
    if (clip) window.pop_content_mask();

    // Runs after the children and outside the clip, so what these callbacks paint lies over the
    // content and may reach past the box.
    if (i_)
        for (auto& f : i_->paint_bounds) f(bounds, window, app);
    if (press) window.pop_access_press();
    if (access) window.pop_access();
    if (node) window.pop_dispatch_node();
    if (text) window.pop_text_style();
    window.pop_opacity();
    if (global_id_) window.pop_element_id();
}

// Returns whether a node was pushed; paint has to pop it in exactly that case, after the children.
bool Div::push_access(Bounds bounds, Window& window) {
    if (!i_ || !i_->access || !window.accessibility_active()) return false;
    // Moved out, so the description serves one paint: a second paint of the same element would add
    // no node.
    Accessible info = std::move(*i_->access);
    i_->access.reset();
    // Only a control that is pressed takes the click around it: a dialog
    // inside a backdrop that closes on a click does not.
    const bool pressed_role = info.role == AccessRole::Button || info.role == AccessRole::Tab ||
                              info.role == AccessRole::MenuItem || info.role == AccessRole::ListItem;
    const auto* around = i_->on_click || !pressed_role ? nullptr : window.inherited_access_press();
    // Actions the caller gave are kept as they are. A press is added only when there are none and
    // a click exists, the box's own before the one around it.
    if (info.actions.empty() && (i_->on_click || around)) {
        auto click = i_->on_click ? i_->on_click : *around;
        // There is no pointer position for such a press, so down and up both report the box's
        // centre, and the keyboard flag lets handlers tell it from a mouse click.
        const Point centre{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
        info.actions.push_back({"press", [click, centre](Window& w, App& a) {
                                    ClickEvent e;
                                    e.down.position = centre;
                                    e.down.click_count = 1;
                                    e.up.position = centre;
                                    e.keyboard = true;
                                    click(e, w, a);
                                }});
    }
    return window.push_access(std::move(info), bounds, i_->focus.id());
}

// Called from paint when i_ exists. The closures hold copies and ids instead of the element,
// because events arrive after painting.
void Div::register_listeners(Bounds bounds, Window& window, App&) {
    I& i = *i_;
    const HitboxId hb = hitbox_;
    const std::uint64_t gid = global_id_;
    const WindowId wid = window.id();

    // An ordinary listener needs the box's hitbox to be hovered. An out listener compares the
    // position with the plain bounds, so a press on something that covers the box still counts as
    // inside, and it works with no hitbox at all.
    for (std::size_t k = 0; k < i.mouse.size(); ++k) {
        bool out = std::find(i.out_listeners.begin(), i.out_listeners.end(), k) != i.out_listeners.end();
        MouseListener l = i.mouse[k];
        window.on_mouse_listener([l, hb, out, bounds](const InputEvent& ev, DispatchPhase p, Window& w, App& a) {
            bool over = hb && w.is_hovered(hb);
            if (out) {
                Point pos;
                if (auto* d = std::get_if<MouseDownEvent>(&ev))
                    pos = d->position;
                else if (auto* u = std::get_if<MouseUpEvent>(&ev))
                    pos = u->position;
                else
                    return;
                if (bounds.contains(pos)) return;
            } else if (!over) {
                return;
            }
            l(ev, p, w, a);
        });
    }

    if (i.focus) {
        FocusHandle h = i.focus;
        const bool takes = i.focus_on_press, stop = i.tab_stop;
        window.on_mouse_event<MouseDownEvent>([h, hb, takes, stop](const MouseDownEvent& e, DispatchPhase p, Window& w, App&) {
            if (p != DispatchPhase::Bubble || e.button != MouseButton::Left || !w.is_hovered(hb)) return;
            // A focusable box either takes the focus on a press or, if it is merely a tab stop,
            // sets the tab origin and leaves the focus alone.
            if (takes)
                w.focus(h);
            else if (stop)
                w.set_tab_origin(h);
        });
    }

    // Press and release are separate events, usually with a repaint between them, so the press is
    // kept in DivState. Without an id there is no state to join them.
    if (gid && (i.on_click || i.active || i.drag)) {
        auto click = i.on_click;
        auto drag = i.drag;
        window.on_mouse_event<MouseDownEvent>([gid, hb, bounds](const MouseDownEvent& e, DispatchPhase p, Window& w, App&) {
            if (p != DispatchPhase::Bubble || e.button != MouseButton::Left || !w.is_hovered(hb)) return;
            auto& s = w.element_state<DivState>(gid);
            s.pending_click = e;
            s.drag_start = e.position - bounds.origin;
            s.pressed = true;
            w.refresh();
        });
        window.on_mouse_event<MouseUpEvent>([gid, hb, click](const MouseUpEvent& e, DispatchPhase p, Window& w, App& a) {
            auto& s = w.element_state<DivState>(gid);
            // This pass has no hover test before it, so a release anywhere ends the press and any
            // drag not yet started. The pending click survives only if the pointer is over the
            // box, for the bubble pass to take.
            if (p == DispatchPhase::Capture) {
                if (s.pressed) w.refresh();
                s.pressed = false;
                s.drag_start.reset();
                if (!w.is_hovered(hb)) s.pending_click.reset();
                return;
            }
            if (e.button != MouseButton::Left) return;
            // Emptied before the callback runs, so one press gives at most one click whatever the
            // callback does.
            auto down = std::exchange(s.pending_click, std::nullopt);
            if (down && click && w.is_hovered(hb)) click(ClickEvent{*down, e}, w, a);
        });
        if (drag) {
            window.on_mouse_event<MouseMoveEvent>([gid, drag, wid, bounds](const MouseMoveEvent& e, DispatchPhase p, Window& w, App& a) {
                // Listens in the capture phase without a hover test, since a fast pointer may have
                // left the box before the threshold is reached.
                if (p != DispatchPhase::Capture || a.has_active_drag()) return;
                auto& s = w.element_state<DivState>(gid);
                if (!s.drag_start || e.pressed_button != MouseButton::Left) return;
                Point grab = *s.drag_start;
                // Origin plus grab is the point of the press. Pressed at (110, 60), a move to
                // (111, 61) is about 1.4 away and does nothing; (112, 60) is 2 away and starts the
                // drag.
                Point moved = e.position - (bounds.origin + grab);
                if (std::hypot(moved.x, moved.y) < kDragThreshold) return;
                s.drag_start.reset();
                // Without this the release that ends the drag over its own box would also count as
                // a click.
                s.pending_click.reset();
                ActiveDrag d;
                d.type = drag->type;
                d.value = drag->value;
                d.cursor_offset = grab;
                d.cursor = drag->cursor;
                d.window = wid;
                auto view = drag->view;
                d.view = [view, grab](Window& ww, App& aa) { return view(grab, ww, aa); };
                a.set_active_drag(std::move(d));
            });
        }
    }

    for (auto& d : i.drops) {
        if (!d.on_drop) continue;
        auto drop = d;
        window.on_mouse_event<MouseUpEvent>([drop, hb](const MouseUpEvent&, DispatchPhase p, Window& w, App& a) {
            if (p != DispatchPhase::Bubble || !w.is_hovered(hb)) return;
            const ActiveDrag* active = a.active_drag();
            if (!active || active->type != drop.type) return;
            // Holds the value while on_drop runs, since the callback may end the drag that
            // `active` points to.
            auto keep = active->value;
            drop.on_drop(keep.get(), w, a);
        });
    }

    if (gid && i.on_hover) {
        auto on_hover = i.on_hover;
        // Shared by the move and exit listeners. The new value is stored before the callback, so
        // an event handled inside it doesn't report the same change twice.
        auto check = [gid, hb, on_hover](Window& w, App& a) {
            auto& s = w.element_state<DivState>(gid);
            bool now = w.is_hovered(hb);
            if (now == s.hovered) return;
            s.hovered = now;
            on_hover(now, w, a);
        };
        window.on_mouse_event<MouseMoveEvent>([check](const MouseMoveEvent&, DispatchPhase p, Window& w, App& a) {
            if (p == DispatchPhase::Capture) check(w, a);
        });
        // Leaving the window may bring no further move over it, so the end of the hover is checked
        // here too.
        window.on_mouse_event<MouseExitEvent>([check](const MouseExitEvent&, DispatchPhase p, Window& w, App& a) {
            if (p == DispatchPhase::Capture) check(w, a);
        });
    }

    if (gid && i.tooltip) {
        TooltipBuilder build = i.tooltip;
        const bool reachable = i.tooltip_reachable;
        window.on_mouse_event<MouseMoveEvent>([gid, hb, build, wid, reachable](const MouseMoveEvent& e, DispatchPhase p, Window& w,
                                                                               App& a) {
            if (p != DispatchPhase::Capture) return;
            auto& s = w.element_state<DivState>(gid);
            // A running drag counts as being off the box: it stops the wait and hides the tooltip
            // at once, even a reachable one.
            if (!w.is_hovered(hb) || a.has_active_drag()) {
                s.tooltip_task.cancel();
                // The pointer has reached the card, so the hide that began when it left the box is
                // called off.
                if (reachable && !a.has_active_drag() && w.over_tooltip(gid, e.position)) {
                    s.hide_task.cancel();
                    return;
                }
                if (reachable && !a.has_active_drag() && w.shows_tooltip(gid)) {
                    // Shown and left toward it: the pointer gets a moment
                    // to reach the card before it goes.
                    if (!s.hide_task.active())
                        s.hide_task = a.spawn_after(kTooltipGrace, [gid, wid](App& app) {
                            // The timer may fire after the window has closed, so it looks the
                            // window up by id instead of holding a reference.
                            Window* win = app.window(wid);
                            if (!win) return;
                            auto& st = win->element_state<DivState>(gid);
                            if (win->is_hovered(st.hitbox) || win->over_tooltip(gid, win->mouse_position())) return;
                            win->hide_tooltip(gid);
                        });
                    return;
                }
                w.hide_tooltip(gid);
                return;
            }
            s.hide_task.cancel();
            // The wait runs from the first move over the box and isn't restarted by later ones, so
            // the tooltip is anchored where the pointer was then. Nothing starts while a tooltip
            // is visible.
            if (s.tooltip_task.active() || w.tooltip_visible()) return;
            Point anchor = e.position;
            s.tooltip_task = a.spawn_after(kTooltipDelay, [gid, build, wid, anchor](App& app) {
                Window* win = app.window(wid);
                // Asked again with the latest hitbox, because the box may have moved from under a
                // resting pointer during the wait.
                if (win && win->is_hovered(win->element_state<DivState>(gid).hitbox)) win->show_tooltip(gid, anchor, build);
            });
        });
        // Used for a press anywhere in the window and for leaving it. Neither gives the grace that
        // a reachable tooltip gets on a move.
        auto hide = [gid](Window& w) {
            w.element_state<DivState>(gid).tooltip_task.cancel();
            w.hide_tooltip(gid);
        };
        window.on_mouse_event<MouseDownEvent>([hide](const MouseDownEvent&, DispatchPhase p, Window& w, App&) {
            if (p == DispatchPhase::Capture) hide(w);
        });
        window.on_mouse_event<MouseExitEvent>([hide](const MouseExitEvent&, DispatchPhase p, Window& w, App&) {
            if (p == DispatchPhase::Capture) hide(w);
        });
        // Keep the state alive while the tooltip shows.
        window.element_state<DivState>(gid);
    }

    const bool scroll_x = style_.layout.overflow.x == Overflow::Scroll;
    const bool scroll_y = style_.layout.overflow.y == Overflow::Scroll;
    // Scrolling needs somewhere to keep its offset: a handle, or the state of a box with an id.
    if ((scroll_x || scroll_y) && (gid || i.scroll)) {
        std::optional<ScrollHandle> handle = i.scroll;
        // Turns wheel steps given in lines into pixels: with a rem of 16, one line is 20.
        float line = window.rem_size() * 1.25f;
        // The default capture takes only locals here. Naming a member such as style_ would capture
        // the element's pointer, which the listener may outlive.
        window.on_mouse_event<ScrollWheelEvent>([=](const ScrollWheelEvent& e, DispatchPhase p, Window& w, App& a) {
            if (p != DispatchPhase::Bubble || !w.is_hovered(hb)) return;
            Point d = e.delta.pixels(line);
            DivState* st = handle ? nullptr : &w.element_state<DivState>(gid);
            Point& off = handle ? handle->state().offset : st->scroll_offset;
            Size lim = handle ? handle->max_offset() : st->max_scroll;
            Point before = off;
            if (scroll_x) off.x = std::clamp(off.x + d.x, -lim.width, 0.f);
            if (scroll_y) off.y = std::clamp(off.y + d.y, -lim.height, 0.f);
            // At the end of its range the box leaves the event alone, so a scroll box around it
            // can take it: at -210 of 210, a further -20 changes nothing and the event goes on.
            if (!(off == before)) {
                w.refresh();
                a.stop_propagation();
            }
        });
    }
}

}  // namespace lorv::ui
