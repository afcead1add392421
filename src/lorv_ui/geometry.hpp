#pragma once
// Plain geometry of the interface: logical pixels as floats, points, sizes,
// rectangles, per-side and per-corner values. Everything is a value type;
// nothing here allocates.

#include <algorithm>
#include <cmath>

namespace lorv::ui {

struct Point {
    float x = 0;
    float y = 0;

    Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    Point operator-(Point o) const { return {x - o.x, y - o.y}; }
    Point operator*(float s) const { return {x * s, y * s}; }
    Point operator-() const { return {-x, -y}; }
    Point& operator+=(Point o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Point& operator-=(Point o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    bool operator==(const Point&) const = default;
};

struct Size {
    float width = 0;
    float height = 0;

    bool operator==(const Size&) const = default;
    bool empty() const { return !(width > 0) || !(height > 0); }
};

// A rectangle by origin (top-left) and size. A negative or NaN size counts
// as empty; nothing in the library asserts on it.
struct Bounds {
    Point origin;
    Size size;

    static Bounds from_corners(Point a, Point b) {
        return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::fabs(b.x - a.x), std::fabs(b.y - a.y)}};
    }

    float left() const { return origin.x; }
    float top() const { return origin.y; }
    float right() const { return origin.x + size.width; }
    float bottom() const { return origin.y + size.height; }
    Point center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }
    Point top_right() const { return {right(), top()}; }
    Point bottom_left() const { return {left(), bottom()}; }
    Point bottom_right() const { return {right(), bottom()}; }
    bool empty() const { return size.empty(); }

    // Half-open: the right and bottom edges are outside.
    bool contains(Point p) const {
        return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom();
    }
    bool intersects(const Bounds& o) const {
        return left() < o.right() && o.left() < right() && top() < o.bottom() && o.top() < bottom();
    }
    // The common part; an empty rectangle (size 0) when they do not meet.
    Bounds intersect(const Bounds& o) const {
        float l = std::max(left(), o.left()), t = std::max(top(), o.top());
        float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        return {{l, t}, {std::max(r - l, 0.f), std::max(b - t, 0.f)}};
    }
    Bounds union_with(const Bounds& o) const {
        float l = std::min(left(), o.left()), t = std::min(top(), o.top());
        float r = std::max(right(), o.right()), b = std::max(bottom(), o.bottom());
        return {{l, t}, {r - l, b - t}};
    }
    Bounds translated(Point d) const { return {origin + d, size}; }
    Bounds inset(float d) const {
        return {{origin.x + d, origin.y + d}, {std::max(size.width - 2 * d, 0.f), std::max(size.height - 2 * d, 0.f)}};
    }
    Bounds dilate(float d) const { return {{origin.x - d, origin.y - d}, {size.width + 2 * d, size.height + 2 * d}}; }
    bool operator==(const Bounds&) const = default;
};

template <class T>
struct Edges {
    T top{};
    T right{};
    T bottom{};
    T left{};

    static Edges all(T v) { return {v, v, v, v}; }
    bool operator==(const Edges&) const = default;
};

template <class T>
struct Corners {
    T top_left{};
    T top_right{};
    T bottom_right{};
    T bottom_left{};

    static Corners all(T v) { return {v, v, v, v}; }
    bool operator==(const Corners&) const = default;
};

using EdgeWidths = Edges<float>;
using CornerRadii = Corners<float>;

inline bool any_nonzero(const EdgeWidths& e) { return e.top > 0 || e.right > 0 || e.bottom > 0 || e.left > 0; }
inline bool any_nonzero(const CornerRadii& c) {
    return c.top_left > 0 || c.top_right > 0 || c.bottom_right > 0 || c.bottom_left > 0;
}

// Radii larger than half the shorter side are cut to it (a "fully round"
// 9999 px radius becomes a pill or a disc).
inline CornerRadii clamp_radii(CornerRadii r, Size s) {
    float m = std::max(std::min(s.width, s.height) / 2, 0.f);
    auto c = [m](float v) { return std::clamp(v, 0.f, m); };
    return {c(r.top_left), c(r.top_right), c(r.bottom_right), c(r.bottom_left)};
}

enum class Axis { Horizontal,
                  Vertical };

}  // namespace lorv::ui
