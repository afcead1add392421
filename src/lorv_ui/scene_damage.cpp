#include "lorv_ui/scene_damage.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace lorv::ui {

namespace {

// Antialiased edges may reach a pixel past a primitive's geometry.
constexpr float kBleed = 2;

struct Hasher {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void u64(std::uint64_t v) {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 0x100000001b3ull;
    }
    void f(float v) { u64(std::bit_cast<std::uint32_t>(v)); }
    void i(std::int64_t v) { u64(std::uint64_t(v)); }
    void text(std::string_view s) {
        for (char c : s) u64(std::uint8_t(c));
        u64(s.size());
    }
    void point(Point p) { f(p.x), f(p.y); }
    void bounds(const Bounds& b) { point(b.origin), f(b.size.width), f(b.size.height); }
    void colour(const Hsla& c) { f(c.h), f(c.s), f(c.l), f(c.a); }
    void corners(const CornerRadii& r) { f(r.top_left), f(r.top_right), f(r.bottom_right), f(r.bottom_left); }
    void edges(const EdgeWidths& e) { f(e.top), f(e.right), f(e.bottom), f(e.left); }
    void fill(const Fill& x) {
        u64(std::uint64_t(x.kind));
        colour(x.color);
        f(x.gradient.angle_deg);
        for (const auto& s : x.gradient.stops) colour(s.color), f(s.position);
    }
};

struct Clip {
    Bounds bounds;
    std::uint64_t print;
    bool rounded = false;  // this clip or one it lies in
};

struct Marker {
    const Scene& scene;
    std::vector<Clip>& clips;
    std::vector<SceneDamage::Mark>& out;
    // Marks of `out` filled so far; those past it are reused, their glyph
    // lists keeping their room from frame to frame.
    std::size_t used = 0;

