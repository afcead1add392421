#pragma once
// The context menu of a tab, in the strip and in the sidebar: rename, mark
// unread, the sidebar groups, copying, and closing this tab, the others or
// those after it. Built from the snapshot taken when the menu opens; its
// handlers act on the tab's index at that time.

#include <memory>

#include "lorv_app/tab_strip/area_model.hpp"
#include "lorv_kit/menu.hpp"

namespace lorv_app::tab_strip {

lorv::kit::PopupMenu tab_context_menu(lorv::kit::PopupMenu menu, std::size_t index, bool vertical,
                                      const std::shared_ptr<const AreaModel>& model, const AreaOps& ops);

}  // namespace lorv_app::tab_strip
