#pragma once
// The tree operations that make one of the machine's tabs equal to the
// window's: the smallest change the machine can apply in place (a ratio, a
// replaced pane, one new split, closed panes, one moved pane), else closing
// the tab and creating it again with the same ids. Each operation is
// applied to the mirror as it is decided.

#include <vector>

#include "lorv_app/layout_sync/desired.hpp"

namespace lorv_app::layout_sync {

using Ops = std::vector<control::ControlRequest>;

bool same_shape_and_panes(const machine::PaneNode& a, const machine::PaneNode& b);

void reconcile_tab(const WorkspaceId& tree_ws, WsMirror& mirror, std::size_t t, const DesiredTab& d, Ops& ops);
void create_tab(const WorkspaceId& tree_ws, WsMirror& mirror, std::size_t at, const DesiredTab& d, Ops& ops);
void fix_ratios(const WorkspaceId& tree_ws, const TabId& tab, machine::PaneNode& mirror_node,
                const machine::PaneNode& desired, Ops& ops, std::vector<machine::Side>& path);

}  // namespace lorv_app::layout_sync
