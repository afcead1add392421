#pragma once
// Whether this build's server can run on another machine, asked before an
// install or an update is offered or made: our server loads only with
// glibc at lorv_core::host::far_libc::kServerFloor or newer. The machine is
// asked over the user's ssh; what it said is kept per machine (process-wide,
// under a lock) so the strip, the switcher's notice and the prompts show
// the reason instead of offering a copy that could not run.

#include <optional>
#include <string>

#include "lorv_core/config/host_id.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_core/host/far_libc.hpp"

namespace lorv_app::hosts {

using lorv_core::config::HostId;
using lorv_core::config::session::RemoteTarget;
using lorv_core::host::far_libc::Libc;

// Why our server cannot run with `libc` on `machine`, in the user's words;
// none when it can.
std::optional<std::string> libc_refusal(const Libc& libc, const std::string& machine);

// The C library the machine last named, when our server cannot run with
// it; none to forget what it said (it runs our server, or was found fit),
// so the next refusal asks it again.
void note_unfit(HostId host, std::optional<Libc> unfit);
// The reason noted for the machine, or none.
std::optional<std::string> server_unfit(HostId host, const std::string& machine);

// Asks the machine which C library it runs (over ssh with the options its
// routes use), notes the answer and gives the reason it is unfit, if it
// is. A machine found unfit in the last 20 s, or fit in the last 10
// minutes, is not asked again; one that does not answer is taken as it
// was last found (fit when never), and the copy's own checks decide.
// Background work only.
std::optional<std::string> check_server_fit(const RemoteTarget& target, const std::string& machine);

}  // namespace lorv_app::hosts
