// The pane-channel verbs: run, send, capture, procs, wait.

#include <array>
#include <string>

#include "lorv_cli/commands.hpp"
#include "lorv_cli/grammar.hpp"
#include "lorv_cli/keys.hpp"
#include "lorv_cli/verbs.hpp"
#include "lorv_cli/words.hpp"

namespace lorv_cli::cli {

namespace {

constexpr std::array<std::string_view, 7> kWaitStateNames{"idle", "working", "waiting", "done",
                                                          "no-agent", "free", "exit"};

}  // namespace

std::string_view wait_state_name(WaitState s) { return kWaitStateNames[static_cast<std::size_t>(s)]; }

}  // namespace lorv_cli::cli

namespace lorv_cli::verbs::pane {

namespace {

using namespace grammar;
using cli::kWaitStateNames;
using cli::WaitState;

argparse::Command run_grammar() {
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
cli::RunArgs run_read(Reader& r) {
    cli::RunArgs a;
    a.keep = r.flag("keep");
    a.cwd = r.one("cwd");
    a.ws = r.one("ws");
    a.cmd = r.all("cmd");
    if (a.cmd.empty()) r.note("cmd");
    return a;
}
Outcome run_run(const cli::RunArgs& a, const Call& c) { return commands::run(a, c.context, c.backend); }

argparse::Command send_grammar() {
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
        "Keys: " +
        keys::vocabulary() + ". Aliases: " + keys::aliases() + ".";
    return c;
}
cli::SendArgs send_read(Reader& r) {
    cli::SendArgs a;
    a.first = r.one("first");
    a.second = r.one("second");
    a.enter = r.flag("enter");
    for (const auto& k : r.all("keys"))
        if (auto key = keys::parse(k)) a.keys.push_back(*key);
    return a;
}
Outcome send_run(const cli::SendArgs& a, const Call& c) { return commands::send(a, c.context, c.backend); }

argparse::Command capture_grammar() {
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
cli::CaptureArgs capture_read(Reader& r) {
    cli::CaptureArgs a;
    a.target = r.one("target");
    a.scrollback = r.flag("scrollback");
    a.plain = r.flag("plain");
    if (auto t = r.one("tail")) a.tail = words::decimal_u64(*t);
    return a;
}
// Printed as text, the capture goes to standard output as it arrived.
Outcome capture_run(const cli::CaptureArgs& a, const Call& c) {
    return commands::capture(a, c.context, c.backend, !c.cli.json && !c.cli.quiet);
}

argparse::Command procs_grammar() {
    return cmd("procs", "Processes and listening ports inside a pane", {positional("target", "%PANE", false)});
}
cli::ProcsArgs procs_read(Reader& r) { return {r.one("target")}; }
Outcome procs_run(const cli::ProcsArgs& a, const Call& c) { return commands::procs(a.target, c.context, c.backend); }

// The text of the typed default is made once per process.
const std::string& interval_default() {
    static const std::string text = std::to_string(std::uint64_t{500});
    return text;
}

argparse::Command wait_grammar() {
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
cli::WaitArgs wait_read(Reader& r) {
    cli::WaitArgs a;
    a.target = r.one("target");
    for (const auto& n : r.all("until"))
        for (std::size_t i = 0; i < kWaitStateNames.size(); ++i)
            if (n == kWaitStateNames[i]) a.until.push_back(static_cast<WaitState>(i));
    if (a.until.empty()) r.note("until");
    if (auto t = r.one("timeout")) a.timeout = words::decimal_u64(*t);
    a.changed = r.flag("changed");
    a.interval = r.required_u64("interval");
    return a;
}
Outcome wait_run(const cli::WaitArgs& a, const Call& c) { return commands::wait(a, c.context, c.backend); }

}  // namespace

constinit const Verb run = row<cli::RunArgs, run_read, run_run>("run", run_grammar);
constinit const Verb send = row<cli::SendArgs, send_read, send_run>("send", send_grammar);
constinit const Verb capture = row<cli::CaptureArgs, capture_read, capture_run>("capture", capture_grammar);
constinit const Verb procs = row<cli::ProcsArgs, procs_read, procs_run>("procs", procs_grammar);
constinit const Verb wait = row<cli::WaitArgs, wait_read, wait_run>("wait", wait_grammar);

}  // namespace lorv_cli::verbs::pane