    SceneDamage::Mark& next() {
        if (used == out.size()) out.emplace_back();
        SceneDamage::Mark& m = out[used++];
        m.head = 0;
        m.clip = {};
        m.glyphs.clear();
        return m;
    }
    void finish(SceneDamage::Mark& m, Hasher& h, Bounds area) {
        h.u64(clips.back().print);
        m.print = h.h;
        m.area = area.dilate(kBleed).intersect(clips.back().bounds);
    }
    void add(Hasher& h, Bounds area) { finish(next(), h, area); }
    void operator()(const Quad& q) {
        Hasher h{};
        h.u64(1), h.bounds(q.bounds), h.fill(q.background), h.corners(q.corner_radii), h.edges(q.border_widths),
            h.colour(q.border_color), h.f(q.opacity);
        add(h, q.bounds);
    }
    void operator()(const Shadow& s) {
        Hasher h{};
        h.u64(2), h.bounds(s.bounds), h.corners(s.corner_radii), h.colour(s.color), h.f(s.blur_radius), h.f(s.opacity);
        add(h, s.bounds.dilate(s.blur_radius * 1.5f));
    }
    void operator()(const GlyphRun& g) {
        // Rectangular clips count in each glyph's clipped area instead of in
        // the head: a run whose clip grew with it (a line being typed) still
        // pairs with its last frame's, and a glyph the clip cut differently
        // is damage. A rounded clip cuts by more than its bounds say.
        Hasher head{};
        head.u64(3), head.point(g.origin), head.f(g.font_size), head.colour(g.color), head.f(g.opacity),
            head.u64(clips.back().rounded ? clips.back().print : 0);
        Hasher h = head;
        float scale = scene.scale_factor > 0 ? scene.scale_factor : 1;
        bool any = false;
        float l = 0, t = 0, r = 0, b = 0;
        SceneDamage::Mark& m = next();
        std::vector<SceneDamage::Glyph>& glyphs = m.glyphs;
        glyphs.reserve(g.glyphs.size());
        for (const auto& q : g.glyphs) {
            Hasher gh{};
            gh.i(q.x), gh.i(q.y), gh.u64(q.tile.texture), gh.i(q.tile.x), gh.i(q.tile.y), gh.i(q.tile.width),
                gh.i(q.tile.height), gh.u64(q.tile.colour);
            h.u64(gh.h);
            float gl = float(q.x) / scale, gt = float(q.y) / scale;
            float gr = float(q.x + q.tile.width) / scale, gb = float(q.y + q.tile.height) / scale;
            glyphs.push_back({gh.h, Bounds{{gl, gt}, {gr - gl, gb - gt}}});
            l = any ? std::min(l, gl) : gl, t = any ? std::min(t, gt) : gt;
            r = any ? std::max(r, gr) : gr, b = any ? std::max(b, gb) : gb;
            any = true;
        }
        finish(m, h, any ? Bounds{{l, t}, {r - l, b - t}} : Bounds{g.origin, {}});
        m.head = head.h;
        m.clip = clips.back().bounds;
    }
    void operator()(const Underline& u) {
        Hasher h{};
        h.u64(4), h.point(u.origin), h.f(u.width), h.f(u.thickness), h.colour(u.color), h.u64(u.wavy), h.f(u.opacity);
        float reach = u.wavy ? u.thickness * 3 : 0;
        add(h, Bounds{{u.origin.x, u.origin.y - reach}, {u.width, u.thickness + 2 * reach}});
    }
    void operator()(const Image& i) {
        Hasher h{};
        h.u64(5), h.bounds(i.bounds), h.u64(std::uint64_t(i.fit)), h.corners(i.corner_radii), h.u64(i.grayscale),
            h.f(i.opacity);
        if (const auto* path = std::get_if<std::filesystem::path>(&i.source))
            h.text(path->native());
        else if (const auto& image = std::get<std::shared_ptr<const RenderImage>>(i.source))
            h.u64(image->id);
        add(h, i.bounds);
    }
    void operator()(const Icon& i) {
        Hasher h{};
        h.u64(6), h.bounds(i.bounds), h.text(i.asset), h.colour(i.color), h.f(i.opacity), h.f(i.rotation);
        // Turned about its centre it stays within the circle around the box.
        float grow = i.rotation != 0 ? std::hypot(i.bounds.size.width, i.bounds.size.height) / 2 : 0;
        add(h, i.bounds.dilate(grow));
    }
    void operator()(const Path& p) {
        Hasher h{};
        h.u64(7), h.colour(p.color), h.f(p.stroke_width), h.f(p.opacity);
        for (const auto& c : p.commands) h.u64(std::uint64_t(c.kind)), h.point(c.to), h.point(c.control1), h.point(c.control2);
        add(h, p.bounds().dilate(p.stroke_width));
    }
    void operator()(const ClipPush& c) {
        Hasher h{};
        h.u64(clips.back().print), h.bounds(c.bounds), h.corners(c.corner_radii);
        clips.push_back({clips.back().bounds.intersect(c.bounds), h.h, clips.back().rounded || any_nonzero(c.corner_radii)});
    }
    void operator()(const ClipPop&) {
        if (clips.size() > 1) clips.pop_back();
    }
};

// The areas of the glyphs of `run` that `other` does not have in the same
// place of its glyphs, each glyph known by what of it the clip leaves. A
// line's glyphs keep their order from frame to frame (a glyph typed into
// the middle moves those after it, which then differ anyway), so one pass
// in step finds them, and a glyph order that changed is only more damage.
template <typename Damage>
void glyph_damage(const SceneDamage::Mark& run, const SceneDamage::Mark& other, Damage& damage) {
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        const SceneDamage::Glyph& g = run.glyphs[i];
        const bool same = i < other.glyphs.size() && other.glyphs[i].print == g.print &&
                          other.glyphs[i].tile.intersect(other.clip) == g.tile.intersect(run.clip);
        if (!same) damage(g.tile.dilate(kBleed).intersect(run.clip));
    }
}

// What joining two rectangles paints that neither holds.
float waste(const Bounds& a, const Bounds& b) {
    const auto size = [](const Bounds& r) { return r.size.width * r.size.height; };
    return size(a.union_with(b)) - size(a) - size(b) + (a.intersects(b) ? size(a.intersect(b)) : 0.f);
}

