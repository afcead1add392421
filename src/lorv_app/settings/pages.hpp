#pragma once
// The body of the shown settings page, from the table of pages by their
// place in the sidebar; a page not built is empty.

#include "lorv_app/settings/rows.hpp"

namespace lorv_app::settings {

lorv::ui::AnyElement render_page(PageScope& scope);

}  // namespace lorv_app::settings
