// status, machine ls, agents, events and the command line without a verb.

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "lorv_cli/commands.hpp"
#include "lorv_cli/gui.hpp"
#include "lorv_cli/output.hpp"
#include "lorv_cli/stdio.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/wire/control_events.hpp"
#include "lorv_core/wire/control_replies.hpp"
#include "lorv_core/wire/control_requests.hpp"

// POSIX leaves this declaration to the program. launch_detached passes it on, so the GUI starts
// with the environment of this command.
extern char** environ;

namespace lorv_cli::commands {

using lorv_core::base::ErrorKind;
using lorv_core::base::fail;
namespace control = lorv_core::wire::control;
namespace req = control::req;
namespace reply = control::reply;
namespace hooks = lorv_core::agents::agent_hooks;
namespace fs = std::filesystem;

namespace {


using hooks::kHookAgents;

// The detected tool a hook agent is for: the one of the same name.
std::optional<lorv_core::config::cli_agent::CLIAgent> tool_of(hooks::HookAgent a) {
    using lorv_core::config::cli_agent::CLIAgent;
    // Walks the enum as integers, which relies on its values running from 0 without gaps and on
    // Crush being the last. A tool added after Crush would not be found until this bound is moved.
    for (int i = 0; i <= static_cast<int>(CLIAgent::Crush); ++i) {
        auto tool = static_cast<CLIAgent>(i);
        if (lorv_core::config::cli_agent::debug_name(tool) == hooks::debug_name(a)) return tool;
    }
    // An agent without a tool of exactly the same debug name is passed over by the diagnostics.
    return std::nullopt;
}

// One finding per agent, not per pane. `outdated` false means that the hooks are not installed.
struct Diagnostic {
    hooks::HookAgent agent;
    bool outdated = false;
};

// Looks for agents that run in a live pane but do not report a status there, and keeps those whose
// hooks explain it. When the layout tree cannot be fetched the list is empty, so `agents` still
// prints the states it already has.
std::vector<Diagnostic> agent_hook_diagnostics(const std::vector<control::PaneAgentState>& states,
                                               Backend& backend) {
    std::vector<Diagnostic> out;
    auto m = fetch_machine(backend);
    if (!m) return out;
    for (auto agent : kHookAgents) {
        auto tool = tool_of(agent);
        if (!tool) continue;
        for (const auto& rec : m->panes) {
            if (!rec.live || !rec.agent || rec.agent->agent != *tool) continue;
            bool reporting = std::any_of(states.begin(), states.end(), [&](auto& s) { return s.pane_id == rec.id; });
            // A reporting pane does not settle the matter for its agent: if panes 3 and 5 run the
            // same one and only 3 reports, 5 still leads to the check below.
            if (reporting) continue;
            // A state that could not be read equals neither value, so it adds nothing, and neither
            // does Installed.
            auto state = backend.agent_hooks_state(agent);
            if (state == hooks::HooksState::NotInstalled) out.push_back({agent, false});
            if (state == hooks::HooksState::Outdated) out.push_back({agent, true});
            // The hooks' state belongs to the agent, so a second silent pane would only repeat the
            // same finding.
            break;
        }
    }
    return out;
}

}  // namespace

// The table shows chosen fields, the JSON the whole status record. Unlike in doctor, a server that
// does not answer is an error here.
Outcome status(Backend& backend) {
    auto r = LORV_TRY(backend.control(req::Status{}));
    auto* s = std::get_if<reply::Status>(&r);
    if (!s) return fail(wrong_reply("Status", r));
    const auto& st = s->status;
    std::vector<output::Row> rows{{"pid", std::to_string(st.pid)},
                                  {"uptime", std::to_string(st.uptime_secs) + "s"},
                                  {"panes", std::to_string(st.panes)},
                                  {"dialect", "control v" + std::to_string(st.control_version) + ", protocol v" +
                                                  std::to_string(st.protocol_version)},
                                  {"build", st.build},
                                  {"socket", st.socket}};
    if (st.layout_write_error) rows.push_back({"layout saving", unsaved_layout_text(*st.layout_write_error)});
    std::string text = output::table({"SERVER", ""}, rows);
    return report(std::move(text), lorv_core::base::json::to_value(st));
}

// The "local" row is written here and does not come from the server, and it is in the table only.
// With no routes the table has that one row and the JSON an empty "machines" list.
Outcome machine_ls(Backend& backend) {
    auto r = LORV_TRY(backend.control(req::Routes{}));
    auto* routes = std::get_if<reply::Routes>(&r);
    if (!routes) return fail(wrong_reply("Routes", r));
    std::vector<output::Row> rows{{"local", "local", "yes"}};
    Json list = Json::array();
    for (const auto& route : routes->routes) {
        rows.push_back({route.key, route.kind, route.connected ? "yes" : "no"});
        list.push_back(lorv_core::base::json::to_value(route));
    }
    Json j = Json::object();
    j["machines"] = std::move(list);
    return report(output::table({"MACHINE", "KIND", "CONNECTED"}, rows), std::move(j));
}

// The states come from one request, and the diagnostics are worked out from them and a fetch of
// the layout tree. Findings are appended to the text even under "no agents reporting status",
// which is when they help most.
Outcome agents(Backend& backend) {
    auto r = LORV_TRY(backend.control(req::AgentStates{}));
    auto* states = std::get_if<reply::AgentStates>(&r);
    if (!states) return fail(wrong_reply("AgentStates", r));
    auto diagnostics = agent_hook_diagnostics(states->states, backend);
    std::string text;
    if (states->states.empty()) {
        text = "no agents reporting status\n";
    } else {
        std::vector<output::AgentRow> rows;
        for (const auto& s : states->states) rows.push_back({s.pane_id, s.agent, s.state.status, s.state.message});
        text = output::agents_table(rows);
    }
    Json list = Json::array();
    for (const auto& s : states->states) list.push_back(lorv_core::base::json::to_value(s));
    Json j = Json::object();
    j["agents"] = std::move(list);
    // The key is present only when there is something to say, so its absence means no findings.
    if (!diagnostics.empty()) {
        Json ds = Json::array();
        for (const auto& d : diagnostics) {
            std::string label(hooks::label(d.agent));
            text += label + " is running, but its lorv agent-status hooks are " +
                    (d.outdated ? "outdated" : "not installed") + ". Open Settings → Agents to " +
                    (d.outdated ? "update" : "install") + " the hooks, then start a new " + label + " session.\n";
            Json o = Json::object();
            o["kind"] = "agent_status_hooks_unavailable";
            o["agent"] = std::string(hooks::slug(d.agent));
            o["hooks_state"] = d.outdated ? "outdated" : "not_installed";
            o["action"] = d.outdated ? "update" : "install";
            ds.push_back(std::move(o));
        }
        j["diagnostics"] = std::move(ds);
    }
    return report(std::move(text), std::move(j));
}

namespace {

// The text form of one event. Kinds without a branch of their own fall through to their debug
// form, so a new kind is still printed. A pane 4 that ended with code 1 reads "pane %4 exited with
// code 1"; without a known code the line stops at "exited".
std::string event_line(const backend::ControlEvent& e) {
    namespace ev = control::event;
    if (auto* x = std::get_if<ev::PaneExited>(&e))
        return "pane %" + std::to_string(x->pane_id) +
               (x->code ? " exited with code " + std::to_string(*x->code) : std::string(" exited"));
    if (auto* x = std::get_if<ev::AgentStatus>(&e))
        return "pane %" + std::to_string(x->pane_id) + " agent status: " + x->json.text;
    if (auto* x = std::get_if<ev::Preempted>(&e)) return "workspace " + x->workspace + " taken over by " + x->by;
    if (auto* x = std::get_if<ev::Layout>(&e))
        return "workspace " + x->workspace + " layout: " + lorv_core::layout::machine::debug_string(x->delta);
    if (std::holds_alternative<ev::LayoutResync>(e)) return "layout resync";
    return control::debug(e);
}

}  // namespace

// The callback prints each event as it is handed over, and the verb lasts as long as
// backend.events does. An event that cannot be encoded as JSON is returned to it as the callback's
// error.
Outcome events(bool json, Backend& backend) {
    LORV_TRY_VOID(backend.events([&](const backend::ControlEvent& e) -> Result<void> {
        if (!json) {
            stdio::line(event_line(e));
            return {};
        }
        auto bytes = LORV_TRY(control::to_json(e));
        stdio::line(std::string(bytes.begin(), bytes.end()));
        return {};
    }));
    return Verdict{};
}

// --- the command line without a verb ----------------------------------------------

namespace {

// Starts a program that outlives this command and does not wait for it. Success means that the
// process was started, not that its window came up.
Result<void> launch_detached(const fs::path& exe, const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input, output and error go to /dev/null, so the child neither reads from the
    // terminal nor writes into the shell's output, and does not keep a pipe of the caller open.
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A session of its own takes the child off this terminal, so closing the terminal does not
    // hang it up.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::vector<std::string> words{exe.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `words`, which must be complete before this loop and
    // stay unchanged until posix_spawn has returned.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself, so `rc` is used here and not errno.
    if (rc != 0) return fail(Error::os(rc));
    return {};
}

}  // namespace

// First asks the local server to pass the request to a running GUI, and starts the GUI only if
// that did not deliver it. The path is checked before either, so a mistyped verb opens nothing.
Outcome open_gui(const std::optional<std::string>& path_arg, const std::optional<std::string>& machine) {
    if (machine)
        return fail(ErrorKind::InvalidInput,
                    "`lorv [PATH]` controls the GUI on this machine and cannot be combined with -m " + *machine);
    std::optional<fs::path> dir;
    if (path_arg) {
        const std::string& arg = *path_arg;
        std::error_code ec;
        // Judged by spelling alone: "./x", "~/x" and "a/b" count as paths whether or not they
        // exist, which leaves the complaint about a bad one to local_dir. A bare "foo" has to
        // exist, or else it is taken for an unknown subcommand.
        bool looks_like_path = lorv_core::base::text::is_valid_utf8(arg) &&
                               (arg.starts_with('.') || arg.starts_with('/') || arg.starts_with('~') ||
                                arg.find('/') != std::string::npos || arg.find('\\') != std::string::npos);
        // symlink_status does not follow the link, so a dangling link still counts as a name that
        // exists. With `ec` a failed lookup does not throw and reads as not existing.
        if (!looks_like_path && !fs::exists(fs::symlink_status(arg, ec)))
            return fail(ErrorKind::InvalidInput,
                        "unknown subcommand '" + arg + "' — run `lorv --help` for the list. (A path in this position "
                                                       "would open the GUI there, but '" +
                            arg + "' does not name one.)");
        dir = LORV_TRY(local_dir(arg));
    }
    bool delivered = false;
    bool launched = false;
    {
        RealBackend local(std::nullopt);
        std::optional<std::string> text;
        if (dir) text = dir->string();
        auto r = local.control(req::GuiOpen{text, std::nullopt});
        // A failed request is deliberately not an error: without a server `delivered` stays false
        // and the GUI is launched below. Only an answer of the wrong type stops the verb.
        if (r) {
            if (auto* b = std::get_if<reply::Bool>(&*r))
                delivered = b->value;
            else
                return fail(wrong_reply("GuiOpen", *r));
        }
    }
    if (!delivered) {
        fs::path exe = LORV_TRY(gui::find_executable());
        std::vector<std::string> args;
        if (dir) args = {"--open-path", dir->string()};
        auto started = launch_detached(exe, args);
        if (!started) return std::unexpected(std::move(started.error()).context("launching " + exe.string()));
        // Reached only after a successful start, so in the JSON exactly one of "delivered" and
        // "launched" is true.
        launched = true;
    }
    Json j = Json::object();
    j["path"] = dir ? Json(dir->string()) : Json(nullptr);
    j["delivered"] = delivered;
    j["launched"] = launched;
    return report({}, std::move(j));
}

}  // namespace lorv_cli::commands
