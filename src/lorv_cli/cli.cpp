#include "lorv_cli/cli.hpp"

#include "lorv_cli/words.hpp"

#include <array>
#include <charconv>
#include <string>
#include <utility>

#include "lorv_core/base/version.hpp"

namespace lorv_cli::cli {

namespace {

using argparse::Arg;
using argparse::Matches;
using Kind = Arg::Kind;

constexpr std::array<std::string_view, 7> kWaitStateNames{"idle", "working", "waiting", "done",
                                                          "no-agent", "free", "exit"};

Arg flag(std::string id, std::string long_name, std::string help) {
    Arg a;
    a.id = std::move(id);
    a.kind = Kind::Flag;
    a.long_name = std::move(long_name);
    a.help = std::move(help);
    return a;
}

Arg option(std::string id, std::string long_name, std::string value_name, std::string help) {
    Arg a;
    a.id = std::move(id);
    a.kind = Kind::Option;
    a.long_name = std::move(long_name);
    a.value_name = std::move(value_name);
    a.help = std::move(help);
    return a;
}

Arg positional(std::string id, std::string value_name, bool required, std::string help = {}) {
    Arg a;
    a.id = std::move(id);
    a.kind = Kind::Positional;
    a.value_name = std::move(value_name);
    a.required = required;
    a.help = std::move(help);
    return a;
}


argparse::ValueCheck u64_in(std::uint64_t lo, std::uint64_t hi) {
    return [lo, hi](std::string_view text) -> std::optional<std::string> {
        if (text.empty()) return "cannot parse integer from empty string";
        auto v = words::decimal_u64(text);
        if (!v) {
            for (char c : text)
                if (c < '0' || c > '9') return "invalid digit found in string";
            return "number too large to fit in target type";
        }
        if (*v < lo || *v > hi) return std::string(text) + " is not in " + std::to_string(lo) + "..=" + std::to_string(hi);
        return std::nullopt;
    };
}

std::optional<float> read_f32(std::string_view text) {
    float v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// The texts of typed defaults are made once per process.
const std::string& ratio_default() {
    static const std::string text = [] {
        char buf[32];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, 0.5f);
        return std::string(buf, p);
    }();
    return text;
}
const std::string& interval_default() {
    static const std::string text = std::to_string(std::uint64_t{500});
    return text;
}

std::vector<Arg> split_args() {
    Arg target = positional("target", "%PANE", false, "Pane to split; defaults to $LORV_PANE inside a lorv shell");
    Arg h = flag("horizontal", "horizontal", "Side by side: the new pane goes to the right");
    h.aliases = {"h"};
    Arg v = flag("vertical", "vertical", "Stacked: the new pane goes below");
    v.aliases = {"v"};
    Arg ratio = option("ratio", "ratio", "RATIO", "Share kept by the existing pane");
    ratio.defaults = {ratio_default()};
    ratio.check = [](std::string_view t) -> std::optional<std::string> {
        if (!read_f32(t)) return "invalid float literal";
        return std::nullopt;
    };
    return {target, h, v, ratio};
}

argparse::Command cmd(std::string name, std::string about, std::vector<Arg> args = {}) {
    argparse::Command c;
    c.name = std::move(name);
    c.about = std::move(about);
    c.args = std::move(args);
    return c;
}

argparse::Command group(std::string name, std::string about, std::vector<argparse::Command> subs) {
    argparse::Command c = cmd(std::move(name), std::move(about));
    c.subs = std::move(subs);
    c.sub_required = true;
    return c;
}

argparse::Command split_command(std::string name, std::string about) {
    argparse::Command c = cmd(std::move(name), std::move(about), split_args());
    c.groups.push_back({"axis", {"horizontal", "vertical"}, true});
    return c;
}

argparse::Command verbs_run() {
    Arg cmdline = positional("cmd", "CMD", true, "The command, after `--`: lorv run -- cargo test");
    cmdline.multiple = true;
    cmdline.after_dashdash = true;
    return cmd("run", "Start a pane running a command, stream it, pass through the exit code",
               {flag("keep", "keep", "Keep the pane after the command exits"),
                option("cwd", "cwd", "DIR", "Working directory for the command"),
                option("ws", "ws", "WORKSPACE",
                       "Sets the pane's LORV_WS and, with --keep, the workspace the kept pane is filed into; defaults "
                       "to $LORV_WS inside a lorv shell"),
                cmdline});
}

argparse::Command verbs_send() {
    Arg keys_arg = option("keys", "key", "KEY",
                          "Send a keystroke instead of text; repeat for a sequence (C-c, escape, up, enter, …). See "
                          "`lorv send --help`");
    keys_arg.multiple = true;
    keys_arg.check = [](std::string_view t) -> std::optional<std::string> {
        auto k = keys::parse(t);
        if (!k) return k.error();
        return std::nullopt;
    };
    argparse::Command c = cmd("send", "Type text into a pane, or send it keystrokes with --key",
                              {positional("first", "%PANE|TEXT", false), positional("second", "TEXT", false),
                               flag("enter", "enter",
                                    "Press Enter after the text, or on its own when there is none (= --key enter)"),
                               keys_arg});
    c.long_about =
        "Types TEXT into the pane exactly as a keyboard would.\n\n"
        "--key sends a keystroke rather than characters, which is what a pane wants once something is already "
        "running in it: answering a prompt that only takes arrow keys, closing a TUI with escape, stopping a build "
        "with C-c. Repeat it for a sequence.\n\n"
        "--enter is shorthand for --key enter: it presses Enter after TEXT, or on its own when there is none, so "
        "`send %42 --enter` runs whatever is already typed in pane 42. An unmarked id is not a target for it — "
        "`send 83 --enter` is refused, because it reads just as much like typing 83 into your own pane; write %83 "
        "to mean the pane.\n\n"
        "Keys: " + keys::vocabulary() + ". Aliases: " + keys::aliases() + ".";
    return c;
}

argparse::Command verbs_capture() {
    Arg tail = option("tail", "tail", "N", "Keep only the last N lines of the answer, the way `tail -n N` would");
    tail.check = u64_in(1, UINT64_MAX);
    return cmd("capture",
               "Print a pane's output — as text with `--plain`, otherwise with its ANSI escapes intact, decoded as "
               "UTF-8 (invalid bytes become U+FFFD): the newest scrollback segment by default",
               {positional("target", "%PANE", false, "Pane to read; defaults to $LORV_PANE inside a lorv shell"),
                flag("scrollback", "scrollback",
                     "Print the whole scrollback ring; the ring splits into segments on resize, and without this flag "
                     "only the last segment is printed (for a never-resized pane the two are identical)"),
                flag("plain", "plain",
                     "Replay the output through a terminal and print the resulting text: no escapes, wrapped lines "
                     "rejoined, overwrites and cursor moves applied"),
                tail});
}

argparse::Command verbs_wait() {
    Arg until = option("until", "until", "STATE,…",
                       "States that end the wait; `free` waits for a plain command to finish");
    until.multiple = true;
    until.delimiter = ',';
    until.defaults = {"waiting", "done", "exit"};
    for (auto name : kWaitStateNames) until.possible.push_back({std::string(name), {}});
    until.possible[4].help =
        "Nothing is reporting agent status in this pane — a plain shell, or an agent whose hooks are not installed. "
        "Watch `Free` for those";
    until.possible[5].help =
        "The pane is back to its bare shell: the foreground command has exited. Costs one extra request per poll, so "
        "it is only checked when asked for";
    Arg timeout = option("timeout", "timeout", "SECS",
                         "Give up after this many seconds, with exit code 124 (the `timeout(1)` convention, so "
                         "scripts can tell \"not yet\" from \"broken\")");
    timeout.check = u64_in(0, UINT64_MAX);
    Arg interval = option("interval", "interval", "MS", "Poll every this many milliseconds");
    interval.check = u64_in(50, 3600000);
    interval.defaults = {interval_default()};
    return cmd("wait",
               "Block until a pane's agent needs input, finishes its turn, or the pane exits — the orchestration "
               "primitive: `lorv wait %3 && lorv capture %3 --plain`",
               {positional("target", "%PANE", false, "Pane to watch; defaults to $LORV_PANE inside a lorv shell"),
                until, timeout,
                flag("changed", "changed",
                     "Ignore the state the pane was already in — only wake on a state it moved into after the wait "
                     "began; with `free`, wait until something has actually run (use this after `send`)"),
                interval});
}

argparse::Command verbs_ws() {
    return group("ws", "Workspaces: the named trees of tabs and panes the server keeps alive",
                 {cmd("ls", "Every workspace on this machine"),
                  cmd("tree", "One workspace as a tree: tabs, splits, panes", {positional("ws", "WORKSPACE", false)}),
                  cmd("new", "Create an empty workspace", {positional("name", "NAME", false)}),
                  cmd("rename", "Name or rename a workspace",
                      {positional("ws", "WORKSPACE", true), positional("name", "NAME", true)}),
                  cmd("stop", "End the shells, keep the layout (not implemented yet)",
                      {positional("ws", "WORKSPACE", true)}),
                  cmd("rm", "Delete the workspace and hang up its panes", {positional("ws", "WORKSPACE", true)}),
                  cmd("attach", "Become the workspace's controlling client", {positional("ws", "WORKSPACE", true)}),
                  cmd("detach", "Let go without interrupting anything", {positional("ws", "WORKSPACE", true)})});
}

argparse::Command verbs_tab() {
    Arg index = positional("index", "INDEX", true);
    index.check = u64_in(0, UINT64_MAX);
    return group(
        "tab", "Tabs within a workspace (@N addresses)",
        {cmd("ls", "Tabs of a workspace", {positional("ws", "WORKSPACE", false)}),
         cmd("new", "Add a tab with a fresh shell, or around a pane already running",
             {positional("ws", "WORKSPACE", false), option("cwd", "cwd", "DIR", "Working directory for the tab's shell"),
              option("pane", "pane", "%PANE",
                     "Re-home a pane that is already running instead of spawning a shell — for the orphans `lorv pane "
                     "ls --all` lists. Defaults the workspace to the one the pane was spawned for")}),
         cmd("close", "Close a tab and every pane in it", {positional("tab", "@TAB", true)}),
         cmd("rename", "Name or rename a tab", {positional("tab", "@TAB", true), positional("name", "NAME", true)}),
         cmd("move", "Move a tab to another position in its workspace", {positional("tab", "@TAB", true), index})});
}

argparse::Command verbs_pane() {
    Arg all = flag("all", "all",
                   "Every pane the server runs, including ones no workspace holds (an interrupted `run` leaves those "
                   "behind)");
    all.conflicts = {"ws"};
    Arg targets = positional("targets", "%PANE", false, "Panes to close; defaults to $LORV_PANE");
    targets.multiple = true;
    Arg orphans = flag("orphans", "orphans",
                       "Close every pane no workspace holds — what an interrupted `run` leaves behind. Lists them; "
                       "pass --json for the ids");
    orphans.conflicts = {"targets"};
    return group("pane", "Panes: the terminals themselves (%N addresses)",
                 {cmd("ls", "Panes of a workspace, or of the whole machine", {positional("ws", "WORKSPACE", false), all}),
                  split_command("split", "Split a pane in two"),
                  cmd("close", "Close panes; their shells are hung up", {targets, orphans})});
}

argparse::Command verbs_machine() {
    return group("machine", "Machines: this one plus every remote the server has a link to",
                 {cmd("ls", "This machine and every linked remote"),
                  cmd("connect", "Open a link to a machine from an SSH profile (not implemented yet)",
                      {positional("profile", "PROFILE", true)}),
                  cmd("disconnect", "Drop the link; the remote server keeps running (not implemented yet)",
                      {positional("machine", "MACHINE", true)})});
}

argparse::Command verbs_server() {
    return group("server", "The lorv-server process on this machine",
                 {cmd("start", "Start the server on this machine"), cmd("stop", "Stop the server; sessions end"),
                  cmd("restart", "Restart in place; sessions keep running (--hard: stop, then start)",
                      {flag("hard", "hard", "Stop, then start — every session ends")}),
                  cmd("status", "Version, uptime, panes, links"), cmd("logs", "Tail the server log")});
}

// --- building the record --------------------------------------------------------

// Fills the record from the parser's results. A value the declarations
// always supply that is missing all the same is noted, not guessed.
struct Builder {
    std::optional<std::string> missing{};

