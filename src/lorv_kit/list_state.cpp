/*
 * Tracks item heights and the scroll position of a long list whose items are measured bit by bit.
 * Heights sit in a Fenwick tree (partial sums over power-of-two blocks), so changing one, summing
 * those before an item or finding the item at an offset takes logarithmic time. The position is
 * kept as a top item plus an offset into it, so measuring items above does not move what is in
 * view.
 */
#include "lorv_kit/list_state.hpp"

#include <algorithm>
#include <cmath>

namespace lorv::kit {

ListState::ListState(std::size_t count, float estimate) : s_(std::make_shared<Shared>()) {
    // Zero, negative and NaN estimates fall back to 24.
    s_->estimate = estimate > 0 ? estimate : 24;
    reset(count);
}

void ListState::reset(std::size_t count) {
    // NaN marks an item as not measured yet; `height` then answers with the estimate.
    s_->heights.assign(count, NAN);
    s_->top = 0;
    s_->top_offset = 0;
    s_->reveal.reset();
    rebuild();
}

void ListState::rebuild() {
    const std::size_t n = s_->heights.size();
    s_->tree.assign(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t k = i + 1;
        s_->tree[k] += height(i);
        // `k & (~k + 1)` is the lowest set bit of k, the number of items node k covers. Each node
        // passes its finished sum to its parent: four items of 24 give 24, 48, 24, 96 in nodes 1
        // to 4.
        std::size_t parent = k + (k & (~k + 1));
        if (parent <= n) s_->tree[parent] += s_->tree[k];
    }
}

void ListState::add(std::size_t index, float delta) {
    for (std::size_t k = index + 1; k < s_->tree.size(); k += k & (~k + 1)) s_->tree[k] += delta;
}

float ListState::prefix(std::size_t n) const {
    float sum = 0;
    // Drops the lowest bit at each step: the first 3 items are node 3 plus node 2, 24 + 48 = 72.
    for (std::size_t k = std::min(n, s_->heights.size()); k > 0; k -= k & (~k + 1)) sum += s_->tree[k];
    return sum;
}

void ListState::set_estimate(float h) {
    if (!(h > 0) || h == s_->estimate) return;
    s_->estimate = h;
    // The sums contain the old estimate for unmeasured items, so they are all built again.
    rebuild();
}

float ListState::height(std::size_t index) const {
    if (index >= s_->heights.size()) return 0;
    float h = s_->heights[index];
    return std::isnan(h) ? s_->estimate : h;
}

bool ListState::measured(std::size_t index) const { return index < s_->heights.size() && !std::isnan(s_->heights[index]); }

void ListState::set_height(std::size_t index, float h) {
    // The negated test also turns away NaN, which would read as unmeasured.
    if (index >= s_->heights.size() || !(h >= 0)) return;
    float before = height(index);
    s_->heights[index] = h;
    if (h != before) add(index, h - before);
}

float ListState::item_top(std::size_t index) const { return prefix(index); }
float ListState::total_height() const { return prefix(s_->heights.size()); }
float ListState::scroll_offset() const { return item_top(s_->top) + s_->top_offset; }

std::size_t ListState::item_at(float px) const {
    const std::size_t n = s_->heights.size();
    if (n == 0) return 0;
    // The largest prefix that stays at or below px.
    std::size_t pos = 0;
    std::size_t step = 1;
    while (step * 2 <= n) step *= 2;
    float rest = std::max(px, 0.f);
    // Goes down by halving blocks: for four items of 24 and px = 50, block 4 (96) is too large,
    // block 2 (48) fits and leaves 2, and node 3 (24) does not fit, giving item 2.
    for (; step > 0; step /= 2) {
        if (pos + step <= n && s_->tree[pos + step] <= rest) {
            pos += step;
            rest -= s_->tree[pos];
        }
    }
    // At or past the end every item fits, so the result is held at the last one.
    return std::min(pos, n - 1);
}

void ListState::clamp() {
    float max = std::max(total_height() - s_->viewport.size.height, 0.f);
    if (scroll_offset() > max) scroll_to_offset(max);
}

void ListState::scroll_to_offset(float px) {
    float max = std::max(total_height() - s_->viewport.size.height, 0.f);
    px = std::clamp(px, 0.f, max);
    s_->top = item_at(px);
    s_->top_offset = std::max(px - item_top(s_->top), 0.f);
}

void ListState::set_viewport(ui::Bounds b) {
    s_->viewport = b;
    if (!s_->reveal || b.size.height <= 0) return;
    const std::size_t index = *s_->reveal;
    // Cleared first, so a waiting request runs once, when the viewport first has a height.
    s_->reveal.reset();
    scroll_to_item(index);
}

void ListState::scroll_to_item(std::size_t index) {
    if (index >= count()) return;
    if (s_->viewport.size.height <= 0) {
        s_->reveal = index;
        return;
    }
    // An item fully in view does not scroll. In a 100 px view at offset 0, an item from 96 to 120
    // scrolls to 20, just enough to show its end.
    float top = item_top(index), bottom = top + height(index);
    float at = scroll_offset(), view = s_->viewport.size.height;
    if (top < at)
        scroll_to_offset(top);
    else if (bottom > at + view)
        scroll_to_offset(bottom - view);
}

void ListState::splice(ListRange old, std::size_t new_count) {
    auto& h = s_->heights;
    old.start = std::min(old.start, h.size());
    old.end = std::clamp(old.end, old.start, h.size());
    std::size_t top = s_->top;
    float offset = s_->top_offset;
    h.erase(h.begin() + static_cast<std::ptrdiff_t>(old.start), h.begin() + static_cast<std::ptrdiff_t>(old.end));
    h.insert(h.begin() + static_cast<std::ptrdiff_t>(old.start), new_count, NAN);
    rebuild();
    if (top >= old.end) {
        // The top item moves with its index so the view stays on it: replacing items 2 to 4 by one
        // turns top 10 into 8.
        s_->top = top - (old.end - old.start) + new_count;
        s_->top_offset = offset;
    } else if (top >= old.start) {
        // The item at the top went away: its replacement takes its place.
        s_->top = std::min(old.start, h.empty() ? 0 : h.size() - 1);
        s_->top_offset = 0;
    }
    if (h.empty()) s_->top = 0;
}

}  // namespace lorv::kit
