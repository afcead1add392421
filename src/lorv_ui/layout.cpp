/*
 * Computes sizes and positions for a tree of boxes in the manner of single-line CSS flexbox, with
 * a block mode and absolutely placed children. The caller adds the nodes, runs compute or
 * compute_fit on a root, then reads bounds. layout is the recursive core: with perform false it
 * measures and fills a small cache per node, with perform true it also stores sizes and child
 * locations. layout_flex keeps its working items in items_, a stack shared by the nested calls, so
 * a reference into it must not be used after a nested layout.
 */
#include "lorv_ui/layout.hpp"

#include <algorithm>
#include <cmath>

namespace lorv::ui {

namespace {

// Sizes are never negative, infinite or NaN.
float sane(float v) { return std::isfinite(v) && v > 0 ? v : 0; }

// An unset limit is skipped. With v 50, lo 80 and hi 60 the result is 80. NaN fails both
// comparisons and ends as 0 in sane, whatever the limits are.
float clamp_mm(float v, std::optional<float> lo, std::optional<float> hi) {
    if (hi && v > *hi) v = *hi;
    if (lo && v < *lo) v = *lo;  // min wins over max, as in CSS
    return sane(v);
}

// Unknown stays unknown; a known size smaller than d gives 0, not a negative size.
std::optional<float> minus(std::optional<float> v, float d) {
    if (!v) return std::nullopt;
    return sane(*v - d);
}

// Only a definite space holds a length to reduce; min-content and max-content requests pass
// through unchanged.
AvailableSpace shrink_avail(AvailableSpace a, float d) {
    if (a.kind != AvailableSpace::Kind::Definite) return a;
    return AvailableSpace::definite(sane(a.value - d));
}

bool is_row(FlexDirection d) { return d == FlexDirection::Row || d == FlexDirection::RowReverse; }
bool is_reverse(FlexDirection d) { return d == FlexDirection::RowReverse || d == FlexDirection::ColumnReverse; }

}  // namespace

// Ids are indices into nodes_, so ids handed out before this call must not be used afterwards:
// numbering starts again at 0. The cached measurements go with the nodes.
void LayoutEngine::clear() {
    nodes_.clear();
    children_.clear();
    items_.clear();
}

// The child ids are copied into one shared array, and the node keeps only its start and count
// there, so a node's children must be given all at once. layout_flex indexes nodes_ with these ids
// unchecked: each must name an existing node by the time layout runs.
LayoutId LayoutEngine::add_node(const LayoutStyle& style, std::span<const LayoutId> children) {
    Node n;
    n.style = style;
    n.first_child = static_cast<std::uint32_t>(children_.size());
    n.child_count = static_cast<std::uint32_t>(children.size());
    children_.insert(children_.end(), children.begin(), children.end());
    nodes_.push_back(std::move(n));
    return static_cast<LayoutId>(nodes_.size() - 1);
}

LayoutId LayoutEngine::add_leaf(const LayoutStyle& style, MeasureFn measure) {
    Node n;
    n.style = style;
    n.measure = std::move(measure);
    n.first_child = static_cast<std::uint32_t>(children_.size());
    nodes_.push_back(std::move(n));
    return static_cast<LayoutId>(nodes_.size() - 1);
}

// The location is relative to the top left corner of the parent's box, borders included, so a
// position in the window needs the locations of the ancestors added. An unknown id gives empty
// bounds.
Bounds LayoutEngine::bounds(LayoutId id) const {
    if (id >= nodes_.size()) return {};
    return {nodes_[id].location, nodes_[id].size};
}

Size LayoutEngine::content_size(LayoutId id) const {
    if (id >= nodes_.size()) return {};
    return nodes_[id].content;
}

// All four paddings resolve against the width pw, top and bottom too, as in CSS. A padding that
// cannot be resolved, for instance because pw is unknown, counts as 0.
EdgeWidths LayoutEngine::padding_and_border(const LayoutStyle& s, std::optional<float> pw) const {
    auto p = [&](const Length& l) { return sane(res(l, pw).value_or(0)); };
    return {p(s.padding.top) + sane(s.border.top), p(s.padding.right) + sane(s.border.right),
            p(s.padding.bottom) + sane(s.border.bottom), p(s.padding.left) + sane(s.border.left)};
}

// The root takes the whole available size on an axis where its style sets none; its minimum and
// maximum still apply. Both sizes are then known, so one performing pass is enough.
void LayoutEngine::compute(LayoutId root, Size available) {
    if (root >= nodes_.size()) return;
    const LayoutStyle& s = nodes_[root].style;
    float aw = sane(available.width), ah = sane(available.height);
    auto w = res(s.size.x, aw), h = res(s.size.y, ah);
    float fw = clamp_mm(w.value_or(aw), res(s.min_size.x, aw), res(s.max_size.x, aw));
    float fh = clamp_mm(h.value_or(ah), res(s.min_size.y, ah), res(s.max_size.y, ah));
    layout(root, fw, fh, AvailableSpace::definite(aw), AvailableSpace::definite(ah), aw, true);
    nodes_[root].location = {};
}

// Shrinks the root to its content within limit. With a limit of 300 by 200 and content 420 wide
// unwrapped, the width becomes 300; if the text then needs a height of 60, the result is 300 by
// 60. The first two passes only measure, and the last one stores the layout.
void LayoutEngine::compute_fit(LayoutId root, Size limit) {
    if (root >= nodes_.size()) return;
    const LayoutStyle& s = nodes_[root].style;
    const float aw = sane(limit.width), ah = sane(limit.height);
    const auto min_w = res(s.min_size.x, aw), max_w = res(s.max_size.x, aw);
    const auto min_h = res(s.min_size.y, ah), max_h = res(s.max_size.y, ah);
    std::optional<float> w = res(s.size.x, aw), h = res(s.size.y, ah);
    if (h) h = clamp_mm(*h, min_h, max_h);
    // The width first: the content unwrapped, then no wider than the window.
    if (w) {
        w = clamp_mm(*w, min_w, max_w);
    } else {
        const Size natural = layout(root, std::nullopt, h, AvailableSpace::max_content(),
                                    h ? AvailableSpace::definite(*h) : AvailableSpace::max_content(), aw, false);
        // The minimum is applied after the cap, so a root with a minimum width of 400 is 400 wide
        // even under a limit of 300.
        w = clamp_mm(std::min(natural.width, aw), min_w, max_w);
    }
    // Then the height the content takes at that width (text wraps to it).
    if (!h) {
        const Size wrapped =
            layout(root, w, std::nullopt, AvailableSpace::definite(*w), AvailableSpace::definite(ah), aw, false);
        h = clamp_mm(std::min(wrapped.height, ah), min_h, max_h);
    }
    layout(root, w, h, AvailableSpace::definite(*w), AvailableSpace::definite(*h), aw, true);
    nodes_[root].location = {};
}

// Answers how large a node would be, without storing sizes or locations. layout does not look at
// the node's own size or limits, so they are resolved here first; a size passed in by the caller
// is taken as it is, without clamping.
Size LayoutEngine::measure(LayoutId root, std::optional<float> kw, std::optional<float> kh, AvailableSpace aw,
                           AvailableSpace ah) {
    if (root >= nodes_.size()) return {};
    // The root's own size, as a parent would give it to an item.
    const LayoutStyle& s = nodes_[root].style;
    const std::optional<float> pw = kw ? kw : aw.as_definite(), ph = kh ? kh : ah.as_definite();
    if (!kw)
        if (auto w = res(s.size.x, pw)) kw = clamp_mm(*w, res(s.min_size.x, pw), res(s.max_size.x, pw));
    if (!kh)
        if (auto h = res(s.size.y, ph)) kh = clamp_mm(*h, res(s.min_size.y, ph), res(s.max_size.y, ph));
    return layout(root, kw, kh, aw, ah, pw, false);
}

// kw and kh are outer sizes, padding and border included; an empty one is to be found from the
// content. aw and ah say how much room that content may use, and pw is the width that relative
// paddings resolve against. The node's own minimum and maximum are not applied here: the callers
// clamp before they pass a size and after they get one back.
Size LayoutEngine::layout(LayoutId id, std::optional<float> kw, std::optional<float> kh, AvailableSpace aw,
                          AvailableSpace ah, std::optional<float> pw, bool perform) {
    // Nothing is left to measure when both sizes are given. A performing pass must go on, because
    // the children still need their places.
    if (!perform && kw && kh) return {sane(*kw), sane(*kh)};
    Node& node = nodes_[id];
    if (!perform) {
        // Only measuring passes may answer from the cache: a hit returns a size but would leave
        // the sizes and locations below this node unset.
        for (std::uint8_t i = 0; i < node.cache_used; ++i) {
            const auto& c = node.cache[i];
            if (c.known_w == kw && c.known_h == kh && c.avail_w == aw && c.avail_h == ah) return c.result;
        }
    }
    const LayoutStyle& s = node.style;
    Size result;
    if (s.display == Display::None) {
        result = {};
        if (perform) node.size = node.content = {};
    } else if (node.measure) {
        EdgeWidths pad = padding_and_border(s, pw);
        float px_ = pad.left + pad.right, py_ = pad.top + pad.bottom;
        // The measure function sees content sizes only: padding and border are taken off before
        // the call and added back to what it returns. With a known width of 100 and 10 on each
        // side it is asked for a width of 80.
        Size content = node.measure(minus(kw, px_), minus(kh, py_), shrink_avail(aw, px_), shrink_avail(ah, py_));
        result = {kw ? sane(*kw) : sane(content.width) + px_, kh ? sane(*kh) : sane(content.height) + py_};
        if (perform) node.size = node.content = result;
    } else {
        EdgeWidths pad = padding_and_border(s, pw);
        result = layout_flex(id, kw, kh, aw, ah, pad, perform);
    }
    Node& again = nodes_[id];
    CacheEntry& slot = again.cache[again.cache_next];
    // The slots are used in a ring, so a full cache overwrites its oldest entry.
    slot = {kw, kh, aw, ah, result};
    again.cache_next = static_cast<std::uint8_t>((again.cache_next + 1) % again.cache.size());
    again.cache_used = static_cast<std::uint8_t>(std::min<std::size_t>(again.cache_used + 1, again.cache.size()));
    return result;
}

// The smallest main size an item without an explicit minimum may shrink to: its min-content size,
// but no more than its own size or maximum. Content that needs 120 in an item of size 80 gives 80.
// The value is kept in the item, since several rounds of the flex loop can ask for it.
float LayoutEngine::auto_min_main(std::size_t ix, bool row, std::optional<float> inner_w) {
    if (items_[ix].auto_min_value) return *items_[ix].auto_min_value;
    // A copy, because the layout call below pushes nested items onto items_ and may move its
    // storage. The result is written back by index for the same reason.
    Item it = items_[ix];
    std::optional<float> kw = row ? std::nullopt : it.stretch_cross;
    std::optional<float> kh = row ? it.stretch_cross : std::nullopt;
    Size sz = layout(it.id, kw, kh, row ? AvailableSpace::min_content() : AvailableSpace::max_content(),
                     row ? AvailableSpace::max_content() : AvailableSpace::min_content(), inner_w, false);
    float content_min = row ? sz.width : sz.height;
    if (it.size_main) content_min = std::min(content_min, *it.size_main);
    if (it.max_main) content_min = std::min(content_min, *it.max_main);
    items_[ix].auto_min_value = sane(content_min);
    return sane(content_min);
}

// Works in four steps: collect the items with their base sizes, grow or shrink them along the main
// axis, find the cross sizes, then place them. A measuring pass stops before the last step.
// Absolute children take no part in any of these and are laid out at the end, when the box size is
// known.
Size LayoutEngine::layout_flex(LayoutId id, std::optional<float> kw, std::optional<float> kh, AvailableSpace aw,
                               AvailableSpace ah, const EdgeWidths& pad, bool perform) {
    const LayoutStyle style = nodes_[id].style;  // copy: nodes_ is not resized here, but keep it simple
    // A block is run as a column whose items neither grow nor shrink and are always stretched
    // across.
    const bool block = style.display == Display::Block;
    const bool row = !block && is_row(style.direction);
    const bool reverse = !block && is_reverse(style.direction);
    const float pad_x = pad.left + pad.right, pad_y = pad.top + pad.bottom;
    const std::optional<float> inner_w = minus(kw, pad_x), inner_h = minus(kh, pad_y);
    const std::optional<float> inner_main = row ? inner_w : inner_h;
    const std::optional<float> inner_cross = row ? inner_h : inner_w;
    const AvailableSpace avail_main = inner_main ? AvailableSpace::definite(*inner_main)
                                                 : shrink_avail(row ? aw : ah, row ? pad_x : pad_y);
    const AvailableSpace avail_cross = inner_cross ? AvailableSpace::definite(*inner_cross)
                                                   : shrink_avail(row ? ah : aw, row ? pad_y : pad_x);
    const float gap = sane(res(row ? style.gap.x : style.gap.y, inner_main).value_or(0));
    const Align container_align = block ? Align::Stretch : style.align_items.value_or(Align::Stretch);

    const std::uint32_t first = nodes_[id].first_child, count = nodes_[id].child_count;
    // This call owns the items from base up. Nested calls push above them and cut back to their
    // own base, so each return below must restore the length base.
    const std::size_t base = items_.size();
    std::size_t absolute_count = 0;

    // Items and their hypothetical main sizes.
    for (std::uint32_t c = 0; c < count; ++c) {
        LayoutId cid = children_[first + c];
        const LayoutStyle& cs = nodes_[cid].style;
        if (cs.display == Display::None) {
            // Clears the result of an earlier pass, which bounds would otherwise still report for
            // a child that is now hidden.
            if (perform) nodes_[cid].location = {}, nodes_[cid].size = nodes_[cid].content = {};
            continue;
        }
        if (cs.position == Position::Absolute) {
            ++absolute_count;
            continue;
        }
        Item it;
        it.id = cid;
        // Vertical margins resolve against the inner width as well. Margins do not go through
        // sane, so negative ones keep their sign.
        auto m = [&](const Length& l) { return res(l, inner_w).value_or(0); };
        it.margin = {m(cs.margin.top), m(cs.margin.right), m(cs.margin.bottom), m(cs.margin.left)};
        it.margin_main = row ? it.margin.left + it.margin.right : it.margin.top + it.margin.bottom;
        it.margin_cross = row ? it.margin.top + it.margin.bottom : it.margin.left + it.margin.right;
        it.margin_main_start = row ? it.margin.left : it.margin.top;
        it.margin_cross_start = row ? it.margin.top : it.margin.left;
        const Length& sm = row ? cs.size.x : cs.size.y;
        const Length& sc = row ? cs.size.y : cs.size.x;
        it.min_main = res(row ? cs.min_size.x : cs.min_size.y, inner_main);
        it.max_main = res(row ? cs.max_size.x : cs.max_size.y, inner_main);
        it.min_cross = res(row ? cs.min_size.y : cs.min_size.x, inner_cross);
        it.max_cross = res(row ? cs.max_size.y : cs.max_size.x, inner_cross);
        if (auto v = res(sm, inner_main)) it.size_main = clamp_mm(*v, it.min_main, it.max_main);
        if (auto v = res(sc, inner_cross)) it.size_cross = clamp_mm(*v, it.min_cross, it.max_cross);
        it.align = block ? Align::Stretch : cs.align_self.value_or(container_align);
        it.stretch_cross = it.size_cross;
        // A stretched item can be sized now only if the container's cross size is known; otherwise
        // it waits until the tallest or widest item has been found.
        if (!it.stretch_cross && it.align == Align::Stretch && inner_cross)
            it.stretch_cross = clamp_mm(*inner_cross - it.margin_cross, it.min_cross, it.max_cross);

        // The starting size is the style's basis, else the item's main size, else its measured
        // content. A block ignores the basis.
        std::optional<float> basis = block ? std::nullopt : res(cs.basis, inner_main);
        if (!basis) basis = it.size_main;
        if (!basis) {
            // A min-content request is handed on to the items; in other cases a flex item reports
            // its unwrapped size, and shrinking happens later.
            AvailableSpace probe = avail_main.kind == AvailableSpace::Kind::MinContent ? AvailableSpace::min_content()
                                                                                       : AvailableSpace::max_content();
            if (block && avail_main.kind == AvailableSpace::Kind::Definite) probe = avail_main;
            AvailableSpace cross_av = it.stretch_cross ? AvailableSpace::definite(*it.stretch_cross)
                                                       : shrink_avail(avail_cross, it.margin_cross);
            Size sz = row ? layout(cid, std::nullopt, it.stretch_cross, probe, cross_av, inner_w, false)
                          : layout(cid, it.stretch_cross, std::nullopt, cross_av, probe, inner_w, false);
            basis = row ? sz.width : sz.height;
        }
        it.basis = sane(*basis);
        it.hyp = clamp_mm(it.basis, it.min_main, it.max_main);
        it.grow = block ? 0 : sane(cs.grow);
        it.shrink = block ? 0 : sane(cs.shrink);
        // The content-based minimum applies only while overflow is visible and no minimum is set.
        // An item that clips or scrolls may therefore become smaller than its content.
        it.auto_min = !block && !it.min_main && (row ? cs.overflow.x : cs.overflow.y) == Overflow::Visible;
        items_.push_back(it);
    }
    const std::size_t n = items_.size() - base;
    const float gaps = n > 1 ? gap * static_cast<float>(n - 1) : 0;

    float sum_hyp = gaps;
    for (std::size_t i = 0; i < n; ++i) sum_hyp += items_[base + i].hyp + items_[base + i].margin_main;
    // With no known main size the container is exactly as long as its items, so nothing grows.
    const float im = inner_main ? *inner_main : sane(sum_hyp);

    // Flexible lengths: grow or shrink towards the container, freezing the
    // items whose limits stop them, until every item is frozen.
    const bool growing = sum_hyp < im;
    for (std::size_t i = 0; i < n; ++i) {
        Item& it = items_[base + i];
        // An item whose limit already pulls against the direction of change is fixed at once: when
        // growing, a basis of 100 with a maximum of 60 stays at 60.
        it.frozen = growing ? (it.grow == 0 || it.basis > it.hyp) : (it.shrink == 0 || it.basis < it.hyp);
        it.target = it.frozen ? it.hyp : it.basis;
    }
    // A round freezes at least one item, so n rounds suffice for n items and the extra one finds
    // nothing left to do. The bound also ends the loop if the arithmetic goes astray.
    for (std::size_t round = 0; round <= n; ++round) {
        float used = gaps, sum_grow = 0, sum_shrink = 0;
        bool any_unfrozen = false;
        for (std::size_t i = 0; i < n; ++i) {
            const Item& it = items_[base + i];
            used += it.margin_main + (it.frozen ? it.target : it.basis);
            if (!it.frozen) {
                any_unfrozen = true;
                sum_grow += it.grow;
                sum_shrink += it.shrink * it.basis;
            }
        }
        if (!any_unfrozen) break;
        float free = im - used;
        // Factors that sum to less than 1 hand out only that part of the space: one item with grow
        // 0.5 and 100 free gains 50.
        if (growing && sum_grow < 1) free *= sum_grow;
        float violation = 0;
        for (std::size_t i = 0; i < n; ++i) {
            Item& it = items_[base + i];
            if (it.frozen) continue;
            float t = it.basis;
            if (growing && sum_grow > 0) t = it.basis + free * it.grow / sum_grow;
            // Shrinking is weighted by the basis, so large items give up more. Items of 300 and
            // 100 with shrink 1 in a container of 300 lose 75 and 25, giving 225 and 75.
            if (!growing && sum_shrink > 0) t = it.basis + free * it.shrink * it.basis / sum_shrink;
            it.target = t;
            std::optional<float> lo = it.min_main;
            // Finding the content minimum costs a measurement, so it is done only when the item
            // falls below its basis or grows from 0, where its share may still be less than its
            // content.
            if (!lo && it.auto_min && (t < it.basis || (growing && it.basis == 0))) lo = auto_min_main(base + i, row, inner_w);
            // Fetched again because auto_min_main can move the storage of items_; the earlier
            // reference must not be used from here on.
            Item& again = items_[base + i];
            float clamped = clamp_mm(t, lo, again.max_main);
            again.clamped = clamped;
            violation += clamped - t;
        }
        for (std::size_t i = 0; i < n; ++i) {
            Item& it = items_[base + i];
            if (it.frozen) continue;
            float clamped = it.clamped;
            // The sign of the total tells which limits to fix first. Two items grow from 0 in 200
            // and get 100 each; if one needs 140 the total is +40, so that one freezes at 140 and
            // the next round gives the other 60.
            bool freeze = std::fabs(violation) < 1e-4f || (violation > 0 && clamped > it.target) ||
                          (violation < 0 && clamped < it.target);
            it.target = clamped;
            if (freeze) it.frozen = true;
        }
    }

    // Cross sizes.
    float max_cross_outer = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Item it = items_[base + i];
        float cross;
        if (it.size_cross) {
            cross = *it.size_cross;
        } else if (it.align == Align::Stretch && inner_cross) {
            // Set during collection under this same condition, so the optional holds a value.
            cross = *it.stretch_cross;
        } else {
            AvailableSpace cav = shrink_avail(avail_cross, it.margin_cross);
            // Measured with the final main size, so that in a row the height accounts for text
            // wrapped to the width the item really got.
            Size sz = row ? layout(it.id, it.target, std::nullopt, AvailableSpace::definite(it.target), cav, inner_w, false)
                          : layout(it.id, std::nullopt, it.target, cav, AvailableSpace::definite(it.target), inner_w, false);
            cross = clamp_mm(row ? sz.height : sz.width, it.min_cross, it.max_cross);
        }
        items_[base + i].cross = sane(cross);
        max_cross_outer = std::max(max_cross_outer, sane(cross) + it.margin_cross);
    }
    const float ic = inner_cross ? *inner_cross : max_cross_outer;
    // The container takes the largest outer cross size, and stretched items without a size of
    // their own now follow it: heights of 20, 35 and 28 all become 35, unless a limit stops them.
    if (!inner_cross) {
        for (std::size_t i = 0; i < n; ++i) {
            Item& it = items_[base + i];
            if (it.align == Align::Stretch && !it.size_cross)
                it.cross = clamp_mm(ic - it.margin_cross, it.min_cross, it.max_cross);
        }
    }

