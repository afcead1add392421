#pragma once
// Whether this build has a server for another machine, asked before an
// install or an update is offered or made: the servers copied to other
// machines are static Linux executables for x86_64 and aarch64
// (lorv_core::host::far_arch), so the machine's `uname -sm` decides. The
// machine is asked over the user's ssh; what it said is kept per machine
// (process-wide, under a lock) so the strip, the switcher's notice and the
// prompts show the reason instead of offering a copy that could not run,
// and the consent prompt names the architecture of the copy it offers.

#include <optional>
#include <string>
#include <string_view>

#include "lorv_core/config/host_id.hpp"
#include "lorv_core/config/views.hpp"

namespace lorv_app::hosts {

using lorv_core::config::HostId;
using lorv_core::config::session::RemoteTarget;

// Why this build has no server for a machine whose `uname -sm` said
// `uname`, in the user's words; none when it has one.
std::optional<std::string> arch_refusal(std::string_view uname, const std::string& machine);

// What the machine's `uname -sm` said when this build was found to have
// no server for it; none to forget what it said (it runs our server, or
// was found fit), so the next refusal asks it again.
void note_unfit(HostId host, std::optional<std::string> uname);
// The reason noted for the machine, or none.
std::optional<std::string> server_unfit(HostId host, const std::string& machine);
// The architecture of this build's server the machine was last found to
// run ("x86_64", "aarch64"); none when it was not asked or runs neither.
std::optional<std::string> server_arch(HostId host);

// Asks the machine which kernel and processor it runs (over ssh with the
// options its routes use), notes the answer and gives the reason this
// build has no server for it, if it has none. A machine found unfit in the
// last 20 s, or fit in the last 10 minutes, is not asked again; one that
// does not answer is taken as it was last found (fit when never), and the
// copy's own checks decide. Background work only.
std::optional<std::string> check_server_fit(const RemoteTarget& target, const std::string& machine);

}  // namespace lorv_app::hosts
