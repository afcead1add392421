#pragma once
// The small elements: images from files or memory, tinted vector icons,
// canvases that paint themselves, deferred drawing above the rest of the
// window, and anchored boxes placed at a point and kept inside the window.

#include "lorv_ui/element.hpp"
#include "lorv_ui/scene.hpp"
#include "lorv_ui/styled.hpp"

#include <functional>
#include <string>

namespace lorv::ui {

// A picture sized by its style; `object_fit(Cover)` fills the box and crops.
class Img : public Element, public Styled<Img> {
public:
    explicit Img(ImageSource source) : source_(std::move(source)) {}
    Style& style_ref() { return style_; }
    Img&& object_fit(ObjectFit fit) {
        fit_ = fit;
        return std::move(*this);
    }
    Img&& grayscale(bool g = true) {
        grayscale_ = g;
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds, Window&, App&) override {}
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    Style style_;
    ImageSource source_;
    ObjectFit fit_ = ObjectFit::Fill;
    bool grayscale_ = false;
};
inline Img img(ImageSource source) { return Img(std::move(source)); }

// A monochrome asset icon, drawn in the text colour (`text_color`).
class Svg : public Element, public Styled<Svg> {
public:
    Style& style_ref() { return style_; }
    Svg&& path(std::string asset) {
        asset_ = std::move(asset);
        return std::move(*this);
    }
    // Clockwise about the centre, in radians.
    Svg&& rotate(float radians) {
        rotation_ = radians;
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds, Window&, App&) override {}
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    Style style_;
    std::string asset_;
    float rotation_ = 0;
};
inline Svg svg() { return Svg(); }

// Paints with a callback, given its bounds (window coordinates).
class Canvas : public Element, public Styled<Canvas> {
public:
    using PaintFn = std::function<void(Bounds, Window&, App&)>;
    Canvas(PaintFn prepaint, PaintFn paint) : prepaint_(std::move(prepaint)), paint_(std::move(paint)) {}
    Style& style_ref() { return style_; }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    Style style_;
    PaintFn prepaint_, paint_;
};
// A canvas filling its parent.
inline Canvas canvas(Canvas::PaintFn paint, Canvas::PaintFn prepaint = {}) {
    return std::move(Canvas(std::move(prepaint), std::move(paint)).size_full());
}

// Laid out where it stands, drawn after everything else of the window
// (higher priority on top).
class Deferred : public Element {
public:
    explicit Deferred(AnyElement child) : child_(std::move(child)) {}
    Deferred&& priority(int p) {
        priority_ = p;
        return std::move(*this);
    }
    LayoutId request_layout(Window& window, App& app) override { return child_.request_layout(window, app); }
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds, Window&, App&) override {}

private:
    AnyElement child_;
    int priority_ = 0;
};
inline Deferred deferred(AnyElement child) { return Deferred(std::move(child)); }

enum class Corner : std::uint8_t { TopLeft,
                                   TopRight,
                                   BottomLeft,
                                   BottomRight };

// Places its child with the child's `anchor` corner at `position` (window
// coordinates; by default the anchored element's own place), switching to
// the opposite corner when the child would leave the window, then keeping
// it inside. The base of popovers and menus.
class Anchored : public Element {
public:
    Anchored&& position(Point p) {
        position_ = p;
        return std::move(*this);
    }
    Anchored&& anchor(Corner c) {
        anchor_ = c;
        return std::move(*this);
    }
    Anchored&& offset(Point p) {
        offset_ = p;
        return std::move(*this);
    }
    Anchored&& child(AnyElement e) {
        child_ = std::move(e);
        return std::move(*this);
    }
    // Where the child stands when it flips sideways: a submenu beside its
    // row flips to the row's other side, not over the row.
    Anchored&& flip_x_at(float x) {
        flip_x_ = x;
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

    // Where a child of `size` goes (pure; used by prepaint and tests).
    static Bounds place(Size size, Point position, Corner anchor, Point offset, Size window,
                        std::optional<float> flip_x = std::nullopt);

private:
    std::optional<Point> position_;
    Corner anchor_ = Corner::TopLeft;
    Point offset_;
    std::optional<float> flip_x_;
    AnyElement child_;
    LayoutId child_layout_ = 0;
};
inline Anchored anchored() { return Anchored(); }

}  // namespace lorv::ui
