#pragma once
// `div()`: the box element. It lays out its children with its style and,
// given an id, keeps state across frames for hover, clicks, drags,
// tooltips and scrolling. Listeners that need the pointer over the box use
// its hitbox, which `occlude()` makes block the boxes beneath.

#include "lorv_ui/app.hpp"
#include "lorv_ui/element.hpp"
#include "lorv_ui/focus.hpp"
#include "lorv_ui/scroll.hpp"
#include "lorv_ui/styled.hpp"
#include "lorv_ui/view.hpp"
#include "lorv_ui/window_frame.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace lorv::ui {

struct ClickEvent {
    MouseDownEvent down;
    MouseUpEvent up;
    // Set by controls that turn a key (Enter, Space) into a click.
    bool keyboard = false;
    // 2 for the second click of a double click.
    int click_count() const { return down.click_count; }
    // Clicks made with the keyboard (a focused button and Enter) report
    // true; pointer clicks false.
    bool is_keyboard() const { return keyboard; }
    Modifiers modifiers() const { return up.modifiers; }
};

using TooltipBuilder = std::function<AnyElement(Window&, App&)>;

class Div : public Element, public Styled<Div> {
public:
    Div() = default;
    Div(Div&&) noexcept = default;
    Div& operator=(Div&&) noexcept = default;
    Style& style_ref() { return style_; }

    Div&& id(ElementId id) {
        id_ = std::move(id);
        return std::move(*this);
    }
    Div&& child(AnyElement e) {
        if (e) children_.push_back(std::move(e));
        return std::move(*this);
    }
    template <class T>
    Div&& child(const Entity<T>& view) {
        return child(AnyElement(AnyView(view)));
    }
    Div&& children(std::vector<AnyElement> v) {
        for (auto& e : v)
            if (e) children_.push_back(std::move(e));
        return std::move(*this);
    }
    // Applies `f` when `cond` holds.
    template <class F>
    Div&& when(bool cond, F&& f) {
        if (cond) f(*this);
        return std::move(*this);
    }

    // --- Hover, groups, pressed state ---------------------------------------
    Div&& hover(std::function<void(Style&)> f) {
        return set_i([&](I& i) { i.hover = std::move(f); });
    }
    // Names this box as a hover group for its descendants' group_hover.
    Div&& group(std::string name) {
        return set_i([&](I& i) { i.group = std::move(name); });
    }
    Div&& group_hover(std::string group, std::function<void(Style&)> f) {
        return set_i([&](I& i) { i.group_hover.emplace_back(std::move(group), std::move(f)); });
    }
    Div&& active(std::function<void(Style&)> f) {
        return set_i([&](I& i) { i.active = std::move(f); });
    }
    // Blocks the pointer from the boxes beneath.
    Div&& occlude() {
        return set_i([](I& i) { i.occlude = true; });
    }
    Div&& on_hover(std::function<void(bool, Window&, App&)> f) {
        return set_i([&](I& i) { i.on_hover = std::move(f); });
    }
    Div&& tooltip(TooltipBuilder b) {
        return set_i([&](I& i) { i.tooltip = std::move(b); });
    }
    // A tooltip the pointer may move onto (a hover card whose content is
    // read at leisure): leaving the box, the pointer has a moment to reach
    // the card, and the card stays while the pointer is over it.
    Div&& hover_card(TooltipBuilder b) {
        return set_i([&](I& i) {
            i.tooltip = std::move(b);
            i.tooltip_reachable = true;
        });
    }

    // --- Pointer -------------------------------------------------------------
    // Bubble phase, pointer over the box.
    Div&& on_mouse_down(MouseButton b, std::function<void(const MouseDownEvent&, Window&, App&)> f);
    Div&& on_mouse_up(MouseButton b, std::function<void(const MouseUpEvent&, Window&, App&)> f);
    Div&& on_mouse_move(std::function<void(const MouseMoveEvent&, Window&, App&)> f);
    Div&& on_scroll_wheel(std::function<void(const ScrollWheelEvent&, Window&, App&)> f);
    // Capture phase, pointer over the box, any button.
    Div&& capture_any_mouse_down(std::function<void(const MouseDownEvent&, Window&, App&)> f);
    Div&& capture_any_mouse_up(std::function<void(const MouseUpEvent&, Window&, App&)> f);
    // Capture phase, pointer outside the box's bounds.
    Div&& on_mouse_down_out(std::function<void(const MouseDownEvent&, Window&, App&)> f);
    Div&& on_mouse_up_out(std::function<void(const MouseUpEvent&, Window&, App&)> f);
    // A left press and release over the box (needs an id).
    Div&& on_click(std::function<void(const ClickEvent&, Window&, App&)> f) {
        return set_i([&](I& i) { i.on_click = std::move(f); });
    }

