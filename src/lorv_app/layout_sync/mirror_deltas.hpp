#pragma once
// A machine's mirrored tree kept in step between pulls by the layout
// deltas its server pushes. A delta that cannot apply (its workspace or tab
// is missing, a closed tab was not there, a ratio path ends on a leaf)
// means the mirror fell behind; the whole tree is pulled again then.

#include <string_view>

#include "lorv_app/layout_sync/sync_state.hpp"

namespace lorv_app::layout_sync {

// Applies the delta of workspace `ws` to the tree; false when the tree had
// fallen behind (nothing is half-applied then that a pull would not fix).
bool apply_to_machine(machine::Machine& tree, const WorkspaceId& ws, const machine::LayoutDelta& delta);

// The delta as a server pushed it, for the host's mirror: a workspace text
// that is no id, or a host without a mirror, changes nothing.
void mirror_layout_delta(App& app, HostId host, std::string_view workspace, const machine::LayoutDelta& delta);

}  // namespace lorv_app::layout_sync
