#pragma once
// The ssh command line the Agents page runs again to reach a host. What a
// pane's server reports about an ssh hop may come from the pane's output,
// which any program there can forge, so the line is read from this
// computer's process table: the pane's foreground ssh process. Options
// that make ssh run a command of this computer are dropped from it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/base/error.hpp"

namespace lorv_app::agents {

using Argv = std::vector<std::string>;

// The command line without ProxyCommand, LocalCommand and
// PermitLocalCommand options, in any of ssh's spellings.
Argv without_local_commands(const Argv& argv);

// The interactive ssh command line of the first foreground ssh process
// among these command lines, when its host label is `label`.
lorv_core::base::Result<Argv> ssh_line_of(const std::vector<Argv>& foreground, std::string_view label);

// The same for a pane of this computer's server: its foreground processes'
// command lines read from /proc. Blocks (asks the server).
lorv_core::base::Result<Argv> pane_ssh_line(std::uint64_t pane_id, std::string_view label);

}  // namespace lorv_app::agents