    Size result{kw ? sane(*kw) : (row ? im : ic) + pad_x, kh ? sane(*kh) : (row ? ic : im) + pad_y};
    if (!perform) {
        items_.resize(base);
        return result;
    }

    // Positions along the main axis.
    float used = gaps;
    for (std::size_t i = 0; i < n; ++i) used += items_[base + i].target + items_[base + i].margin_main;
    // Negative when the items overflow. End and Center then move them past the start edge,
    // SpaceBetween leaves them at the start, and the other two spacings fall back to centring.
    // With two items of 20, a gap of 10 and a length of 100, SpaceBetween has 50 free, so the
    // second item starts at 20 + 60 = 80 and ends at the edge.
    float free = im - used, lead = 0, between = gap;
    switch (style.justify) {
        case Justify::Start: break;
        case Justify::End: lead = free; break;
        case Justify::Center: lead = free / 2; break;
        case Justify::SpaceBetween:
            if (free > 0 && n > 1) between += free / static_cast<float>(n - 1);
            break;
        case Justify::SpaceAround:
            if (free > 0 && n > 0)
                lead = free / static_cast<float>(n) / 2, between += free / static_cast<float>(n);
            else
                lead = free / 2;
            break;
        case Justify::SpaceEvenly:
            if (free > 0 && n > 0)
                lead = free / static_cast<float>(n + 1), between += free / static_cast<float>(n + 1);
            else
                lead = free / 2;
            break;
    }
    const float main_start = row ? pad.left : pad.top;
    const float cross_start = row ? pad.top : pad.left;
    float cursor = lead;
    Size content{result.width, result.height};
    for (std::size_t i = 0; i < n; ++i) {
        Item it = items_[base + i];
        float pm = cursor + it.margin_main_start;
        cursor += it.margin_main + it.target + between;
        // Mirrors the position within the container: in a length of 100, an item of 20 at 0 moves
        // to 80.
        if (reverse) pm = im - pm - it.target;
        float pc = 0;
        float room = ic - it.margin_cross - it.cross;
        switch (it.align) {
            case Align::End: pc = it.margin_cross_start + room; break;
            case Align::Center: pc = it.margin_cross_start + room / 2; break;
            default: pc = it.margin_cross_start; break;
        }
        float w = row ? it.target : it.cross, h = row ? it.cross : it.target;
        // Both sizes are settled, so this is the pass that stores the item's size and places
        // everything inside it.
        layout(it.id, w, h, AvailableSpace::definite(w), AvailableSpace::definite(h), inner_w, true);
        Point loc = row ? Point{main_start + pm, cross_start + pc} : Point{cross_start + pc, main_start + pm};
        const LayoutStyle& cs = nodes_[it.id].style;
        // Taken before the inset shift below, so moving an item by its insets does not change the
        // content size. It starts at the box size and only grows, when an item reaches beyond the
        // box.
        content.width = std::max(content.width, loc.x + w + it.margin.right + pad.right);
        content.height = std::max(content.height, loc.y + h + it.margin.bottom + pad.bottom);
        // Insets shift an item in the flow from its normal place without moving its siblings. Left
        // wins over right, and top over bottom.
        if (auto l = res(cs.inset.left, inner_w))
            loc.x += *l;
        else if (auto r = res(cs.inset.right, inner_w))
            loc.x -= *r;
        if (auto t = res(cs.inset.top, inner_h))
            loc.y += *t;
        else if (auto b = res(cs.inset.bottom, inner_h))
            loc.y -= *b;
        nodes_[it.id].location = loc;
    }
    items_.resize(base);
    nodes_[id].size = result;
    nodes_[id].content = content;
    if (absolute_count > 0) layout_absolute(id, result, pad);
    return result;
}

