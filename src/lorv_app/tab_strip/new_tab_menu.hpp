#pragma once
// The plus button that offers a new tab, wherever it stands, with its
// menu: the local shells, the saved SSH hosts (checked ones open together
// in one tab), or adding a host. Holding Alt while picking puts the new
// session in a split beside the focused pane.

#include <memory>

#include "lorv_app/tab_strip/area_model.hpp"
#include "lorv_kit/button.hpp"

namespace lorv_app::tab_strip {

lorv::ui::AnyElement new_tab_button(std::string id, float size, std::shared_ptr<const AreaModel> model, AreaOps ops,
                                    lorv::ui::Entity<AreaState> state, lorv::ui::Window& window, lorv::ui::App& app);

// The colours of the title bar's icon tiles.
lorv::kit::ButtonColors chrome_tile_variant_for(bool active, lorv::ui::App& app);

// The ids of the checked hosts the menu shows, in its order.
std::vector<Uuid> shown_checked_hosts(const std::vector<HostGroup>& groups, const std::set<Uuid>& checked);

}  // namespace lorv_app::tab_strip
