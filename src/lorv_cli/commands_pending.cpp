// Verbs whose server side this build cannot reach yet.

#include "lorv_cli/commands.hpp"

namespace lorv_cli::commands {

using lorv_core::core::ErrorKind;
using lorv_core::core::fail;

namespace {
// Answers every server verb with the same Unsupported error, whatever the machine or command,
// while server_verb_name still finds a command's name.
auto pending() {
    return fail(ErrorKind::Unsupported, "this verb needs the server's control channel, which this build cannot reach yet");
}
}  // namespace

Outcome local_server(std::string_view, const std::optional<std::string>&, const cli::ServerCmd&) { return pending(); }
std::string_view server_verb_name(const cli::ServerCmd& cmd) {
    static constexpr std::string_view kNames[] = {"start", "stop", "restart", "status", "logs"};
    // The names must keep the order of the alternatives in ServerCmd.
    return kNames[cmd.index()];
}

}  // namespace lorv_cli::commands