    // --- Drag and drop (needs an id) ------------------------------------------
    // Pressing the box and moving the pointer starts a drag carrying `value`;
    // `view(value, grab_offset, window, app)` draws under the pointer.
    template <class T>
    Div&& on_drag(T value, std::function<AnyElement(const T&, Point, Window&, App&)> view,
                  std::optional<CursorStyle> cursor = std::nullopt);
    template <class T>
    Div&& on_drop(std::function<void(const T&, Window&, App&)> f);
    template <class T>
    Div&& drag_over(std::function<void(Style&)> f);

    // --- Keyboard, focus, actions -----------------------------------------------
    Div&& key_context(std::string_view ctx) {
        return set_i([&](I& i) { i.key_context = KeyContext::parse(ctx); });
    }
    Div&& key_context(KeyContext ctx) {
        return set_i([&](I& i) { i.key_context = std::move(ctx); });
    }
    // A press on the box focuses the handle; keys reach the box's listeners
    // while the handle (or an element inside) has the focus.
    Div&& track_focus(const FocusHandle& h) {
        return set_i([&](I& i) { i.focus = h; });
    }
    // A press leaves the focus where it is: a control that takes no text
    // (a button, a switch) is reached by Tab but not focused by the pointer,
    // so a click on it keeps the keyboard with the pane or field that had it.
    Div&& focus_on_press(bool on) {
        return set_i([&](I& i) { i.focus_on_press = on; });
    }
    // The tracked handle is also reached with Tab and Shift+Tab.
    Div&& tab_stop(bool stop = true) {
        return set_i([&](I& i) { i.tab_stop = stop; });
    }
    // Tab and Shift+Tab from inside the box cycle through its own stops
    // (an overlay keeps the keyboard from the window behind it).
    Div&& trap_tab() {
        return set_i([&](I& i) { i.tab_trap = true; });
    }
    // Tab and Shift+Tab pass over every stop inside the box (a part shown
    // only faded, which the keyboard is not meant to reach).
    Div&& skip_tab_stops(bool skip = true) {
        return set_i([&](I& i) { i.skip_tab_stops = skip; });
    }
    Div&& on_key_down(std::function<void(const KeyDownEvent&, Window&, App&)> f, DispatchPhase p = DispatchPhase::Bubble);
    Div&& on_key_up(std::function<void(const KeyUpEvent&, Window&, App&)> f);
    Div&& on_modifiers_changed(std::function<void(const ModifiersChangedEvent&, Window&, App&)> f);
    // One bubbling listener for every action that reaches the element: a
    // table of many actions puts one listener on it, not one per row, each
    // frame. What it does not take it passes on with `App::propagate`.
    Div&& on_every_action(std::function<void(const Action&, Window&, App&)> f) {
        return set_i([&](I& i) { i.actions.push_back({typeid(Action), DispatchPhase::Bubble, std::move(f)}); });
    }
    template <class A>
    Div&& on_action(std::function<void(const A&, Window&, App&)> f) {
        return set_i([&](I& i) {
            i.actions.push_back({typeid(A), DispatchPhase::Bubble,
                                 [f = std::move(f)](const Action& a, Window& w, App& app) { f(static_cast<const A&>(a), w, app); }});
        });
    }
    template <class A>
    Div&& capture_action(std::function<void(const A&, Window&, App&)> f) {
        return set_i([&](I& i) {
            i.actions.push_back({typeid(A), DispatchPhase::Capture,
                                 [f = std::move(f)](const Action& a, Window& w, App& app) { f(static_cast<const A&>(a), w, app); }});
        });
    }

