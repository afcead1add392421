#pragma once
// Stopping a workspace (its shells end, its layout stays) and deleting one
// (its layout also leaves its server and the store), after one question
// that counts the shells its server still runs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/window/registry/names.hpp"

namespace lorv_app::window::registry {

enum class EndVerb : std::uint8_t { Stop,
                                    Delete };

// The question's detail for `count` live shells (none: the machine did not
// answer); none when nothing needs asking (no shell to stop).
std::optional<std::string> end_detail(EndVerb verb, std::optional<std::size_t> count);

// Asks in `asker`'s window, then stops or deletes the workspace. A delete
// while there is no link to the workspace's server is refused with a notice:
// removing it here alone would leave it on the server.
void confirm_destructive(LorvApp& asker, const WorkspaceId& ws, EndVerb verb, lorv::ui::Context<LorvApp>& cx);

// The server panes the windows showing the workspace hold.
std::vector<std::uint64_t> doomed_pane_ids(App& app, const WorkspaceId& ws);
void stop_workspace(App& app, const WorkspaceId& ws);
void delete_workspace(App& app, const WorkspaceId& ws);
// Ends the panes (and every other live pane the workspace owns on its
// server), then takes the workspace out of its window: the window closes
// when others are open, else it goes on with a new empty workspace.
void stop_workspace_keeping(App& app, const WorkspaceId& ws, std::vector<std::uint64_t> panes);

}  // namespace lorv_app::window::registry
