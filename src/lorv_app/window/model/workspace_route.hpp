#pragma once
// The route part of a workspace that lives on another machine, from the
// workspace store; none for a workspace of this computer.

#include <optional>

#include "lorv_app/terminal/link/route.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::window::model {

std::optional<lorv_app::terminal::link::PaneWorkspace> pane_workspace_for(lorv::ui::App& app,
                                                                          const lorv_core::config::session::WorkspaceId& ws);

}  // namespace lorv_app::window::model
