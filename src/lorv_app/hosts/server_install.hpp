#pragma once
// Our server on another machine, with the user's consent: what an install
// would write there (this build's server for the machine's architecture,
// its size and SHA-256, the place below the far home), the machines last found without a server, and
// the install itself over the user's own ssh with the options a route to
// that machine uses. The install blocks (ssh, scp), so it runs on the
// background pool; the record of machines is process-wide under its lock.

#include <cstdint>
#include <string>
#include <string_view>

#include "lorv_core/base/error.hpp"
#include "lorv_core/config/host_id.hpp"
#include "lorv_core/config/views.hpp"

namespace lorv_core::config {
struct Config;
}

namespace lorv_app::hosts {

using lorv_core::config::HostId;
using lorv_core::config::session::RemoteTarget;

// What an install would put on a machine.
struct ServerOffer {
    std::string executable;   // this computer's file
    std::string arch;         // what it is built for: "x86_64", "aarch64"
    std::string version;      // this build's
    std::string remote_path;  // "~/.local/lib/lorv/{version}/lorv-server"
    std::uint64_t size = 0;
    std::string sha256;
    bool operator==(const ServerOffer&) const = default;
};

// The offer of this build's server for `arch` (lorv_core::host::far_arch).
lorv_core::base::Result<ServerOffer> server_offer(std::string_view arch);
// The offer of the file `executable` as a build of `version` for `arch`.
lorv_core::base::Result<ServerOffer> offer_of(const std::string& executable, std::string version, std::string arch);

// A route found no server on the machine (true) or reached one (false).
void note_server_missing(HostId host, bool missing);
bool server_missing(HostId host);

// The ssh command line (program, options, destination) that reaches the
// machine as its routes do.
lorv_core::base::Result<std::vector<std::string>> ssh_argv(const RemoteTarget& target,
                                                           const lorv_core::config::Config& config);

// Copies the offered server to the machine and makes it executable, after
// `uname -sm` there named the architecture it is built for (server_fit.hpp;
// refused before copying otherwise), then runs the copy once with
// --version: when it does not run there it is removed and the error
// carries the last line of its standard error. Background work only.
// `machine` is the name its texts give the machine.
lorv_core::base::Result<void> install_server(const RemoteTarget& target, const ServerOffer& offer, const std::string& machine);

// The far command that makes the server running there the copy at
// `remote_path` in place, its shells kept (none running: nothing happens).
std::string take_over_command(const std::string& remote_path);
// Copies the offered server to the machine as install_server does, then
// has the server running there (another build) hand its shells over to the
// copy: the same process goes on as this build. Background work only.
lorv_core::base::Result<void> update_server(const RemoteTarget& target, const ServerOffer& offer, const std::string& machine);

}  // namespace lorv_app::hosts
