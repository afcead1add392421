#pragma once
// The names of a window's state and of the window registry that the
// operations across windows use unqualified.

#include "lorv_app/window/model/registry.hpp"

namespace lorv_app::window::registry {

using lorv::ui::App;
using lorv::ui::WindowId;
using lorv_app::window::model::LorvApp;
using lorv_app::window::model::RegistryEntry;
using lorv_app::window::model::WindowRegistry;
using lorv_app::window::model::WorkspaceId;

}  // namespace lorv_app::window::registry