// Joins rectangles whose box wastes less than this (logical pixels
// squared): the glyphs of a line become one area, a field and a note
// across the window stay two.
constexpr float kJoinWaste = 64 * 64;

// Adds `b` to `areas`: into the rectangle it wastes least with when that is
// little, else as one more, joining the closest two when there are too many.
void add_area(std::vector<Bounds>& areas, const Bounds& b) {
    std::size_t best = areas.size();
    float least = kJoinWaste;
    for (std::size_t i = 0; i < areas.size(); ++i)
        if (const float w = waste(areas[i], b); w <= least) least = w, best = i;
    if (best < areas.size()) {
        areas[best] = areas[best].union_with(b);
        return;
    }
    areas.push_back(b);
    if (areas.size() <= SceneDamage::kMaxAreas) return;
    std::size_t x = 0, y = 1;
    least = waste(areas[0], areas[1]);
    for (std::size_t i = 0; i < areas.size(); ++i)
        for (std::size_t j = i + 1; j < areas.size(); ++j)
            if (const float w = waste(areas[i], areas[j]); w < least) least = w, x = i, y = j;
    areas[x] = areas[x].union_with(areas[y]);
    areas.erase(areas.begin() + std::ptrdiff_t(y));
}

}  // namespace

namespace {

// Where a key's probe starts: its bits mixed, so that keys differing only
// in their high bits spread too.
std::size_t slot_of(std::uint64_t key, std::size_t mask) {
    return std::size_t(((key ^ (key >> 32)) * 0x9e3779b97f4a7c15ull) >> 32) & mask;
}

}  // namespace

void SceneDamage::Counts::reset(std::size_t n) {
    std::size_t size = 16;
    while (size < 2 * n) size *= 2;
    if (slots_.size() < size) slots_.resize(size);
    mask_ = size - 1;
    std::fill(slots_.begin(), slots_.begin() + std::ptrdiff_t(size), Slot{});
}

void SceneDamage::Counts::assign(const Counts& other) {
    if (other.slots_.empty()) return reset(0);
    const std::size_t size = other.mask_ + 1;
    if (slots_.size() < size) slots_.resize(size);
    std::copy(other.slots_.begin(), other.slots_.begin() + std::ptrdiff_t(size), slots_.begin());
    mask_ = other.mask_;
}

void SceneDamage::Tables::trim() {
    common.trim();
    shared.trim();
    left.trim();
    // As many entries as the counts keep slots.
    constexpr std::size_t kKept = 4096;
    const auto release = [](auto& v) {
        if (v.capacity() > kKept) std::remove_reference_t<decltype(v)>().swap(v);
    };
    release(kept_before);
    release(kept_now);
    release(partner_before);
    release(partner_now);
    release(order_before);
    release(order_now);
}

void SceneDamage::Counts::trim() {
    // 64 KiB: the window's primitives of most frames, a key's echo among them.
    constexpr std::size_t kKeptSlots = 4096;
    if (slots_.size() > kKeptSlots) {
        std::vector<Slot>().swap(slots_);
        mask_ = 0;
    }
}

std::int64_t* SceneDamage::Counts::find(std::uint64_t key) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = slot_of(key, mask_);; i = (i + 1) & mask_) {
        Slot& s = slots_[i];
        if (s.count < 0) return nullptr;
        if (s.key == key) return &s.count;
    }
}

std::int64_t& SceneDamage::Counts::operator[](std::uint64_t key) {
    // reset() made room for every key a frame adds: a free slot is found.
    for (std::size_t i = slot_of(key, mask_);; i = (i + 1) & mask_) {
        Slot& s = slots_[i];
        if (s.count < 0) {
            s = Slot{key, 0};
            return s.count;
        }
        if (s.key == key) return s.count;
    }
}

void SceneDamage::fill_marks(const Scene& scene, std::vector<Mark>& out) {
    std::vector<Clip> clips{{Bounds{{0, 0}, scene.viewport}, 0, false}};
    Marker marker{scene, clips, out};
    for (const auto& p : scene.primitives()) std::visit(marker, p);
    out.resize(marker.used);
}

