// The server verbs: this computer's server only.

#include "lorv_cli/commands.hpp"
#include "lorv_cli/server.hpp"

namespace lorv_cli::commands {

using lorv_core::base::ErrorKind;
using lorv_core::base::fail;

// Runs the server verbs against the local server only. A named machine is refused before anything
// is dispatched, so no verb can act on the wrong server, and the alternative held by the command
// then picks the call.
Outcome local_server(std::string_view verb, const std::optional<std::string>& machine, const cli::ServerCmd& cmd) {
    if (machine)
        return fail(ErrorKind::InvalidInput,
                    "`lorv server " + std::string(verb) + "` manages only the server on THIS machine — with -m " +
                        *machine +
                        " it would still have acted on the LOCAL server, so it was refused; a remote machine's server "
                        "lifecycle is handled by the install/reconnect flows, not the CLI");
    if (std::holds_alternative<cli::server::Start>(cmd)) return server::start();
    if (std::holds_alternative<cli::server::Stop>(cmd)) return server::stop();
    if (const auto* r = std::get_if<cli::server::Restart>(&cmd)) return server::restart(r->hard);
    return server::logs();
}
std::string_view server_verb_name(const cli::ServerCmd& cmd) {
    // The variant's index picks the name, so index 0 must be the start command. Reordering or
    // adding alternatives in ServerCmd means changing this table too.
    static constexpr std::string_view kNames[] = {"start", "stop", "restart", "status", "logs"};
    return kNames[cmd.index()];
}

}  // namespace lorv_cli::commands