    // --- Accessibility ---------------------------------------------------------
    // What an assistive client is told about the box; its children's nodes
    // go inside its node. A box that answers clicks is pressed by the
    // client's "press" unless `info` names actions of its own.
    Div&& accessible(Accessible info) {
        return set_i([&](I& i) { i.access = std::move(info); });
    }

    // --- Scrolling and bounds --------------------------------------------------
    // Scrolls with the wheel along the axes whose overflow is Scroll.
    Div&& track_scroll(const ScrollHandle& h) {
        return set_i([&](I& i) { i.scroll = h; });
    }
    // Called while the frame paints, with the box's bounds in window
    // coordinates; may register window-wide listeners for the frame.
    Div&& on_paint_bounds(std::function<void(Bounds, Window&, App&)> f) {
        return set_i([&](I& i) { i.paint_bounds.push_back(std::move(f)); });
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

    struct DragSource {
        std::type_index type{typeid(void)};
        std::shared_ptr<const void> value;
        std::function<AnyElement(Point, Window&, App&)> view;
        std::optional<CursorStyle> cursor;
    };
    struct DropTarget {
        std::type_index type{typeid(void)};
        std::function<void(const void*, Window&, App&)> on_drop;
        std::function<void(Style&)> over_style;
    };

private:
    // What a plain layout box does not need; allocated on first use.
    struct I {
        std::function<void(Style&)> hover, active;
        std::string group;
        std::vector<std::pair<std::string, std::function<void(Style&)>>> group_hover;
        bool occlude = false;
        std::function<void(bool, Window&, App&)> on_hover;
        TooltipBuilder tooltip;
        bool tooltip_reachable = false;
        std::vector<MouseListener> mouse;
        // Indices into `mouse` of listeners that test the bounds instead of the hitbox.
        std::vector<std::size_t> out_listeners;
        std::function<void(const ClickEvent&, Window&, App&)> on_click;
        std::optional<DragSource> drag;
        std::vector<DropTarget> drops;
        std::optional<KeyContext> key_context;
        FocusHandle focus;
        bool focus_on_press = true;
        bool tab_stop = false;
        bool tab_trap = false;
        bool skip_tab_stops = false;
        std::vector<KeyListener> keys;
        std::vector<ActionListener> actions;
        std::optional<ScrollHandle> scroll;
        std::vector<std::function<void(Bounds, Window&, App&)>> paint_bounds;
        std::optional<Accessible> access;
    };
    template <class F>
    Div&& set_i(F&& f) {
        if (!i_) i_ = std::make_unique<I>();
        f(*i_);
        return std::move(*this);
    }
    bool needs_hitbox() const;
    void register_listeners(Bounds bounds, Window& window, App& app);
    // A scrolling box around the focus to bring into view moves to show it.
    void reveal_focus(Bounds bounds, Window& window);
    // Opens the box's accessibility node; false when none was opened.
    bool push_access(Bounds bounds, Window& window);

    std::optional<ElementId> id_;
    Style style_;
    std::vector<AnyElement> children_;
    std::unique_ptr<I> i_;
    // Per frame.
    std::uint64_t global_id_ = 0;
    HitboxId hitbox_ = 0;
    Point scroll_offset_;
};

inline Div div() { return Div(); }

template <class T>
Div&& Div::on_drag(T value, std::function<AnyElement(const T&, Point, Window&, App&)> view, std::optional<CursorStyle> cursor) {
    auto shared = std::make_shared<const T>(std::move(value));
    return set_i([&](I& i) {
        i.drag = DragSource{typeid(T), shared,
                            [shared, view = std::move(view)](Point offset, Window& w, App& app) { return view(*shared, offset, w, app); },
                            cursor};
    });
}

template <class T>
Div&& Div::on_drop(std::function<void(const T&, Window&, App&)> f) {
    return set_i([&](I& i) {
        i.drops.push_back({typeid(T), [f = std::move(f)](const void* v, Window& w, App& app) { f(*static_cast<const T*>(v), w, app); }, {}});
    });
}

template <class T>
Div&& Div::drag_over(std::function<void(Style&)> f) {
    return set_i([&](I& i) { i.drops.push_back({typeid(T), {}, std::move(f)}); });
}

}  // namespace lorv::ui
