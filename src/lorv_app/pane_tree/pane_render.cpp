/*
 * Turns a pane tree into nested flex elements by recursion: `render_pane` picks leaf or split, and
 * a split calls it again for both children. What has to last between frames lives behind shared
 * pointers, the ratio and drag flag in the split, the hovered grip and the pane drag in the
 * chrome. Mouse listeners write to these and, where the picture changes, ask the window for a
 * refresh, so the next render shows the result. A grip only starts a pane drag; the drop is
 * handled by whoever renders the tree.
 */
#include "lorv_app/pane_tree/pane_render.hpp"

#include <fmt/format.h>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/pane_tree/pending_pane.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_kit/tooltip.hpp"

namespace lorv_app::pane_tree {

namespace {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace i18n = lorv_app::i18n;

// Room kept free above a leaf's content while grips show, so the dots do not cover its first line.
constexpr float kGripPad = 7;
constexpr float kDividerSpan = 5;
// The hit strip is wider than the divider and centred on it: starting 1.5 px before it and 8 px
// wide, it runs from -1.5 to 6.5 over a divider from 0 to 5. Changing one of the three values
// means adjusting the others.
constexpr float kHitSpan = 8;
constexpr float kHitLead = 1.5f;
namespace msg = lorv_app::i18n::msg;

Hsla alpha_times(Hsla c, float f) {
    c.a *= f;
    return c;
}

// The grip's three dots, faded in when the band is entered.
AnyElement grip_dots(EntityId leaf, Hsla fg, const std::string& group) {
    // `group` must be the name set on the drag handle, since hovering that handle is what raises
    // the dots from 0.3 to 0.8 of the foreground's alpha. The leaf's id in the animation's key
    // keeps the fades of different panes apart.
    auto dots = div().flex().flex_row().gap(px(3));
    for (int i = 0; i < 3; ++i)
        dots.child(AnyElement(div().size(px(3)).rounded_full().bg(alpha_times(fg, 0.3f)).group_hover(group, [fg](Style& s) { s.background = alpha_times(fg, 0.8f); })));
    return AnyElement(with_animation(std::move(dots), ElementId("pane-grip-fade", leaf),
                                     Animation{std::chrono::milliseconds(150), ease_out_quint},
                                     std::function<Div(Div&&, float)>([](Div&& d, float t) { return std::move(d).opacity(t); })));
}

// Two nested areas: a wide band that only reveals the dots, and in its middle an 80 by 12 px
// handle that takes the press. The handle is there even while the dots are hidden.
AnyElement grip_band(const PaneSlot& slot, const PaneChrome& chrome, App& app) {
    const EntityId leaf = slot.id();
    const Hsla fg = lorv::kit::Theme::of(app).color(Slot::Foreground);
    const std::string group = fmt::format("pane-grip-{}", leaf);
    auto revealed = chrome.revealed;
    auto drag_state = chrome.drag_state;
    auto handle = div()
                      .id(ElementId("pane-drag-handle", leaf))
                      .w(px(80))
                      .h(px(12))
                      .flex()
                      .items_start()
                      .justify_center()
                      .pt(px(2))
                      .cursor(CursorStyle::OpenHand)
                      .group(group)
                      .tooltip(lorv::kit::tooltip(std::string(i18n::t(msg::DragToMovePane))))
                      .on_mouse_down(MouseButton::Left,
                                     [drag_state, leaf](const MouseDownEvent&, Window&, App&) {
                                         // Clearing the zone matters: one left from an earlier
                                         // drag could otherwise be used by a drop before a new
                                         // zone is found.
                                         drag_state->pane = leaf;
                                         drag_state->zone.reset();
                                     })
                      .on_drag<DragPane>(
                          DragPane{leaf},
                          [](const DragPane&, Point, Window&, App&) { return AnyElement(div()); },
                          CursorStyle::ClosedHand);
    if (*revealed == leaf) handle.child(grip_dots(leaf, fg, group));
    auto row = div().position_absolute().top(px(0)).left(px(0)).right(px(0)).flex().justify_center().child(
        AnyElement(std::move(handle)));
    // The band is a fifth of the leaf's height but at least 24 px: 120 px in a leaf of 600, 24 px
    // in one of 100.
    return AnyElement(div()
                          .id(ElementId("pane-grip-band", leaf))
                          .position_absolute()
                          .top(px(0))
                          .left(px(0))
                          .right(px(0))
                          .h(relative(0.2f))
                          .min_h(px(24))
                          .on_hover([revealed, leaf](bool over, Window& w, App&) {
                              // A leaf clears the mark only while it is still its own. When the
                              // pointer crosses to a neighbour and the neighbour's enter event
                              // comes first, the late leave event must not hide the neighbour's
                              // dots.
                              if (over && *revealed != leaf) {
                                  *revealed = leaf;
                                  w.refresh();
                              } else if (!over && *revealed == leaf) {
                                  revealed->reset();
                                  w.refresh();
                              }
                          })
                          .child(AnyElement(std::move(row))));
}

// Four 1 px lines set 2 px in from the edges of the leaf, in a layer that takes no room from the
// content.
AnyElement broadcast_frame() {
    std::vector<AnyElement> lines;
    auto line = [] { return div().position_absolute().bg(kBroadcastColour); };
    lines.emplace_back(line().top(px(2)).left(px(2)).right(px(2)).h(px(1)));
    lines.emplace_back(line().bottom(px(2)).left(px(2)).right(px(2)).h(px(1)));
    lines.emplace_back(line().top(px(2)).bottom(px(2)).left(px(2)).w(px(1)));
    lines.emplace_back(line().top(px(2)).bottom(px(2)).right(px(2)).w(px(1)));
    return AnyElement(div().position_absolute().inset(px(0)).children(std::move(lines)));
}

// Stacks content, broadcast frame and grip band in that order, so the grip stays on top. The frame
// hangs on the outer element, outside the content's padding and opacity.
AnyElement render_leaf(const PaneSlot& slot, const PaneChrome& chrome, Window& window, App& app) {
    const auto focus = slot.focus(app);
    // A slot without a focus handle counts as unfocused. Focus anywhere inside the pane is enough,
    // such as in a child element of its view.
    const bool focused = focus && focus->contains_focused(window);
    const bool dragging_this = chrome.dragged_pane && *chrome.dragged_pane == slot.id();
    const float o = leaf_opacity(dragging_this, chrome.dim_inactive, focused);
    auto content = div().size_full();
    if (chrome.show_grips) content.pt(px(kGripPad));
    if (const auto* t = slot.as_terminal()) {
        // A terminal is dimmed through its paint state, with no opacity put on the element around
        // it.
        t->update(app, [o](TerminalView& v, Context<TerminalView>&) { v.paint_state.dim = o; });
        content.child(AnyElement(AnyView(*t)));
    } else if (const auto* p = slot.as_pending()) {
        p->update(app, [o](PendingPane& v, Context<PendingPane>&) { v.opacity = o; });
        if (o < 1) content.opacity(o);
        content.child(AnyElement(AnyView(*p)));
    }
    auto outer = div().size_full().position_relative().overflow_hidden().child(AnyElement(std::move(content)));
    if (slot.is_terminal() && chrome.broadcasting && chrome.broadcasting(slot.id()))
        outer.child(broadcast_frame());
    // Grips disappear from all leaves while a pane is being dragged, so their bands do not react
    // under the pointer.
    if (chrome.show_grips && !chrome.dragged_pane) outer.child(grip_band(slot, chrome, app));
    return AnyElement(std::move(outer));
}

// Lays out first child, divider and second child along the split's axis, and adds an invisible
// element that measures the container. A divider drag writes straight into the split's shared
// ratio, which the next render reads back.
AnyElement render_split(const Pane::Split& s, const PaneChrome& chrome, Window& window, App& app) {
    const bool horizontal = s.axis == Axis::Horizontal;
    const float r = s.read_ratio();
    const auto& theme = lorv::kit::Theme::of(app);
    const Hsla border = theme.color(Slot::Border);
    const Hsla drag_border = theme.color(Slot::DragBorder);
    // Made anew for each render and filled at paint; the move listener shares it to turn window
    // positions into a share of this container.
    auto bounds = std::make_shared<std::optional<Bounds>>();
    auto ratio = s.ratio;
    auto dragging = s.dragging;
    auto changed = chrome.on_layout_changed;

    auto measure = div().position_absolute().size_full().on_paint_bounds([bounds, ratio, dragging, horizontal, changed](
                                                                             Bounds b, Window& w, App&) {
        *bounds = b;
        w.on_mouse_event<MouseMoveEvent>([bounds, ratio, dragging, horizontal](const MouseMoveEvent& e, DispatchPhase p,
                                                                               Window& ww, App&) {
            if (p != DispatchPhase::Capture || !*dragging || !*bounds) return;
            const Bounds& bb = **bounds;
            const float extent = horizontal ? bb.size.width : bb.size.height;
            // Written as a negation so that a NaN extent is turned away along with zero, before
            // the division.
            if (!(extent > 0)) return;
            // With a container starting at x 200 and 1000 px wide, a pointer at 450 is 250 px
            // along and gives a ratio of 0.25 before clamping.
            const float along = horizontal ? e.position.x - bb.origin.x : e.position.y - bb.origin.y;
            *ratio = clamp_ratio(along / extent);
            ww.refresh();
        });
        // The flag singles out the split whose divider was pressed, as each split listens for
        // releases. A press and release without any movement still reports a changed layout.
        w.on_mouse_event<MouseUpEvent>([dragging, changed](const MouseUpEvent&, DispatchPhase p, Window& ww, App& a) {
            if (p != DispatchPhase::Capture || !*dragging) return;
            *dragging = false;
            ww.refresh();
            if (changed) changed(a);
        });
    });

    // The zero basis and zero minimum size let the ratio alone decide the share, whatever the
    // content would like: 1005 px less the 5 px divider at a ratio of 0.3 gives 300 and 700.
    auto wrapper = [&](float grow, const Pane& child) {
        return AnyElement(div().flex_grow(grow).flex_shrink(1).flex_basis(px(0)).min_w(px(0)).min_h(px(0)).child(
            render_pane(child, chrome, window, app)));
    };

    // The address of the shared ratio tells one split from another, so hovering one divider does
    // not light up the rest.
    const std::string group = fmt::format("split-divider-{}", reinterpret_cast<std::uintptr_t>(ratio.get()));
    auto line = div().bg(*dragging ? drag_border : border).group_hover(group, [drag_border](Style& st) {
        st.background = drag_border;
    });
    if (horizontal)
        line.w(px(1)).h_full();
    else
        line.h(px(1)).w_full();
    auto hit = div()
                   .position_absolute()
                   .cursor(horizontal ? CursorStyle::ResizeColumn : CursorStyle::ResizeRow)
                   .on_mouse_down(MouseButton::Left, [dragging](const MouseDownEvent&, Window& w, App&) {
                       *dragging = true;
                       w.refresh();
                   });
    if (horizontal)
        hit.w(px(kHitSpan)).h_full().left(px(-kHitLead)).top(px(0));
    else
        hit.h(px(kHitSpan)).w_full().top(px(-kHitLead)).left(px(0));
    auto divider = div().group(group).flex_grow(0).flex_shrink(0).flex().items_center().justify_center().position_relative();
    if (horizontal)
        divider.w(px(kDividerSpan)).h_full();
    else
        divider.h(px(kDividerSpan)).w_full();
    divider.child(AnyElement(std::move(line))).child(AnyElement(std::move(hit)));

    auto container = div().size_full().position_relative().flex();
    if (horizontal)
        container.flex_row();
    else
        container.flex_col();
    return AnyElement(std::move(container)
                          .child(AnyElement(std::move(measure)))
                          .child(wrapper(r, *s.first))
                          .child(AnyElement(std::move(divider)))
                          .child(wrapper(1 - r, *s.second)));
}

}  // namespace

// The order decides: a dragged pane gets 0.45 whether or not it is focused, and the dimming of
// 0.55 is looked at only after that.
float leaf_opacity(bool dragging_this, bool dim_inactive, bool focused) {
    if (dragging_this) return 0.45f;
    if (dim_inactive && !focused) return 0.55f;
    return 1.f;
}

// A pane that is neither leaf nor split gives an empty element, so callers can add the result
// without a check.
AnyElement render_pane(const Pane& pane, const PaneChrome& chrome, Window& window, App& app) {
    if (const auto* l = pane.as_leaf()) return render_leaf(l->slot, chrome, window, app);
    if (const auto* s = pane.as_split()) return render_split(*s, chrome, window, app);
    return AnyElement(div());
}

}  // namespace lorv_app::pane_tree
