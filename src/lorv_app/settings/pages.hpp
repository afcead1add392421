#pragma once
// The body of each settings page: the rows built so far, grouped under
// their section headers. A page whose rows are not built yet is empty.

#include "lorv_app/settings/rows.hpp"

namespace lorv_app::settings {

lorv::ui::AnyElement render_page(PageScope& scope);

}  // namespace lorv_app::settings
