// The server group: this computer's server only (status aside, which asks
// whichever server the command line reaches).

#include "lorv_cli/commands.hpp"
#include "lorv_cli/grammar.hpp"
#include "lorv_cli/server.hpp"
#include "lorv_cli/verbs.hpp"

namespace lorv_cli::verbs::server {

namespace {

using namespace grammar;
using lorv_core::base::ErrorKind;
using lorv_core::base::fail;
using lorv_core::base::Result;

// Refused with -m: it would still act on the local server.
Result<void> local_only(std::string_view verb, const Call& c) {
    if (c.cli.machine)
        return fail(ErrorKind::InvalidInput,
                    "`lorv server " + std::string(verb) + "` manages only the server on THIS machine — with -m " +
                        *c.cli.machine +
                        " it would still have acted on the LOCAL server, so it was refused; a remote machine's server "
                        "lifecycle is handled by the install/reconnect flows, not the CLI");
    return {};
}

argparse::Command server_grammar() { return group("server", "The lorv-server process on this machine"); }

argparse::Command start_grammar() { return cmd("start", "Start the server on this machine"); }
Outcome start_run(const Call& c) {
    LORV_TRY_VOID(local_only("start", c));
    return lorv_cli::server::start();
}

argparse::Command stop_grammar() { return cmd("stop", "Stop the server; sessions end"); }
Outcome stop_run(const Call& c) {
    LORV_TRY_VOID(local_only("stop", c));
    return lorv_cli::server::stop();
}

argparse::Command restart_grammar() {
    return cmd("restart", "Restart in place; sessions keep running (--hard: stop, then start)",
               {flag("hard", "hard", "Stop, then start — every session ends")});
}
cli::server::Restart restart_read(Reader& r) { return {r.flag("hard")}; }
Outcome restart_run(const cli::server::Restart& a, const Call& c) {
    LORV_TRY_VOID(local_only("restart", c));
    return lorv_cli::server::restart(a.hard);
}

argparse::Command status_grammar() { return cmd("status", "Version, uptime, panes, links"); }
Outcome status_run(const Call& c) { return commands::status(c.backend); }

argparse::Command logs_grammar() { return cmd("logs", "Tail the server log"); }
Outcome logs_run(const Call& c) {
    LORV_TRY_VOID(local_only("logs", c));
    return lorv_cli::server::logs();
}

}  // namespace

constinit const Verb server = verb_group("server", server_grammar);
constinit const Verb start = bare<start_run>("server start", start_grammar);
constinit const Verb stop = bare<stop_run>("server stop", stop_grammar);
constinit const Verb restart = row<cli::server::Restart, restart_read, restart_run>("server restart", restart_grammar);
constinit const Verb status = bare<status_run>("server status", status_grammar);
constinit const Verb logs = bare<logs_run>("server logs", logs_grammar);

}  // namespace lorv_cli::verbs::server
