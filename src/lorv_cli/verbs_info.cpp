// The listing verbs: ls, agents, events, status, doctor and the machine group.

#include "lorv_cli/commands.hpp"
#include "lorv_cli/grammar.hpp"
#include "lorv_cli/verbs.hpp"

namespace lorv_cli::verbs::info {

namespace {

using namespace grammar;
using lorv_core::base::ErrorKind;
using lorv_core::base::fail;

argparse::Command ls_grammar() { return cmd("ls", "This machine on one screen (= lorv ws ls)"); }
Outcome ls_run(const Call& c) { return commands::ls(c.backend); }

argparse::Command agents_grammar() {
    return cmd("agents", "Every agent on this machine: running, waiting for a reply, idle");
}
Outcome agents_run(const Call& c) { return commands::agents(c.backend); }

argparse::Command events_grammar() {
    return cmd("events", "Stream server events, one per line (NDJSON with --json)");
}
Outcome events_run(const Call& c) { return commands::events(c.cli.json, c.backend); }

argparse::Command status_grammar() { return cmd("status", "Server health at a glance (= lorv server status)"); }
Outcome status_run(const Call& c) { return commands::status(c.backend); }

argparse::Command doctor_grammar() {
    return cmd("doctor", "Check this install: socket, dialect, config, versions, agent hooks, links, context");
}
Outcome doctor_run(const Call& c) { return commands::doctor(c.context, c.backend); }

argparse::Command machine_grammar() {
    return group("machine", "Machines: this one plus every remote the server has a link to");
}
argparse::Command machine_ls_grammar() { return cmd("ls", "This machine and every linked remote"); }
Outcome machine_ls_run(const Call& c) { return commands::machine_ls(c.backend); }

argparse::Command machine_connect_grammar() {
    return cmd("connect", "Open a link to a machine from an SSH profile (not implemented yet)",
               {positional("profile", "PROFILE", true)});
}
cli::machine::Named machine_connect_read(Reader& r) { return {r.required("profile")}; }
argparse::Command machine_disconnect_grammar() {
    return cmd("disconnect", "Drop the link; the remote server keeps running (not implemented yet)",
               {positional("machine", "MACHINE", true)});
}
cli::machine::Named machine_disconnect_read(Reader& r) { return {r.required("machine")}; }
Outcome machine_link_run(const cli::machine::Named&, const Call&) {
    return fail(ErrorKind::Unsupported,
                "managing machine links from the CLI is not implemented yet — use the GUI's connection manager for "
                "now");
}

}  // namespace

constinit const Verb ls = bare<ls_run>("ls", ls_grammar);
constinit const Verb agents = bare<agents_run>("agents", agents_grammar);
constinit const Verb events = bare<events_run>("events", events_grammar);
constinit const Verb status = bare<status_run>("status", status_grammar);
constinit const Verb doctor = bare<doctor_run>("doctor", doctor_grammar);

constinit const Verb machine = verb_group("machine", machine_grammar);
constinit const Verb machine_ls = bare<machine_ls_run>("machine ls", machine_ls_grammar);
constinit const Verb machine_connect =
    row<cli::machine::Named, machine_connect_read, machine_link_run>("machine connect", machine_connect_grammar);
constinit const Verb machine_disconnect = row<cli::machine::Named, machine_disconnect_read, machine_link_run>(
    "machine disconnect", machine_disconnect_grammar);

}  // namespace lorv_cli::verbs::info
