#pragma once
// What the Agents page of an open settings overlay holds: the machine
// chosen, the hook states read from it, the number of the latest read and
// the outcome of the latest install or removal. Born with the overlay and
// gone with it; nothing of it is saved. The coding-agent feature fills it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lorv_core::agents::agent_hooks {
enum class HookAgent : std::uint8_t;
enum class HooksState : std::uint8_t;
}  // namespace lorv_core::agents::agent_hooks

namespace lorv_app::settings {

using lorv_core::agents::agent_hooks::HookAgent;
using lorv_core::agents::agent_hooks::HooksState;

// An SSH host the page reaches through one of the window's panes: its label,
// the ssh command line that pane reported, and the pane (on this computer's
// server) whose running ssh is asked for the command line actually used.
struct AgentSshTarget {
    std::string label;
    std::vector<std::string> argv;
    std::uint64_t pane_id = 0;

    // The same host reached the same way; which pane says so does not count.
    bool operator==(const AgentSshTarget& o) const { return label == o.label && argv == o.argv; }
};

struct AgentHookRow {
    HookAgent agent{};
    HooksState state{};
    // "~/..." below the machine's home, else the whole path.
    std::string config_path;
    bool operator==(const AgentHookRow&) const = default;
};

struct AgentHooksView {
    enum class Kind : std::uint8_t { Loading,
                                     Rows,
                                     Error };
    Kind kind = Kind::Loading;
    std::vector<AgentHookRow> rows;
    std::string error;

    static AgentHooksView loading() { return {}; }
    static AgentHooksView of_rows(std::vector<AgentHookRow> rows) { return {Kind::Rows, std::move(rows), {}}; }
    static AgentHooksView failed(std::string text) { return {Kind::Error, {}, std::move(text)}; }
};

struct AgentHooksPage {
    AgentHooksView list;
    // 0: this computer; else the chosen host's id.
    std::uint64_t host = 0;
    std::optional<AgentSshTarget> ssh_target;
    // Raised by every read: a read whose number is no longer this is stale.
    std::uint64_t request = 0;
    // The outcome of the latest install or removal and the agent it concerns.
    std::optional<std::pair<HookAgent, std::string>> status;
};

}  // namespace lorv_app::settings
