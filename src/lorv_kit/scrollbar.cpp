/*
 * Draws a vertical scroll bar on a canvas and turns presses and drags on it into offsets for a
 * ScrollbarHandle. The two adapters give the framework's scroll handle and the virtual list one
 * sign convention, in which scrolling down is negative. Each paint reads the handle, places the
 * thumb with thumb_for and registers mouse listeners that capture that frame's geometry. The grab
 * point is the one thing kept between frames, in keyed Drag state, and a refresh after each change
 * brings the next paint.
 */
#include "lorv_kit/scrollbar.hpp"

#include "lorv_kit/theme.hpp"

namespace lorv::kit {

namespace {

constexpr float kWidth = 10;
// Keeps the thumb large enough to take hold of when the content is very long.
constexpr float kMinThumb = 20;

class FrameworkHandle : public ScrollbarHandle {
public:
    explicit FrameworkHandle(ui::ScrollHandle h) : h_(std::move(h)) {}
    ui::Point offset() const override { return h_.offset(); }
    ui::Size content_size() const override { return h_.content_size(); }
    std::optional<ui::Size> viewport_size() const override { return h_.bounds().size; }
    void set_offset(ui::Point p) override {
        ui::Size max = h_.max_offset();
        // Offsets run from minus the maximum up to 0: with a maximum height of 300, -350 becomes
        // -300 and 40 becomes 0.
        h_.set_offset({std::clamp(p.x, -max.width, 0.f), std::clamp(p.y, -max.height, 0.f)});
    }

private:
    ui::ScrollHandle h_;
};

// The list counts its offset as positive going down, so the sign is turned both on reading and on
// setting. It scrolls in one direction only, hence the zero x and width.
class ListHandle : public ScrollbarHandle {
public:
    explicit ListHandle(ListState s) : s_(std::move(s)) {}
    ui::Point offset() const override { return {0, -s_.scroll_offset()}; }
    ui::Size content_size() const override { return {0, s_.total_height()}; }
    std::optional<ui::Size> viewport_size() const override { return s_.viewport().size; }
    void set_offset(ui::Point p) override { s_.scroll_to_offset(-p.y); }

private:
    mutable ListState s_;
};

struct Drag {
    // Pointer y minus the thumb's top when the thumb was taken.
    std::optional<float> grab;
};

}  // namespace

std::shared_ptr<ScrollbarHandle> scrollbar_handle(ui::ScrollHandle handle) { return std::make_shared<FrameworkHandle>(std::move(handle)); }
std::shared_ptr<ScrollbarHandle> scrollbar_handle(ListState state) { return std::make_shared<ListHandle>(std::move(state)); }

// With a track and viewport of 200, content of 800 and an offset of 300, the length is 50, the
// range 600 and the top 150 * 0.5 = 75.
std::optional<Thumb> thumb_for(float track, float viewport, float content, float offset) {
    // Nothing to scroll means no thumb. Past this test the range is above zero and can be divided
    // by; the negated form also turns away NaN.
    if (!(content > viewport) || !(track > 0)) return std::nullopt;
    // The lower bound must not exceed the upper one, or std::clamp is undefined: a track of 12
    // gets a thumb of 12, not 20.
    float length = std::clamp(track * viewport / content, std::min(kMinThumb, track), track);
    float range = content - viewport;
    float top = (track - length) * std::clamp(offset / range, 0.f, 1.f);
    return Thumb{top, length};
}

ui::AnyElement Scrollbar::render(ui::Window& window, ui::App& app) {
    const Theme& t = Theme::of(app);
    auto drag = window.use_keyed_state<Drag>(id_, app, [](ui::App&) { return Drag{}; });
    // The handle and the group are copied to locals so that the paint closure captures them and
    // not this element, since it runs after render has returned.
    auto handle = handle_;
    const std::string group = group_;
    const bool always = t.scrollbar == ScrollbarMode::Always;
    const ui::Hsla thumb_color = t.color(Slot::ScrollbarThumbBackground), thumb_hover = t.color(Slot::ScrollbarThumbHoverBackground);
    // Shared by the two closures: prepaint stores the id of the hitbox, paint reads it.
    auto hitbox = std::make_shared<ui::HitboxId>(0);
    auto prepaint = [hitbox](ui::Bounds b, ui::Window& w, ui::App&) { *hitbox = w.insert_hitbox(b, false); };
    auto paint = [=](ui::Bounds b, ui::Window& w, ui::App& a) {
        if (!handle) return;
        const Drag* d = drag.read(a);
        const bool dragging = d && d->grab;
        float content = handle->content_size().height, offset = -handle->offset().y;
        // The bar may be shorter than the viewport: scroll_area insets it by 2 at each end, so a
        // viewport of 200 has a track of 196. The handle's own size keeps the proportions right.
        const float viewport = handle->viewport_size() ? handle->viewport_size()->height : b.size.height;
        auto th = thumb_for(b.size.height, viewport, content, offset);
        if (!th) return;
        const bool hovered = w.is_hovered(*hitbox);
        // Without a group there is no surrounding box to hover, so the thumb is shown at all
        // times.
        const bool show = always || dragging || hovered || group.empty() || w.is_group_hovered(group);
        if (show) {
            // Six pixels wide with two free on either side of the ten pixel bar; the radius of 3
            // rounds the ends fully.
            ui::Bounds tb{{b.right() - 8, b.top() + th->top}, {6, th->length}};
            ui::Quad q;
            q.bounds = tb;
            q.background = hovered || dragging ? thumb_hover : thumb_color;
            q.corner_radii = ui::CornerRadii::all(3);
            w.paint_quad(q);
        }
        const float track = b.size.height;
        // The inverse of thumb_for: a thumb of 50 with its top at 75 on a track of 200 is halfway,
        // so a range of 600 gives an offset of -300. A thumb that fills the track has nowhere to
        // go and gives 0, which avoids dividing by zero.
        auto scroll_to_top = [handle, track, content, viewport](float thumb_top, float length) {
            float range = content - viewport;
            float f = track > length ? std::clamp(thumb_top / (track - length), 0.f, 1.f) : 0.f;
            handle->set_offset({handle->offset().x, -f * range});
        };
        ui::HitboxId hb = *hitbox;
        Thumb thumb = *th;
        w.on_mouse_event<ui::MouseDownEvent>([=](const ui::MouseDownEvent& e, ui::DispatchPhase p, ui::Window& win, ui::App& app2) {
            if (p != ui::DispatchPhase::Bubble || e.button != ui::MouseButton::Left || !win.is_hovered(hb)) return;
            float y = e.position.y - b.top();
            // For a thumb from 75 to 125, a press at 90 grabs it at 15 and scrolls nothing yet. A
            // press at 150 grabs it at its middle, 25, and moves its top to 125.
            float grab = y >= thumb.top && y < thumb.top + thumb.length ? y - thumb.top : thumb.length / 2;
            // A press on the track centres the thumb there.
            if (grab == thumb.length / 2 && !(y >= thumb.top && y < thumb.top + thumb.length)) scroll_to_top(y - grab, thumb.length);
            // Stored for track presses too, so the same press can go on as a drag.
            drag.update(app2, [&](Drag& s, ui::Context<Drag>&) { s.grab = grab; });
            app2.stop_propagation();
            win.refresh();
        });
        // The refresh after the press leads to the paint that registers these. They test no hover,
        // so the drag goes on when the pointer leaves the narrow bar.
        if (dragging) {
            float grab = *d->grab;
            w.on_mouse_event<ui::MouseMoveEvent>([=](const ui::MouseMoveEvent& e, ui::DispatchPhase p, ui::Window& win, ui::App&) {
                if (p != ui::DispatchPhase::Capture || e.pressed_button != ui::MouseButton::Left) return;
                scroll_to_top(e.position.y - b.top() - grab, thumb.length);
                win.refresh();
            });
            w.on_mouse_event<ui::MouseUpEvent>([=](const ui::MouseUpEvent&, ui::DispatchPhase p, ui::Window& win, ui::App& app2) {
                if (p != ui::DispatchPhase::Capture) return;
                drag.update(app2, [](Drag& s, ui::Context<Drag>&) { s.grab.reset(); });
                win.refresh();
            });
        }
    };
    return std::move(ui::canvas(std::move(paint), std::move(prepaint)).w(ui::px(kWidth)));
}

ui::AnyElement with_inset_vertical_scrollbar(ui::ElementId id, ui::AnyElement scrollable, std::shared_ptr<ScrollbarHandle> handle,
                                             float inset) {
    // The id is part of the group's name, so hovering one area does not show the bars of areas
    // with other ids.
    std::string group = "scrollbar-" + id.to_string();
    return ui::div()
        .id(id)
        .group(group)
        .position_relative()
        .flex()
        .flex_col()
        .size_full()
        .min_h(ui::px(0))
        .child(std::move(scrollable))
        .child(ui::div()
                   .position_absolute()
                   .top(ui::px(inset))
                   .bottom(ui::px(inset))
                   .right(ui::px(0))
                   .w(ui::px(kWidth))
                   .flex()
                   .child(Scrollbar("scrollbar", std::move(handle)).group(group)));
}

ui::AnyElement scroll_area(ui::ElementId id, const ui::ScrollHandle& handle, ui::AnyElement content) {
    // The element must track the same handle the bar is given, or the thumb would not follow the
    // content.
    auto inner = ui::div().id("scroll-content").flex_col().size_full().min_h(ui::px(0)).overflow_y_scroll().track_scroll(handle).child(std::move(content));
    return with_inset_vertical_scrollbar(std::move(id), std::move(inner), scrollbar_handle(handle), 2);
}

}  // namespace lorv::kit
