#pragma once
// A tab's split-pane tree: a binary tree whose leaves hold the tab's pane
// views (a terminal, or a placeholder while its machine is reached). It is
// the window's own copy of the tab's layout; everything here runs on the
// interface thread.
//
// A split's ratio and drag flag live in shared cells: the divider drag
// writes the ratio while the tree is drawn, and a `shallow_clone` shares
// them with the tree it copies (edits that may be refused are made on such
// a copy and swapped in on success). Every reader clamps the ratio to
// [kMinRatio, kMaxRatio].

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "lorv_ui/entity.hpp"
#include "lorv_ui/focus.hpp"

namespace lorv::ui {
class App;
class Window;
}  // namespace lorv::ui

namespace lorv_app::terminal::view {
class TerminalView;
}

namespace lorv_app::pane_tree {

class PendingPane;

using lorv::ui::EntityId;
using TerminalView = lorv_app::terminal::view::TerminalView;

inline constexpr float kMinRatio = 0.1f;
inline constexpr float kMaxRatio = 0.9f;
// The deepest nesting of splits a tab may have.
inline constexpr std::size_t kMaxSplitDepth = 32;
// A stored ratio as every reader uses it (a non-finite one as an even split).
float clamp_ratio(float ratio);

// The edge of a leaf or of the pane area, and the direction of focus moves.
// The order is relied upon: Left and Up are the sides before a leaf.
enum class Dir : std::uint8_t { Left,
                                Right,
                                Up,
                                Down };
Dir opposite(Dir d);

enum class Axis : std::uint8_t {
    Horizontal,  // side by side; the ratio divides the width
    Vertical,    // stacked; the ratio divides the height
};
Axis axis_of(Dir d);
// Left and Up put a new pane before its neighbour.
bool is_before(Dir d);

// One leaf's content: a handle of its view, never the view itself.
struct PaneSlot {
    std::variant<lorv::ui::Entity<TerminalView>, lorv::ui::Entity<PendingPane>> view;

    static PaneSlot terminal(lorv::ui::Entity<TerminalView> v) { return PaneSlot{std::move(v)}; }
    static PaneSlot pending(lorv::ui::Entity<PendingPane> v) { return PaneSlot{std::move(v)}; }

    EntityId id() const;
    bool is_terminal() const { return view.index() == 0; }
    const lorv::ui::Entity<TerminalView>* as_terminal() const { return std::get_if<0>(&view); }
    const lorv::ui::Entity<PendingPane>* as_pending() const { return std::get_if<1>(&view); }
    // The view's focus handle; none while the view is being updated or gone.
    std::optional<lorv::ui::FocusHandle> focus(lorv::ui::App& app) const;
    // The server's id of the pane the leaf shows, once it has one.
    std::optional<std::uint64_t> pane_id(lorv::ui::App& app) const;
};

using LeafTest = std::function<bool(const PaneSlot&)>;
LeafTest same_leaf(EntityId id);

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

enum class CloseResult : std::uint8_t { NotFound,
                                        Closed,
                                        WholeTree };

class Pane;
// For every split on the way to a leaf: the split and whether the leaf lies
// in its first child. Root first.
using FocusPath = std::vector<std::pair<Pane*, bool>>;

class Pane {
public:
    struct Leaf {
        PaneSlot slot;
    };
    struct Split {
        Axis axis = Axis::Horizontal;
        std::unique_ptr<Pane> first;
        std::unique_ptr<Pane> second;
        std::shared_ptr<float> ratio;
        std::shared_ptr<bool> dragging;
        float read_ratio() const { return clamp_ratio(*ratio); }
    };
    struct Empty {};

    Pane() : node(Empty{}) {}
    explicit Pane(PaneSlot slot) : node(Leaf{std::move(slot)}) {}
    Pane(Pane&&) noexcept = default;
    Pane& operator=(Pane&&) noexcept = default;
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    static Pane leaf(PaneSlot slot) { return Pane(std::move(slot)); }
    static Pane split_node(Axis axis, Pane first, Pane second, float ratio);

