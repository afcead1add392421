#pragma once
// The coding-agent command-line tools lorv knows, and the state of one
// running in a pane.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_core/base/json_describe.hpp"

namespace lorv_core::config::cli_agent {

enum class CLIAgent : std::uint8_t {
    Claude,
    Codex,
    Gemini,
    Aider,
    Amp,
    OpenCode,
    Copilot,
    Cursor,
    Goose,
    Droid,
    Pi,
    Auggie,
    Hermes,
    Vibe,
    Antigravity,
    Grok,
    Qwen,
    OhMyPi,
    Kimi,
    TraeCode,
    QoderCLI,
    Crush,
};

enum class AgentStatus : std::uint8_t { Idle,
                                        Working,
                                        Waiting,
                                        Done };

// The user's extra commands that start an agent: lower-case command name ->
// agent slug (the configuration's `agent_commands`, keys lower-cased).
using AgentAliases = std::map<std::string, std::string, std::less<>>;

std::string_view label(CLIAgent agent);
std::string_view slug(CLIAgent agent);
// The variant name ("OhMyPi"), as JSON and debug output spell it.
std::string_view debug_name(CLIAgent agent);
bool can_fork(CLIAgent agent);
// Trimmed, ASCII-lower-cased, then matched against the slugs exactly.
std::optional<CLIAgent> from_slug(std::string_view text);

// The agent a process with this argument vector runs.
std::optional<CLIAgent> detect_from_argv_with(const std::vector<std::string>& argv, const AgentAliases& aliases);
// The agent a command line starts, regardless of letter case.
std::optional<CLIAgent> detect_from_command_with(std::string_view command, const AgentAliases& aliases);

// The launch flags worth carrying into a resume or fork command (" --model
// opus"), the empty text when none can be carried, and none when the session
// id is unusable.
std::optional<std::string> session_command_flags(CLIAgent agent, std::string_view session_id,
                                                 const std::optional<std::vector<std::string>>& launch_argv);
std::optional<std::string> resume_command(CLIAgent agent, std::string_view session_id,
                                          const std::optional<std::vector<std::string>>& launch_argv);
std::optional<std::string> fork_command(CLIAgent agent, std::string_view session_id,
                                        const std::optional<std::vector<std::string>>& launch_argv);

// Splits a command line into words: white space separates, quote characters
// at either end of a word are dropped, no other shell parsing.
std::vector<std::string> command_argv(std::string_view command);
// The last path component without one script or program extension.
std::string_view base_stem(std::string_view path);

// --- agent events -----------------------------------------------------------

enum class AgentEventKind : std::uint8_t {
    SessionStart,
    PromptSubmit,
    PermissionRequest,
    QuestionAsked,
    ToolComplete,
    Notification,
    Stop,
    SessionEnd,
};

// One decoded hook event; texts are absent when empty or blank.
struct AgentEvent {
    AgentEventKind kind = AgentEventKind::SessionStart;
    std::optional<CLIAgent> agent;
    std::optional<std::string> session_id;
    std::optional<std::string> message;
    std::optional<std::string> cwd;
    std::optional<std::string> prompt;

    bool operator==(const AgentEvent&) const = default;
};

// The prefix of an agent notification's OSC body.
inline constexpr std::string_view kAgentNotifyPrefix = "777;notify;lorv://cli-agent;";

// Decodes the body of an OSC sequence (without ESC ] and the terminator);
// none unless it is a well-formed agent notification.
std::optional<AgentEvent> parse_agent_event(std::string_view body);

// What lorv knows about the agent running in one pane.
struct AgentSessionState {
    AgentStatus status = AgentStatus::Idle;
    std::optional<std::string> message{};
    std::optional<std::string> session_id{};
    // Set by the holder from the command line that started the agent.
    std::optional<std::vector<std::string>> launch_argv{};
    bool rich = false;
    std::optional<std::string> cwd{};
    std::uint64_t activity = 0;
    std::uint64_t turns = 0;

    void apply_event(const AgentEvent& event);
    bool operator==(const AgentSessionState&) const = default;
};

}  // namespace lorv_core::config::cli_agent

template <>
struct lorv_core::base::json::EnumNames<lorv_core::config::cli_agent::CLIAgent> {
    using E = lorv_core::config::cli_agent::CLIAgent;
    static constexpr std::string_view name = "CLIAgent";
    static constexpr std::array<std::pair<E, std::string_view>, 22> values{{
        {E::Claude, "Claude"},
        {E::Codex, "Codex"},
        {E::Gemini, "Gemini"},
        {E::Aider, "Aider"},
        {E::Amp, "Amp"},
        {E::OpenCode, "OpenCode"},
        {E::Copilot, "Copilot"},
        {E::Cursor, "Cursor"},
        {E::Goose, "Goose"},
        {E::Droid, "Droid"},
        {E::Pi, "Pi"},
        {E::Auggie, "Auggie"},
        {E::Hermes, "Hermes"},
        {E::Vibe, "Vibe"},
        {E::Antigravity, "Antigravity"},
        {E::Grok, "Grok"},
        {E::Qwen, "Qwen"},
        {E::OhMyPi, "OhMyPi"},
        {E::Kimi, "Kimi"},
        {E::TraeCode, "TraeCode"},
        {E::QoderCLI, "QoderCLI"},
        {E::Crush, "Crush"},
    }};
};

template <>
struct lorv_core::base::json::EnumNames<lorv_core::config::cli_agent::AgentStatus> {
    using E = lorv_core::config::cli_agent::AgentStatus;
    static constexpr std::string_view name = "AgentStatus";
    static constexpr std::array<std::pair<E, std::string_view>, 4> values{{
        {E::Idle, "idle"},
        {E::Working, "working"},
        {E::Waiting, "waiting"},
        {E::Done, "done"},
    }};
};

template <>
struct lorv_core::base::json::EnumNames<lorv_core::config::cli_agent::AgentEventKind> {
    using E = lorv_core::config::cli_agent::AgentEventKind;
    static constexpr std::string_view name = "AgentEventKind";
    static constexpr std::array<std::pair<E, std::string_view>, 8> values{{
        {E::SessionStart, "session-start"},
        {E::PromptSubmit, "prompt-submit"},
        {E::PermissionRequest, "permission-request"},
        {E::QuestionAsked, "question-asked"},
        {E::ToolComplete, "tool-complete"},
        {E::Notification, "notification"},
        {E::Stop, "stop"},
        {E::SessionEnd, "session-end"},
    }};
};

template <>
struct lorv_core::base::json::Describe<lorv_core::config::cli_agent::AgentSessionState> {
    using S = lorv_core::config::cli_agent::AgentSessionState;
    static constexpr std::string_view name = "AgentSessionState";
    static constexpr auto fields = std::make_tuple(
        field("status", &S::status), field("message", &S::message), field("session_id", &S::session_id),
        field("launch_argv", &S::launch_argv), field("rich", &S::rich), field("cwd", &S::cwd),
        field("activity", &S::activity), field("turns", &S::turns));
};