// Places the absolute children of one node against that node's box inside its borders; padding
// does not reduce this area. It needs the final box size, so it runs only in a performing pass.
void LayoutEngine::layout_absolute(LayoutId id, Size box, const EdgeWidths& pad) {
    const LayoutStyle& style = nodes_[id].style;
    const EdgeWidths& border = style.border;
    const float bl = sane(border.left), bt = sane(border.top);
    const float cb_w = sane(box.width - bl - sane(border.right));
    const float cb_h = sane(box.height - bt - sane(border.bottom));
    const std::uint32_t first = nodes_[id].first_child, count = nodes_[id].child_count;
    for (std::uint32_t c = 0; c < count; ++c) {
        LayoutId cid = children_[first + c];
        const LayoutStyle cs = nodes_[cid].style;
        if (cs.display == Display::None || cs.position != Position::Absolute) continue;
        auto mx = [&](const Length& l) { return res(l, cb_w).value_or(0); };
        EdgeWidths m{mx(cs.margin.top), mx(cs.margin.right), mx(cs.margin.bottom), mx(cs.margin.left)};
        auto l = res(cs.inset.left, cb_w), r = res(cs.inset.right, cb_w);
        auto t = res(cs.inset.top, cb_h), b = res(cs.inset.bottom, cb_h);
        auto minw = res(cs.min_size.x, cb_w), maxw = res(cs.max_size.x, cb_w);
        auto minh = res(cs.min_size.y, cb_h), maxh = res(cs.max_size.y, cb_h);
        std::optional<float> w = res(cs.size.x, cb_w), h = res(cs.size.y, cb_h);
        // Opposite insets fix a missing size: a width of 200 with left 10 and right 30 leaves 160,
        // less the margins. If they leave less than nothing, the clamp below gives 0 or the
        // minimum.
        if (!w && l && r) w = cb_w - *l - *r - m.left - m.right;
        if (!h && t && b) h = cb_h - *t - *b - m.top - m.bottom;
        if (w) w = clamp_mm(*w, minw, maxw);
        if (h) h = clamp_mm(*h, minh, maxh);
        if (!w || !h) {
            // A size still missing comes from the content, measured in the room that the insets
            // and margins leave.
            auto aw = AvailableSpace::definite(sane(cb_w - l.value_or(0) - r.value_or(0) - m.left - m.right));
            auto ah = AvailableSpace::definite(sane(cb_h - t.value_or(0) - b.value_or(0) - m.top - m.bottom));
            Size sz = layout(cid, w, h, w ? AvailableSpace::definite(*w) : aw, h ? AvailableSpace::definite(*h) : ah, cb_w, false);
            if (!w) w = clamp_mm(sz.width, minw, maxw);
            if (!h) h = clamp_mm(sz.height, minh, maxh);
        }
        // Left wins when both sides are set. With neither, the child sits at the start of the
        // padded content area; pad already includes the border, so bl is not added there.
        float x = l ? bl + *l + m.left : r ? bl + cb_w - *r - *w - m.right
                                           : pad.left + m.left;
        float y = t ? bt + *t + m.top : b ? bt + cb_h - *b - *h - m.bottom
                                          : pad.top + m.top;
        layout(cid, *w, *h, AvailableSpace::definite(*w), AvailableSpace::definite(*h), cb_w, true);
        nodes_[cid].location = {x, y};
    }
}

}  // namespace lorv::ui
