/*
 * Edits the list of primitives, plays it back to a `Painter`, and computes a path's bounding box.
 * Replay dispatches on each primitive's variant type in stored order, so clip pushes and pops
 * reach the painter between the draws they enclose.
 */
#include "lorv_ui/scene.hpp"

#include <algorithm>
#include <atomic>
#include <limits>

namespace lorv::ui {

std::uint64_t RenderImage::next_id() {
    // Starts at 1, apart from the default id 0. Relaxed order is enough, as only uniqueness
    // matters.
    static std::atomic<std::uint64_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

Bounds Path::bounds() const {
    float l = std::numeric_limits<float>::max(), t = l;
    float r = std::numeric_limits<float>::lowest(), b = r;
    bool any = false;
    auto take = [&](Point p) {
        l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
        any = true;
    };
    for (const auto& c : commands) {
        switch (c.kind) {
            // `close()` stores a placeholder point, which must not stretch the box.
            case PathCommand::Kind::Close: break;
            // Falls through to take every point of the curve. A Bézier curve stays within the hull
            // of its points, so the box may be loose but holds it.
            case PathCommand::Kind::CubicTo: take(c.control2); [[fallthrough]];
            case PathCommand::Kind::QuadTo: take(c.control1); [[fallthrough]];
            default: take(c.to);
        }
    }
    if (!any) return {};
    float half = stroke_width / 2;
    // A line from 0,0 to 10,0 with stroke 2 gives -1,-1 12x2.
    return Bounds{{l - half, t - half}, {r - l + stroke_width, b - t + stroke_width}};
}

void Scene::clear() { primitives_.clear(); }

void Scene::replace_with_tail(std::size_t begin, std::size_t end, std::size_t tail) {
    // Indices out of order or past the end leave the scene unchanged.
    if (begin > end || end > tail || tail > primitives_.size()) return;
    const auto at = [&](std::size_t i) { return primitives_.begin() + std::ptrdiff_t(i); };
    // The tail moves to `begin`; the replaced primitives follow it and go.
    const std::size_t fresh = primitives_.size() - tail;
    // With A B C D X, begin 1, end 3 and tail 4, this gives A X B C D; the erase then drops B and
    // C, leaving A X D.
    std::rotate(at(begin), at(tail), primitives_.end());
    primitives_.erase(at(begin + fresh), at(begin + fresh + (end - begin)));
}

void Scene::replay(Painter& painter) const {
    for (const auto& prim : primitives_) replay_one(prim, painter);
}

void Scene::replay_one(const Primitive& prim, Painter& painter) {
    struct Visit {
        Painter& p;
        void operator()(const Quad& q) const { p.quad(q); }
        void operator()(const Shadow& s) const { p.shadow(s); }
        void operator()(const GlyphRun& g) const { p.glyph_run(g); }
        void operator()(const Underline& u) const { p.underline(u); }
        void operator()(const Image& i) const { p.image(i); }
        void operator()(const Icon& i) const { p.icon(i); }
        void operator()(const Path& x) const { p.path(x); }
        void operator()(const ClipPush& c) const { p.push_clip(c); }
        void operator()(const ClipPop&) const { p.pop_clip(); }
    };
    std::visit(Visit{painter}, prim);
}

}  // namespace lorv::ui
