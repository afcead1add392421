#pragma once
// The layout a window wants its machine to hold: each tab's split tree with
// a seed for every pane the machine is to know.

#include <optional>
#include <string>
#include <variant>

#include "lorv_app/layout_sync/sync_env.hpp"

namespace lorv_app::layout_sync {

struct DesiredNode {
    struct Leaf {
        machine::PaneSeed seed;
    };
    struct Split {
        machine::Axis axis = machine::Axis::Horizontal;
        float ratio = 0.5f;
        machine::Box<DesiredNode> first, second;
    };
    std::variant<Leaf, Split> v;

    machine::PaneNode to_pane_node() const;
    // The seed of the pane's leaf, first child searched first.
    const machine::PaneSeed* seed_of(PaneId pane) const;
    // The leftmost leaf.
    const machine::PaneSeed& leftmost() const;
    void leaves(std::vector<const machine::PaneSeed*>& out) const;
};

struct DesiredTab {
    std::optional<std::string> name;
    std::optional<std::string> group;
    DesiredNode root;
    TabId id;
};

// The desired tree of a window tree; none when nothing of it is to be on the
// machine (placeholders without a pane id yet).
std::optional<DesiredNode> desired_node(const pane_tree::Pane& pane, App& app);

machine::Axis to_machine(pane_tree::Axis a);
pane_tree::Axis from_machine(machine::Axis a);

}  // namespace lorv_app::layout_sync
