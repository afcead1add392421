#pragma once
// Links to other machines that no workspace needs any more, and the
// workspaces that go together with a deleted SSH profile.

#include <vector>

#include "lorv_app/window/registry/names.hpp"
#include "lorv_core/base/uuid.hpp"

namespace lorv_app::window::registry {

// Drops the link (and the registry entry) of every other machine that no
// stored workspace lives on any more; this computer always stays.
void release_unused_hosts(App& app);

// The stored workspaces reached through the profile that can go with it:
// none shown in a window, and none on a machine that is linked or being
// connected right now.
std::vector<WorkspaceId> cascade_for_profile(App& app, const lorv_core::base::Uuid& profile);

}  // namespace lorv_app::window::registry
