#pragma once
// The workspaces the user gave a name (in the new-workspace form or by
// renaming one): such a workspace is kept, tabs or not, until the user
// deletes it; only an unnamed empty one is disposable.

#include "lorv_app/layout_sync/sync_state.hpp"

namespace lorv_app::layout_sync {

void mark_named(App& app, const WorkspaceId& ws);
bool user_named(App& app, const WorkspaceId& ws);

}  // namespace lorv_app::layout_sync
