#pragma once
// The shells a window on another machine offers are that machine's: they
// are asked of the machine's host once its link is up, on the host
// operations' pool, and brought back to the interface thread.

#include <functional>

#include "lorv_core/config/host_id.hpp"
#include "lorv_core/config/shells.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::servers {

// Starts listing the shells of the machine; `done` gets its inventory (an
// empty one, logged, when the listing failed) on the interface thread.
// False, and nothing started, while the machine has no link.
bool fetch_machine_shells(lorv::ui::App& app, lorv_core::config::HostId host,
                          std::function<void(lorv::ui::App&, lorv_core::config::shells::ShellInventory)> done);

}  // namespace lorv_app::servers
