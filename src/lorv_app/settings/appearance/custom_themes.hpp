#pragma once
// The custom themes block of the Theme section: an invitation to copy a
// theme that cannot be edited, or the editor of the one in force.

#include "lorv_app/settings/rows.hpp"

namespace lorv_app::settings::appearance {

lorv::ui::AnyElement render_custom_themes(PageScope& scope);

}  // namespace lorv_app::settings::appearance
