#pragma once
// The flexbox solver. A frame builds a tree of nodes bottom-up (children
// before their parent), computes it once for the window's size and reads
// each node's box back.
//
// What it does, after CSS flexbox, single line: row and column (and their
// reverses), grow / shrink / basis with min and max limits (frozen the CSS
// way), the automatic minimum size of items whose overflow is visible, gaps,
// padding, borders and margins, align-items / align-self, justify-content,
// percentages of the containing box, absolute position with insets
// (negative ones too) against the parent's padding box, relative offsets,
// and `Display::Block` (children stacked, stretched across). Sizes never go
// negative: a share below zero, a negative length or a NaN becomes 0.

#include "lorv_ui/layout_style.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace lorv::ui {

struct AvailableSpace {
    enum class Kind : std::uint8_t { Definite,
                                     MinContent,
                                     MaxContent };
    Kind kind = Kind::MaxContent;
    float value = 0;

    static AvailableSpace definite(float v) { return {Kind::Definite, v}; }
    static AvailableSpace min_content() { return {Kind::MinContent, 0}; }
    static AvailableSpace max_content() { return {Kind::MaxContent, 0}; }
    std::optional<float> as_definite() const {
        return kind == Kind::Definite ? std::optional<float>(value) : std::nullopt;
    }
    bool operator==(const AvailableSpace&) const = default;
};

// The content size of a leaf (text, an image of known size): given the
// sizes already fixed (content box) and the space available, its content
// box size.
using MeasureFn = std::function<Size(std::optional<float> known_width, std::optional<float> known_height,
                                     AvailableSpace width, AvailableSpace height)>;

using LayoutId = std::uint32_t;

class LayoutEngine {
public:
    void clear();
    void set_rem_size(float rem) { rem_size_ = rem; }
    float rem_size() const { return rem_size_; }

    LayoutId add_node(const LayoutStyle& style, std::span<const LayoutId> children);
    LayoutId add_leaf(const LayoutStyle& style, MeasureFn measure);
    std::size_t node_count() const { return nodes_.size(); }

    // Lays the tree under `root` out in a window of `available` size: a
    // root without a size of its own fills the window.
    void compute(LayoutId root, Size available);
    // Lays the tree under `root` out at the size its content asks for (a
    // tooltip): as wide as its widest line, as tall as its content at that
    // width, neither beyond `limit`. A size the root sets stands.
    void compute_fit(LayoutId root, Size limit);
    // The border box `root` asks for under these constraints, as a leaf of
    // another tree measures its content (a part laid out on its own): no
    // box is placed, and the answers stay cached with the nodes.
    Size measure(LayoutId root, std::optional<float> known_width, std::optional<float> known_height,
                 AvailableSpace width, AvailableSpace height);

    // The node's border box relative to its parent's border box (the
    // root's to the window).
    Bounds bounds(LayoutId id) const;
    // How far the node's in-flow children reach, padding included: the
    // scrollable extent of an overflowing box.
    Size content_size(LayoutId id) const;

private:
    struct CacheEntry {
        std::optional<float> known_w, known_h;
        AvailableSpace avail_w, avail_h;
        Size result;
    };
    struct Node {
        LayoutStyle style;
        MeasureFn measure;
        std::uint32_t first_child = 0;
        std::uint32_t child_count = 0;
        Point location;
        Size size;
        Size content;
        std::array<CacheEntry, 4> cache{};
        std::uint8_t cache_used = 0;
        std::uint8_t cache_next = 0;
    };
    // One in-flow child of the container being laid out; main/cross are
    // the container's axes.
    struct Item {
        LayoutId id = 0;
        EdgeWidths margin;
        float margin_main = 0, margin_cross = 0, margin_main_start = 0, margin_cross_start = 0;
        std::optional<float> size_main, size_cross, min_main, max_main, min_cross, max_cross;
        float basis = 0, hyp = 0, target = 0, clamped = 0, cross = 0;
        float grow = 0, shrink = 0;
        Align align = Align::Stretch;
        bool auto_min = false;
        bool frozen = false;
        std::optional<float> auto_min_value;
        std::optional<float> stretch_cross;
    };

    Size layout(LayoutId id, std::optional<float> kw, std::optional<float> kh, AvailableSpace aw, AvailableSpace ah,
                std::optional<float> parent_inner_w, bool perform);
    Size layout_flex(LayoutId id, std::optional<float> kw, std::optional<float> kh, AvailableSpace aw,
                     AvailableSpace ah, const EdgeWidths& pad, bool perform);
    void layout_absolute(LayoutId id, Size box, const EdgeWidths& pad);
    float auto_min_main(std::size_t item_index, bool row, std::optional<float> inner_w);
    EdgeWidths padding_and_border(const LayoutStyle& s, std::optional<float> parent_inner_w) const;
    std::optional<float> res(const Length& l, std::optional<float> base) const { return l.resolve(base, rem_size_); }

    std::vector<Node> nodes_;
    std::vector<LayoutId> children_;
    std::vector<Item> items_;  // scratch, a stack of per-container frames
    float rem_size_ = 16;
};

}  // namespace lorv::ui
