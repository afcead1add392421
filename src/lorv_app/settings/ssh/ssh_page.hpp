#pragma once
// The SSH page of the settings overlay: the hosts list on the left, and on
// the right the shared defaults, the form of the selected host or, with
// nothing selected, a field to connect to a typed address.

#include "lorv_app/settings/rows.hpp"

namespace lorv_app::settings::ssh {

lorv::ui::AnyElement render_ssh_master(PageScope& scope);
lorv::ui::AnyElement render_ssh_detail(PageScope& scope);

// The commands that open a host in the settings load it into the form.
void install_ssh_page(lorv::ui::App& app);

}  // namespace lorv_app::settings::ssh