    const Leaf* as_leaf() const { return std::get_if<Leaf>(&node); }
    Leaf* as_leaf() { return std::get_if<Leaf>(&node); }
    const Split* as_split() const { return std::get_if<Split>(&node); }
    Split* as_split() { return std::get_if<Split>(&node); }
    bool is_empty() const { return std::holds_alternative<Empty>(node); }

    Pane deep_clone() const;
    Pane shallow_clone() const;

    // --- queries --------------------------------------------------------------
    void collect_leaves(std::vector<PaneSlot>& out) const;
    void collect_leaves_mut(std::vector<PaneSlot*>& out);
    std::vector<PaneSlot> leaves() const;
    std::optional<PaneSlot> first_leaf() const;
    std::vector<lorv::ui::Entity<TerminalView>> terminals() const;
    // Calls `f` with each terminal of the tree in leaf order, copying none:
    // what is asked of every tab's terminals on each frame.
    template <class F>
    void for_each_terminal(F&& f) const {
        if (const auto* l = as_leaf()) {
            if (const auto* t = l->slot.as_terminal()) f(*t);
        } else if (const auto* s = as_split()) {
            s->first->for_each_terminal(f);
            s->second->for_each_terminal(f);
        }
    }
    bool holds(const LeafTest& test) const;
    std::optional<PaneSlot> focused_leaf(lorv::ui::Window& window, lorv::ui::App& app) const;
    std::optional<lorv::ui::Entity<TerminalView>> focused_or_first(lorv::ui::Window& window, lorv::ui::App& app) const;
    bool same_layout(const Pane& other) const;
    std::size_t slices_along(Axis axis) const;
    void collect_rects(Rect r, std::vector<std::pair<PaneSlot, Rect>>& out) const;
    static std::optional<std::pair<std::size_t, float>> ranked_neighbor(
        const std::vector<std::pair<PaneSlot, Rect>>& rects, std::size_t from, Dir dir);
    bool focus_path(const LeafTest& test, FocusPath& path);
    std::optional<std::size_t> run_index(Axis axis, const LeafTest& test, std::size_t& counter) const;
    void run_shares(Axis axis, std::vector<float>& out, float share) const;
    float set_run_shares(Axis axis, const std::vector<float>& shares) {
        std::size_t next = 0;
        return set_run_shares_from(axis, shares, next);
    }

    // --- edits ------------------------------------------------------------------
    bool split_leaf_where(const LeafTest& test, Axis axis, bool before, PaneSlot slot);
    bool split_leaf(EntityId leaf, Axis axis, bool before, PaneSlot slot) {
        return split_leaf_where(same_leaf(leaf), axis, before, std::move(slot));
    }
    CloseResult close_leaf_where(const LeafTest& test);
    CloseResult close_leaf(EntityId leaf) { return close_leaf_where(same_leaf(leaf)); }
    CloseResult close_focused(lorv::ui::Window& window, lorv::ui::App& app);
    bool replace_leaf_where(const LeafTest& test, PaneSlot slot);
    bool replace_leaf(EntityId leaf, PaneSlot slot) { return replace_leaf_where(same_leaf(leaf), std::move(slot)); }
    // Replaces the first passing leaf by the whole of `replacement`, which
    // is taken only on success.
    bool replace_leaf_with(const LeafTest& test, std::optional<Pane>& replacement);
    bool swap_leaf_indices(std::size_t i, std::size_t j);
    bool move_leaf_beside(EntityId moved, EntityId anchor, Dir dir);
    // Plants the source tree beside the anchor; gives it back when it was
    // not placed.
    std::optional<Pane> graft_beside(EntityId anchor, Pane source, Dir dir);
    // The splits from the root to the focused leaf's parent.
    FocusPath resize_focused_pane(lorv::ui::Window& window, lorv::ui::App& app);

    std::variant<Leaf, Split, Empty> node;

    // The most splits on any path from this node to a leaf.
    std::size_t depth() const;

private:
    bool split_leaf_at(const LeafTest& test, Axis axis, bool before, PaneSlot slot, std::size_t depth);
    float set_run_shares_from(Axis axis, const std::vector<float>& shares, std::size_t& next);
};

// floor(n/2) panes in the first child, the rest in the second, recursively.
Pane even_split(Axis axis, std::vector<Pane> panes);

}  // namespace lorv_app::pane_tree
