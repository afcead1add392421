#pragma once
// The command line of `lorv`: the parsed record of the global options and
// the one verb, and the grammar that yields it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lorv_cli/argparse.hpp"
#include "lorv_cli/keys.hpp"

namespace lorv_cli::cli {

enum class WaitState : std::uint8_t { Idle, Working, Waiting, Done, NoAgent, Free, Exit };

std::string_view wait_state_name(WaitState s);

struct RunArgs {
    bool keep = false;
    std::optional<std::string> cwd{};
    std::optional<std::string> ws{};
    std::vector<std::string> cmd{};
};

struct SplitArgs {
    std::optional<std::string> target{};
    bool horizontal = false;
    bool vertical = false;
    float ratio = 0.5f;
};

struct SendArgs {
    std::optional<std::string> first{};
    std::optional<std::string> second{};
    bool enter = false;
    std::vector<keys::Key> keys{};
};

struct CaptureArgs {
    std::optional<std::string> target{};
    bool scrollback = false;
    bool plain = false;
    std::optional<std::uint64_t> tail{};
};

struct WaitArgs {
    std::optional<std::string> target{};
    std::vector<WaitState> until{};
    std::optional<std::uint64_t> timeout{};
    bool changed = false;
    std::uint64_t interval = 500;
};

namespace verb {
struct Ls {};
struct New {
    std::optional<std::string> path{};
    bool open = false;
};
struct Procs {
    std::optional<std::string> target{};
};
struct Agents {};
struct Events {};
struct Status {};
struct Doctor {};
}  // namespace verb

namespace ws {
struct Ls {};
struct Tree { std::optional<std::string> ws{}; };
struct New { std::optional<std::string> name{}; };
struct Rename { std::string ws{}; std::string name{}; };
struct Stop { std::string ws{}; };
struct Rm { std::string ws{}; };
struct Attach { std::string ws{}; };
struct Detach { std::string ws{}; };
}  // namespace ws
using WsCmd = std::variant<ws::Ls, ws::Tree, ws::New, ws::Rename, ws::Stop, ws::Rm, ws::Attach, ws::Detach>;

namespace tab {
struct Ls { std::optional<std::string> ws{}; };
struct New {
    std::optional<std::string> ws{};
    std::optional<std::string> cwd{};
    std::optional<std::string> pane{};
};
struct Close { std::string tab{}; };
struct Rename { std::string tab{}; std::string name{}; };
struct Move { std::string tab{}; std::uint64_t index = 0; };
}  // namespace tab
using TabCmd = std::variant<tab::Ls, tab::New, tab::Close, tab::Rename, tab::Move>;

namespace pane {
struct Ls {
    std::optional<std::string> ws{};
    bool all = false;
};
struct Close {
    std::vector<std::string> targets{};
    bool orphans = false;
};
}  // namespace pane
using PaneCmd = std::variant<pane::Ls, SplitArgs, pane::Close>;

namespace machine {
struct Ls {};
struct Connect { std::string profile{}; };
struct Disconnect { std::string machine{}; };
}  // namespace machine
using MachineCmd = std::variant<machine::Ls, machine::Connect, machine::Disconnect>;

namespace server {
struct Start {};
struct Stop {};
struct Restart { bool hard = false; };
struct Status {};
struct Logs {};
}  // namespace server
using ServerCmd = std::variant<server::Start, server::Stop, server::Restart, server::Status, server::Logs>;

// One alternative per verb, in the grammar's order.
using Command = std::variant<verb::Ls, RunArgs, verb::New, SplitArgs, SendArgs, CaptureArgs, verb::Procs, verb::Agents,
                             WaitArgs, verb::Events, verb::Status, verb::Doctor, WsCmd, TabCmd, PaneCmd, MachineCmd,
                             ServerCmd>;

struct Cli {
    std::optional<std::string> machine{};
    bool json = false;
    bool quiet = false;
    std::optional<std::string> path{};
    std::optional<Command> command{};

    // The root command with every verb attached.
    static argparse::Command command_spec();
};

// Parses the words after the program name: the record, or the status the
// process ends with after the parser's own output (help, version, errors).
struct Parsed {
    std::optional<Cli> cli{};
    int exit = 0;
    std::string out{};
    std::string err{};
};
Parsed parse(const std::vector<std::string>& words);

}  // namespace lorv_cli::cli
