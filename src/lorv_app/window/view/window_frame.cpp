/*
 * Draws the window's own frame controls: a title area that moves the window, the minimise,
 * maximise and close buttons, and the bands at the border that resize it. A left press arms a
 * small state kept by the window, and the next mouse move hands the move over to the window; the
 * title bar adds its double click to that same gesture. Buttons and bands occlude what lies
 * beneath them, so their presses do not arm a move there. The maximised state is read while
 * building, so the elements have to be built again when it changes.
 */
#include "lorv_app/window/view/window_frame.hpp"

#include <string>

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_kit/tooltip.hpp"

namespace lorv_app::window::view {

namespace {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace i18n = lorv_app::i18n;

namespace msg = lorv_app::i18n::msg;

void set_armed(const Entity<WindowMoveArm>& arm, App& app, bool armed) {
    arm.update(app, [armed](WindowMoveArm& a, Context<WindowMoveArm>&) { a.armed = armed; });
}

// A state that cannot be read counts as not armed, so no move starts.
bool is_armed(const Entity<WindowMoveArm>& arm, App& app) {
    const WindowMoveArm* a = arm.read(app);
    return a && a->armed;
}

// One of the window buttons: a tile that keeps its presses from the title
// area beneath it.
AnyElement window_button(std::string id, AnyElement glyph, Hsla hover, Hsla hover_text, std::string tip,
                         std::function<void(Window&)> run) {
    // The id has to differ between the buttons of a window. The height follows the parent, so the
    // row that holds the buttons needs a height of its own.
    return AnyElement(div()
                          .id(ElementId(std::move(id)))
                          .occlude()
                          .flex()
                          .items_center()
                          .justify_center()
                          .w(px(kWindowButtonWidth))
                          .h_full()
                          .hover([hover, hover_text](Style& s) {
                              s.background = hover;
                              s.text.color = hover_text;
                          })
                          .tooltip(lorv::kit::tooltip(std::move(tip)))
                          .on_click([run = std::move(run)](const ClickEvent&, Window& w, App&) { run(w); })
                          .child(std::move(glyph)));
}

// A band's direction and the pointer shape shown over it, kept together so that the two match.
struct Edge {
    ResizeEdge edge;
    CursorStyle cursor;
};

}  // namespace

// The move starts on the first mouse move after the press, not on the press itself, so a plain
// click or double click stays a click. The armed flag lives in state keyed by `key`, which
// outlasts the element built for one frame; two areas with the same key in the same place would
// share it.
Div window_move_gesture(Div element, std::string_view key, Window& window, App& app) {
    auto arm = window.use_keyed_state<WindowMoveArm>(ElementId(std::string(key)), app,
                                                     [](App&) { return WindowMoveArm{}; });
    // A release inside or outside the element disarms, and so does a press elsewhere; otherwise a
    // later move with no button held would drag the window.
    return std::move(element)
        .on_mouse_down(MouseButton::Left, [arm](const MouseDownEvent&, Window&, App& a) { set_armed(arm, a, true); })
        .on_mouse_down_out([arm](const MouseDownEvent&, Window&, App& a) { set_armed(arm, a, false); })
        .on_mouse_move([arm](const MouseMoveEvent&, Window& w, App& a) {
            if (!is_armed(arm, a)) return;
            // Disarmed before the move begins, so further mouse moves do not start it again even
            // if the release never arrives here.
            set_armed(arm, a, false);
            w.start_window_move();
        })
        .on_mouse_up(MouseButton::Left, [arm](const MouseUpEvent&, Window&, App& a) { set_armed(arm, a, false); })
        .on_mouse_up_out([arm](const MouseUpEvent&, Window&, App& a) { set_armed(arm, a, false); });
}

Div title_bar_drag(Div element, std::string_view key, Window& window, App& app) {
    return window_move_gesture(std::move(element), key, window, app)
        .id(ElementId(std::string(key)))
        .on_click([](const ClickEvent& e, Window& w, App&) {
            // Clicks made from the keyboard do not count, and the test is for exactly 2, so a
            // third quick click does not act again.
            if (!e.is_keyboard() && e.click_count() == 2) w.titlebar_double_click();
        });
}

// Builds the buttons from the current theme and window state. Minimise and maximise act on the
// window directly, while close goes through an action so that its handlers run.
AnyElement window_buttons(Window& window, App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    const Hsla fg = t.color(Slot::MutedForeground);
    const Hsla hover = t.color(Slot::SecondaryHoverBackground);
    const Hsla text = t.color(Slot::Foreground);
    auto icon = [&](lorv::kit::IconName name) { return AnyElement(lorv::kit::Icon(name).size(14)); };
    // The maximise glyph: an outlined square; restored, two offset squares.
    const bool maximized = window.is_maximized();
    // An 8 px outline placed by its offset inside the glyph's frame, which is positioned relative
    // for that reason.
    auto square = [&](float x, float y) {
        return AnyElement(div().position_absolute().left(px(x)).top(px(y)).w(px(8)).h(px(8)).border(1).border_color(fg));
    };
    // Two squares at (3, 0) and (0, 3) just fill the 11 px frame, as 3 + 8 = 11. The single square
    // at (1, 1) ends at 9, so its frame is cut to 10 px to leave 1 px on each side.
    auto frame = div().position_relative().w(px(11)).h(px(11));
    if (maximized)
        frame.child(square(3, 0)).child(square(0, 3));
    else
        frame.child(square(1, 1)).w(px(10)).h(px(10));
    // The close button alone takes the danger colours under the pointer; the other two share the
    // plain hover colours.
    const Hsla danger = t.color(Slot::DangerBackground);
    const Hsla danger_text = t.color(Slot::DangerForeground);
    return AnyElement(
        div()
            .id("window-buttons")
            .flex()
            .flex_row()
            .flex_none()
            .h_full()
            .text_color(fg)
            .child(window_button("window-minimize", icon(lorv::kit::IconName::Minus), hover, text,
                                 std::string(i18n::t(msg::MinimizeWindow)), [](Window& w) { w.minimize(); }))
            .child(window_button("window-maximize", AnyElement(std::move(frame)), hover, text,
                                 std::string(i18n::t(msg::ZoomWindow)), [](Window& w) { w.zoom(); }))
            .child(window_button("window-close", icon(lorv::kit::IconName::Close), danger, danger_text,
                                 std::string(i18n::t(msg::Close)), [](Window& w) {
                                     // Through the action, so the window's workspace is let go of first.
                                     w.dispatch_action(lorv_app::actions::CloseWindow{});
                                 })));
}

void add_resize_edges(Div& root, Window& window) {
    // A maximised or fullscreen window gets no bands, so its border pixels stay with the content.
    if (window.is_maximized() || window.is_fullscreen()) return;
    constexpr float b = kResizeBand;
    // Corners are squares twice the band's thickness, and the straight bands begin and end where
    // the corners do, so no two overlap. With a band of 5 px, the top one would be 5 px high and
    // start 10 px in, beside a corner of 10 by 10.
    constexpr float c = 2 * kResizeBand;
    auto band = [](Edge e) {
        // The edge's numeric value completes the id, which keeps the eight bands apart.
        auto d = div()
                     .id(ElementId("window-edge", static_cast<std::uint64_t>(e.edge)))
                     .occlude()
                     .position_absolute()
                     .cursor(e.cursor)
                     .on_mouse_down(MouseButton::Left, [edge = e.edge](const MouseDownEvent&, Window& w, App& a) {
                         // Keeps the press from the handlers of the elements around the band, so
                         // that a resize does not also count as a press there.
                         a.stop_propagation();
                         w.start_window_resize(edge);
                     });
        return d;
    };
    using E = ResizeEdge;
    using C = CursorStyle;
    root.child(AnyElement(band({E::Top, C::ResizeUpDown}).top(px(0)).left(px(c)).right(px(c)).h(px(b))));
    root.child(AnyElement(band({E::Bottom, C::ResizeUpDown}).bottom(px(0)).left(px(c)).right(px(c)).h(px(b))));
    root.child(AnyElement(band({E::Left, C::ResizeLeftRight}).left(px(0)).top(px(c)).bottom(px(c)).w(px(b))));
    root.child(AnyElement(band({E::Right, C::ResizeLeftRight}).right(px(0)).top(px(c)).bottom(px(c)).w(px(b))));
    // Opposite corners share a diagonal pointer: top left with bottom right, top right with bottom
    // left.
    root.child(AnyElement(band({E::TopLeft, C::ResizeUpLeftDownRight}).top(px(0)).left(px(0)).w(px(c)).h(px(c))));
    root.child(AnyElement(band({E::TopRight, C::ResizeUpRightDownLeft}).top(px(0)).right(px(0)).w(px(c)).h(px(c))));
    root.child(
        AnyElement(band({E::BottomLeft, C::ResizeUpRightDownLeft}).bottom(px(0)).left(px(0)).w(px(c)).h(px(c))));
    root.child(
        AnyElement(band({E::BottomRight, C::ResizeUpLeftDownRight}).bottom(px(0)).right(px(0)).w(px(c)).h(px(c))));
}

}  // namespace lorv_app::window::view
