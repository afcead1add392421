#pragma once
// The command line of `lorv`: the parsed record of the global options and
// the one verb, and the grammar that yields it.

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lorv_cli/argparse.hpp"
#include "lorv_cli/keys.hpp"

namespace lorv_cli::verbs {
struct Verb;
}

namespace lorv_cli::cli {

enum class WaitState : std::uint8_t { Idle,
                                      Working,
                                      Waiting,
                                      Done,
                                      NoAgent,
                                      Free,
                                      Exit };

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

struct ProcsArgs {
    std::optional<std::string> target{};
};

struct NewArgs {
    std::optional<std::string> path{};
    bool open = false;
};

namespace ws {
struct Tree {
    std::optional<std::string> ws{};
};
struct New {
    std::optional<std::string> name{};
};
struct Rename {
    std::string ws{};
    std::string name{};
};
// stop, rm, attach, detach
struct Named {
    std::string ws{};
};
}  // namespace ws

namespace tab {
struct Ls {
    std::optional<std::string> ws{};
};
struct New {
    std::optional<std::string> ws{};
    std::optional<std::string> cwd{};
    std::optional<std::string> pane{};
};
struct Close {
    std::string tab{};
};
struct Rename {
    std::string tab{};
    std::string name{};
};
struct Move {
    std::string tab{};
    std::uint64_t index = 0;
};
}  // namespace tab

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

namespace machine {
// connect, disconnect
struct Named {
    std::string name{};
};
}  // namespace machine

namespace server {
struct Restart {
    bool hard = false;
};
}  // namespace server

// The verb given, by its row in the verbs' table, and its record (one of
// the records above, or none for verbs without arguments).
struct Command {
    const verbs::Verb* verb = nullptr;
    std::any record{};

    template <class T>
    const T* get() const {
        return std::any_cast<T>(&record);
    }
};

struct Cli {
    std::optional<std::string> machine{};
    bool json = false;
    bool quiet = false;
    std::optional<std::string> path{};
    std::optional<Command> command{};

    // The root command with every verb of the table attached.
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
