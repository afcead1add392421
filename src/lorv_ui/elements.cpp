/*
 * Fills scene primitives from styles for pictures and icons, runs canvas callbacks, and positions
 * children that leave the normal flow. Pictures, icons and canvases are leaf nodes sized by their
 * style alone. A deferred child is handed to the window during prepaint, while an anchored child
 * is measured in layout, placed in prepaint and painted from the bounds stored there.
 */
#include "lorv_ui/elements.hpp"

#include "lorv_ui/window.hpp"

namespace lorv::ui {

namespace {
CornerRadii radii_of(const Style& s, float rem, Size size) {
    // Relative radii are measured against the shorter side: in a 100 by 40 box they resolve
    // against 40. A length that does not resolve counts as 0.
    auto v = [&](const Length& l) { return l.resolve(std::min(size.width, size.height), rem).value_or(0); };
    return clamp_radii({v(s.corner_radii.top_left), v(s.corner_radii.top_right), v(s.corner_radii.bottom_right),
                        v(s.corner_radii.bottom_left)},
                       size);
}
}  // namespace

LayoutId Img::request_layout(Window& window, App&) { return window.layout_engine().add_node(style_.layout, {}); }

void Img::paint(Bounds bounds, Window& window, App&) {
    // Visibility is tested here and not in layout, so a hidden picture still takes up its room.
    if (!style_.visible) return;
    Image image;
    image.bounds = bounds;
    image.source = source_;
    image.fit = fit_;
    image.grayscale = grayscale_;
    image.corner_radii = radii_of(style_, window.rem_size(), bounds.size);
    image.opacity = std::clamp(style_.opacity, 0.f, 1.f);
    window.paint_image(std::move(image));
}

LayoutId Svg::request_layout(Window& window, App&) { return window.layout_engine().add_node(style_.layout, {}); }

void Svg::paint(Bounds bounds, Window& window, App&) {
    if (!style_.visible || asset_.empty()) return;
    Icon icon;
    icon.bounds = bounds;
    icon.asset = asset_;
    icon.color = style_.text.color.value_or(window.text_style().color);
    icon.opacity = std::clamp(style_.opacity, 0.f, 1.f);
    icon.rotation = rotation_;
    window.paint_icon(std::move(icon));
}

LayoutId Canvas::request_layout(Window& window, App&) { return window.layout_engine().add_node(style_.layout, {}); }

void Canvas::prepaint(Bounds bounds, Window& window, App& app) {
    // Runs even when the style is invisible, unlike the paint callback.
    if (prepaint_) prepaint_(bounds, window, app);
}

void Canvas::paint(Bounds bounds, Window& window, App& app) {
    if (paint_ && style_.visible) paint_(bounds, window, app);
}

void Deferred::prepaint(Bounds bounds, Window& window, App&) {
    // Moves the child out, so this element can be prepainted once per layout and has nothing left
    // to paint itself.
    window.defer_draw(std::move(child_), bounds.origin, priority_);
}

LayoutId Anchored::request_layout(Window& window, App& app) {
    LayoutStyle self;
    self.display = Display::Flex;
    self.position = Position::Absolute;
    std::vector<LayoutId> kids;
    if (child_) {
        child_layout_ = child_.request_layout(window, app);
        kids.push_back(child_layout_);
    }
    // An absolute box takes no room where it stands and gets its child's size.
    return window.layout_engine().add_node(self, kids);
}

// Example: a 200 by 100 child at (700, 50), anchored TopLeft with offset (0, 4) in an 800 by 600
// window, would end at x 900. Flipped to TopRight it starts at 700 - 200 = 500, with y staying 54.
// With `flip_x` 600 it would start at 400.
Bounds Anchored::place(Size size, Point position, Corner anchor, Point offset, Size window, std::optional<float> flip_x) {
    // The offset changes sign with the side, so a gap from the point remains a gap after a flip.
    auto origin_for = [&](Corner c, float x) {
        Point o{x, position.y};
        if (c == Corner::TopRight || c == Corner::BottomRight)
            o.x -= size.width + offset.x;
        else
            o.x += offset.x;
        if (c == Corner::BottomLeft || c == Corner::BottomRight)
            o.y -= size.height + offset.y;
        else
            o.y += offset.y;
        return o;
    };
    Point o = origin_for(anchor, position.x);
    // Switch to the opposite side on an axis where the child would leave.
    if (o.x + size.width > window.width || o.x < 0) {
        Corner flipped = anchor == Corner::TopLeft      ? Corner::TopRight
                         : anchor == Corner::TopRight   ? Corner::TopLeft
                         : anchor == Corner::BottomLeft ? Corner::BottomRight
                                                        : Corner::BottomLeft;
        Point f = origin_for(flipped, flip_x.value_or(position.x));
        // A flip is taken when it fits entirely; otherwise the first origin stands and the clamp
        // below pulls it inside.
        if (f.x >= 0 && f.x + size.width <= window.width) o.x = f.x;
    }
    if (o.y + size.height > window.height || o.y < 0) {
        // Starts from the original anchor even if x has flipped, which is harmless because just
        // `f.y` is used.
        Corner flipped = anchor == Corner::TopLeft      ? Corner::BottomLeft
                         : anchor == Corner::BottomLeft ? Corner::TopLeft
                         : anchor == Corner::TopRight   ? Corner::BottomRight
                                                        : Corner::TopRight;
        Point f = origin_for(flipped, position.x);
        if (f.y >= 0 && f.y + size.height <= window.height) o.y = f.y;
    }
    // The inner max keeps the upper limit from falling below 0, which `std::clamp` requires. A
    // child 900 wide in an 800 window lands at 0 and runs off the right edge.
    o.x = std::clamp(o.x, 0.f, std::max(window.width - size.width, 0.f));
    o.y = std::clamp(o.y, 0.f, std::max(window.height - size.height, 0.f));
    return {o, size};
}

void Anchored::prepaint(Bounds bounds, Window& window, App& app) {
    if (!child_) return;
    // Uses the child's node id saved by `request_layout`, so layout must have run in this frame.
    Size size = window.layout_engine().bounds(child_layout_).size;
    Bounds placed = place(size, position_.value_or(bounds.origin), anchor_, offset_, window.viewport_size(), flip_x_);
    child_.prepaint_at(placed.origin, window, app);
}

void Anchored::paint(Bounds, Window& window, App& app) { child_.paint(window, app); }

}  // namespace lorv::ui
