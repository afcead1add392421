#pragma once
// The sidebar's scrolled list of group headers and rows over the kit's
// virtual list: only the items in view are built and laid out, so a
// workspace of a hundred thousand tabs draws as fast as one of ten. The
// rows and headers out of view still have places (from the heights
// measured so far, an estimate for the rest), which drags, drops and tests
// read as they read the painted ones; a new active tab and the search's
// pick are scrolled into view.

#include <memory>

#include "lorv_app/tab_strip/sidebar_parts.hpp"

namespace lorv_app::tab_strip {

lorv::ui::AnyElement sidebar_list(std::shared_ptr<SidebarFrame> frame, std::vector<SidebarItem> items,
                                  lorv::ui::Window& window, lorv::ui::App& app);

}  // namespace lorv_app::tab_strip
