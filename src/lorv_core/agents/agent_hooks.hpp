#pragma once
// Hooks that make coding-agent tools report their lifecycle to the pane
// they run in: the `agent-hook` command the tools run, where each tool keeps
// its hook settings, and installing, checking, removing and refreshing lorv's
// own entries there.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/json_describe.hpp"
#include "lorv_core/config/cli_agent.hpp"
#include "lorv_core/host/host.hpp"

namespace lorv_core::agents::agent_hooks {

using config::cli_agent::AgentEventKind;

// --- the hook command -----------------------------------------------------------

// `{program} agent-hook <agent> <event> ...`: runs the hook when both words
// are there and UTF-8. Prints nothing; the exit status is always 0.
int agent_hook_main(int argc, const char* const* argv);
// Writes one agent notification for this hook call to the pane's terminal.
void run_agent_hook(std::string_view agent, std::string_view event);
// Writes all of `bytes` to an existing file or device (no create, no truncate).
bool write_dev(const std::string& path, std::string_view bytes);

// --- agents and targets -------------------------------------------------------------

enum class HookAgent : std::uint8_t {
    Claude,
    Codex,
    TraeCode,
    Copilot,
    OpenCode,
    Pi,
    Grok,
    OhMyPi,
    Gemini,
    Droid,
    Qwen,
    Goose,
    Kimi,
    QoderCLI,
    Crush,
};
inline constexpr std::array<HookAgent, 15> kHookAgents{
    HookAgent::Claude,
    HookAgent::Codex,
    HookAgent::TraeCode,
    HookAgent::Copilot,
    HookAgent::OpenCode,
    HookAgent::Pi,
    HookAgent::Grok,
    HookAgent::OhMyPi,
    HookAgent::Gemini,
    HookAgent::Droid,
    HookAgent::Qwen,
    HookAgent::Goose,
    HookAgent::Kimi,
    HookAgent::QoderCLI,
    HookAgent::Crush,
};

std::string_view slug(HookAgent agent);
std::string_view label(HookAgent agent);
// The variant name ("OhMyPi").
std::string_view debug_name(HookAgent agent);
// "agent-hook {slug}": what marks a command as lorv's own.
std::string marker(HookAgent agent);

// Where one machine's hooks are read and written. Borrows its host.
struct HookTarget {
    std::filesystem::path home;
    // The executable the written hook commands run.
    std::filesystem::path hook;
    const host::Host* host = nullptr;

    // HOME and the running executable; none when either is unknown.
    static std::optional<HookTarget> local(const host::Host& host);
    static std::optional<HookTarget> local_for_exe(const host::Host& host, std::filesystem::path exe);
    // The hook runner deployed under that machine's home.
    static HookTarget remote(const host::Host& host, std::filesystem::path home);

    bool is_local() const;
    // XDG_CONFIG_HOME (local targets, when not empty), else home/.config.
    std::filesystem::path xdg_config_dir() const;
    // Creates the parent directories, then replaces the file. On this
    // computer the replacement is atomic and keeps an existing file's mode;
    // a new file is private.
    base::Result<void> write(const std::filesystem::path& path, std::string_view bytes) const;
};

std::filesystem::path target_path(HookAgent agent, const HookTarget& target);
// "~/..." under the target's home, else the whole path.
std::string target_display(HookAgent agent, const HookTarget& target);

// `LORV=1 '{hook}' agent-hook {slug} {kind}`.
std::string hook_command(const std::filesystem::path& hook, HookAgent agent, AgentEventKind kind);
// The first own command in a JSON hook entry (flat or group), if any.
std::optional<std::string> marker_command(const base::json::Value& entry, std::string_view marker);

// The whole file lorv writes for the agents that take one; none for the rest.
std::optional<std::string> owned_file_content(const std::filesystem::path& hook, HookAgent agent);
// Copilot's array of one command object.
base::json::Value copilot_hooks_json(const std::filesystem::path& hook, AgentEventKind kind, unsigned timeout_sec);

// --- installation -------------------------------------------------------------------

enum class HooksState : std::uint8_t { NotInstalled,
                                       Installed,
                                       Outdated };
std::string_view debug_name(HooksState state);

struct HookOutcome {
    enum class Kind : std::uint8_t {
        Installed,
        InstalledEnableCodexThere,
        InstalledCodexEnableFailed,
        Removed,
        NothingInstalled,
        NoLorvHooks,
    };
    Kind kind = Kind::Installed;
    // Why the Codex feature switch failed.
    std::string text;

    // The variant name; the failure text quoted in parentheses.
    std::string debug() const;
    bool operator==(const HookOutcome&) const = default;
};

HooksState hooks_state(const HookTarget& target, HookAgent agent);
base::Result<HookOutcome> install_hooks(const HookTarget& target, HookAgent agent);
base::Result<HookOutcome> uninstall_hooks(const HookTarget& target, HookAgent agent);
// Reinstalls every Outdated agent; returns how many succeeded.
std::size_t refresh_hooks(const HookTarget& target);
// Refreshes a remote machine unless its home is this process's HOME.
std::size_t refresh_remote_hooks(const host::Host& host, const std::filesystem::path& home);
std::size_t refresh_hooks_at_launch();

}  // namespace lorv_core::agents::agent_hooks