std::vector<SceneDamage::Mark> SceneDamage::marks_of(const Scene& scene) {
    std::vector<Mark> out;
    out.reserve(scene.size());
    fill_marks(scene, out);
    return out;
}

SceneDamage::Result SceneDamage::update(const Scene& scene) {
    // The marks of the frame before last are filled again for this one.
    fill_marks(scene, spare_);
    bool same_frame = have_previous_ && viewport_ == scene.viewport && scale_ == scene.scale_factor;
    std::swap(previous_, spare_);
    const std::vector<Mark>& before = spare_;
    const std::vector<Mark>& now = previous_;
    viewport_ = scene.viewport;
    scale_ = scene.scale_factor;
    have_previous_ = true;
    if (!same_frame) return {true, {}, {}};

    // What both frames draw, counted; the rest is damage. The tables keep
    // their room from frame to frame: a key's echo allocates none.
    Tables& t = tables_;
    auto& common = t.common;
    common.reset(before.size());
    for (const auto& m : before) ++common[m.print];
    auto& shared = t.shared;
    shared.reset(now.size());
    for (const auto& m : now) {
        std::int64_t* count = common.find(m.print);
        if (count && *count > 0) --*count, ++shared[m.print];
    }
    // Which marks of each frame the other draws too.
    auto shared_in = [&](const std::vector<Mark>& list, std::vector<bool>& out) {
        out.assign(list.size(), false);
        auto& left = t.left;
        left.assign(shared);
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::int64_t* count = left.find(list[i].print);
            if (count && *count > 0) --*count, out[i] = true;
        }
    };
    shared_in(before, t.kept_before);
    shared_in(now, t.kept_now);
    const std::vector<bool>& kept_before = t.kept_before;
    const std::vector<bool>& kept_now = t.kept_now;
    // A glyph run of one frame that the other does not draw pairs with the
    // next such run of the same head (place, size, colour) in the other:
    // only their glyphs that differ are damage.
    constexpr std::size_t kNone = ~std::size_t(0);
    auto& partner_before = t.partner_before;
    auto& partner_now = t.partner_now;
    partner_before.assign(before.size(), kNone);
    partner_now.assign(now.size(), kNone);
    auto& unpaired = t.unpaired;
    unpaired.clear();
    for (std::size_t i = before.size(); i-- > 0;)
        if (!kept_before[i] && before[i].head) unpaired[before[i].head].push_back(i);
    for (std::size_t j = 0; j < now.size() && !unpaired.empty(); ++j) {
        if (kept_now[j] || !now[j].head) continue;
        auto it = unpaired.find(now[j].head);
        if (it == unpaired.end() || it->second.empty()) continue;
        partner_now[j] = it->second.back();
        partner_before[it->second.back()] = j;
        it->second.pop_back();
    }

    // What both draw (paired runs included) must be drawn in the same order,
    // or whatever overlaps it may now be on top where it was below.
    auto& order_before = t.order_before;
    auto& order_now = t.order_now;
    order_before.clear();
    order_now.clear();
    std::vector<Bounds> areas;
    auto damage = [&](Bounds b) {
        if (!b.empty()) add_area(areas, b);
    };
    auto walk = [&](const std::vector<Mark>& list, const std::vector<bool>& kept,
                    const std::vector<std::size_t>& partner, const std::vector<Mark>& other,
                    std::vector<std::uint64_t>& order) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Mark& m = list[i];
            if (kept[i]) {
                order.push_back(m.print);
            } else if (partner[i] != kNone) {
                order.push_back(m.head);
                glyph_damage(m, other[partner[i]], damage);
            } else {
                damage(m.area);
            }
        }
    };
    walk(before, kept_before, partner_before, now, order_before);
    walk(now, kept_now, partner_now, before, order_now);
    const bool reordered = order_before != order_now;
    t.trim();
    if (reordered) return {true, {}, {}};
    Bounds area;
    for (std::size_t i = 0; i < areas.size(); ++i) area = i ? area.union_with(areas[i]) : areas[i];
    return {false, area, std::move(areas)};
}

}  // namespace lorv::ui