    void note(const std::string& id) {
        if (!missing) missing = id;
    }
    std::string required(const Matches& m, const std::string& id) {
        auto v = m.one(id);
        if (!v) note(id);
        return v.value_or("");
    }
    std::uint64_t required_u64(const Matches& m, const std::string& id) {
        auto v = words::decimal_u64(required(m, id));
        if (!v) note(id);
        return v.value_or(0);
    }
    SplitArgs split_of(const Matches& m) {
        SplitArgs a;
        a.target = m.one("target");
        a.horizontal = m.flag("horizontal");
        a.vertical = m.flag("vertical");
        auto r = read_f32(required(m, "ratio"));
        if (!r) note("ratio");
        a.ratio = r.value_or(0.5f);
        return a;
    }
    Command build(const Matches& root);
};

std::vector<WaitState> wait_states(const std::vector<std::string>& names) {
    std::vector<WaitState> out;
    for (const auto& n : names)
        for (std::size_t i = 0; i < kWaitStateNames.size(); ++i)
            if (n == kWaitStateNames[i]) out.push_back(static_cast<WaitState>(i));
    return out;
}

Command Builder::build(const Matches& root) {
    const Matches& m = *root.chosen();
    const std::string& v = root.sub_name;
    if (v == "ls") return verb::Ls{};
    if (v == "run") {
        RunArgs a;
        a.keep = m.flag("keep");
        a.cwd = m.one("cwd");
        a.ws = m.one("ws");
        a.cmd = m.all("cmd");
        if (a.cmd.empty()) note("cmd");
        return a;
    }
    if (v == "new") return verb::New{m.one("path"), m.flag("open")};
    if (v == "split") return split_of(m);
    if (v == "send") {
        SendArgs a;
        a.first = m.one("first");
        a.second = m.one("second");
        a.enter = m.flag("enter");
        for (const auto& k : m.all("keys"))
            if (auto key = keys::parse(k)) a.keys.push_back(*key);
        return a;
    }
    if (v == "capture") {
        CaptureArgs a;
        a.target = m.one("target");
        a.scrollback = m.flag("scrollback");
        a.plain = m.flag("plain");
        if (auto t = m.one("tail")) a.tail = words::decimal_u64(*t);
        return a;
    }
    if (v == "procs") return verb::Procs{m.one("target")};
    if (v == "agents") return verb::Agents{};
    if (v == "wait") {
        WaitArgs a;
        a.target = m.one("target");
        a.until = wait_states(m.all("until"));
        if (a.until.empty()) note("until");
        if (auto t = m.one("timeout")) a.timeout = words::decimal_u64(*t);
        a.changed = m.flag("changed");
        a.interval = required_u64(m, "interval");
        return a;
    }
    if (v == "events") return verb::Events{};
    if (v == "status") return verb::Status{};
    if (v == "doctor") return verb::Doctor{};
    const Matches& s = *m.chosen();
    const std::string& sv = m.sub_name;
    if (v == "ws") {
        if (sv == "ls") return WsCmd{ws::Ls{}};
        if (sv == "tree") return WsCmd{ws::Tree{s.one("ws")}};
        if (sv == "new") return WsCmd{ws::New{s.one("name")}};
        if (sv == "rename") return WsCmd{ws::Rename{required(s, "ws"), required(s, "name")}};
        if (sv == "stop") return WsCmd{ws::Stop{required(s, "ws")}};
        if (sv == "rm") return WsCmd{ws::Rm{required(s, "ws")}};
        if (sv == "attach") return WsCmd{ws::Attach{required(s, "ws")}};
        return WsCmd{ws::Detach{required(s, "ws")}};
    }
    if (v == "tab") {
        if (sv == "ls") return TabCmd{tab::Ls{s.one("ws")}};
        if (sv == "new") return TabCmd{tab::New{s.one("ws"), s.one("cwd"), s.one("pane")}};
        if (sv == "close") return TabCmd{tab::Close{required(s, "tab")}};
        if (sv == "rename") return TabCmd{tab::Rename{required(s, "tab"), required(s, "name")}};
        return TabCmd{tab::Move{required(s, "tab"), required_u64(s, "index")}};
    }
    if (v == "pane") {
        if (sv == "ls") return PaneCmd{pane::Ls{s.one("ws"), s.flag("all")}};
        if (sv == "split") return PaneCmd{split_of(s)};
        return PaneCmd{pane::Close{s.all("targets"), s.flag("orphans")}};
    }
    if (v == "machine") {
        if (sv == "ls") return MachineCmd{machine::Ls{}};
        if (sv == "connect") return MachineCmd{machine::Connect{required(s, "profile")}};
        return MachineCmd{machine::Disconnect{required(s, "machine")}};
    }
    if (sv == "start") return ServerCmd{server::Start{}};
    if (sv == "stop") return ServerCmd{server::Stop{}};
    if (sv == "restart") return ServerCmd{server::Restart{s.flag("hard")}};
    if (sv == "status") return ServerCmd{server::Status{}};
    return ServerCmd{server::Logs{}};
}

}  // namespace

std::string_view wait_state_name(WaitState s) { return kWaitStateNames[static_cast<std::size_t>(s)]; }

argparse::Command Cli::command_spec() {
    argparse::Command root;
    root.name = "lorv";
    root.version = std::string(lorv_core::base::version());
    root.about = "A terminal workbench, from the command line";
    root.long_about =
        "One name, three artifacts: this CLI, the lorv GUI (lorv-app), and\n"
        "lorv-server.\n"
        "\n"
        "The GUI and this CLI are both clients of the server on each machine —\n"
        "neither needs the other to be running. This CLI is built for coding\n"
        "agents: every verb is non-interactive, and --json makes the output\n"
        "machine-readable.\n"
        "\n"
        "An agent reaches the server through this binary, not through a wire\n"
        "protocol of its own. Inside a lorv shell, $LORV_CONFIG_DIR points at\n"
        "the server, and $LORV_PANE / $LORV_WS let the address-taking verbs run\n"
        "with no address given.";
    Arg machine = option("machine", "machine", "MACHINE", "Route to that machine over the local server's existing link");
    machine.short_name = 'm';
    Arg json = flag("json", "json", "Machine-readable output, one JSON object per command");
    json.global = true;
    Arg quiet = flag("quiet", "quiet", "Quiet mode: no output on success");
    quiet.short_name = 'q';
    quiet.global = true;
    Arg path = positional("path", "PATH", false, "Launch or activate the GUI, opening a new tab at PATH if given");
    path.utf8 = false;
    root.args = {machine, json, quiet, path};

    root.subs.push_back(cmd("ls", "This machine on one screen (= lorv ws ls)"));
    root.subs.push_back(verbs_run());
    root.subs.push_back(cmd("new", "Create a workspace and its first tab, print the id",
                            {positional("path", "PATH", false),
                             flag("open", "open", "Also open a window on it, if a GUI is running on this machine")}));
    root.subs.push_back(split_command("split", "Split a pane (= lorv pane split)"));
    root.subs.push_back(verbs_send());
    root.subs.push_back(verbs_capture());
    root.subs.push_back(cmd("procs", "Processes and listening ports inside a pane", {positional("target", "%PANE", false)}));
    root.subs.push_back(cmd("agents", "Every agent on this machine: running, waiting for a reply, idle"));
    root.subs.push_back(verbs_wait());
    root.subs.push_back(cmd("events", "Stream server events, one per line (NDJSON with --json)"));
    root.subs.push_back(cmd("status", "Server health at a glance (= lorv server status)"));
    root.subs.push_back(
        cmd("doctor", "Check this install: socket, dialect, config, versions, agent hooks, links, context"));
    root.subs.push_back(verbs_ws());
    root.subs.push_back(verbs_tab());
    root.subs.push_back(verbs_pane());
    root.subs.push_back(verbs_machine());
    root.subs.push_back(verbs_server());
    return root;
}

Parsed parse(const std::vector<std::string>& words) {
    Parsed p;
    auto outcome = argparse::parse(Cli::command_spec(), words);
    if (outcome.exit) {
        p.exit = *outcome.exit;
        p.out = std::move(outcome.out);
        p.err = std::move(outcome.err);
        return p;
    }
    const Matches& m = outcome.matches;
    Cli cli;
    cli.machine = m.one("machine");
    cli.json = m.flag("json");
    cli.quiet = m.flag("quiet");
    cli.path = m.one("path");
    Builder builder;
    if (m.chosen()) cli.command = builder.build(m);
    if (builder.missing) {
        p.exit = 2;
        p.err = "error: the following required argument was not provided: " + *builder.missing + "\n";
        return p;
    }
    p.cli = std::move(cli);
    return p;
}

}  // namespace lorv_cli::cli
