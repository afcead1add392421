#pragma once
// The window's Source Control commands and what installs them: the
// command dispatcher, the watches of the repositories a window shows,
// and the invalidation that follows the panes' git status.

#include <optional>

#include "lorv_app/window/view/services.hpp"
#include "lorv_app/scm/scm_data.hpp"
#include "lorv_app/window/model/lorv_app.hpp"

namespace lorv_app::scm {

// The repository the active tab's focused pane stands in, as the panes'
// git cache knows it.
std::optional<RepoKey> active_repository(lorv_app::window::model::LorvApp& s, lorv::ui::App& app);
void run_scm_action(lorv_app::window::view::ScmAction action, lorv_app::window::model::LorvApp& s, lorv::ui::Context<lorv_app::window::model::LorvApp>& cx);
void install(lorv::ui::App& app);

}  // namespace lorv_app::scm
