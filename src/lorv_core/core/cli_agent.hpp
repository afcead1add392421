#pragma once
// The coding-agent command-line tools lorv knows, and the state of one
// running in a pane.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_core/core/json_describe.hpp"

namespace lorv_core::core::cli_agent {

enum class CLIAgent : std::uint8_t {
    Claude, Codex, Gemini, Aider, Amp, OpenCode, Copilot, Cursor, Goose, Droid, Pi,
    Auggie, Hermes, Vibe, Antigravity, Grok, Qwen, OhMyPi, Kimi, TraeCode, QoderCLI, Crush,
};

enum class AgentStatus : std::uint8_t { Idle, Working, Waiting, Done };

// The tracked state of the coding agent in one pane.
struct AgentSessionState {
    AgentStatus status = AgentStatus::Idle;
    std::optional<std::string> message{};
    std::optional<std::string> session_id{};
    std::optional<std::vector<std::string>> launch_argv{};
    bool rich = false;
    std::optional<std::string> cwd{};
    std::uint64_t activity = 0;
    std::uint64_t turns = 0;

    bool operator==(const AgentSessionState&) const = default;
};

}  // namespace lorv_core::core::cli_agent

template <>
struct lorv_core::core::json::EnumNames<lorv_core::core::cli_agent::CLIAgent> {
    using E = lorv_core::core::cli_agent::CLIAgent;
    static constexpr std::string_view name = "CLIAgent";
    static constexpr std::array<std::pair<E, std::string_view>, 22> values{{
        {E::Claude, "Claude"},     {E::Codex, "Codex"},     {E::Gemini, "Gemini"},
        {E::Aider, "Aider"},       {E::Amp, "Amp"},         {E::OpenCode, "OpenCode"},
        {E::Copilot, "Copilot"},   {E::Cursor, "Cursor"},   {E::Goose, "Goose"},
        {E::Droid, "Droid"},       {E::Pi, "Pi"},           {E::Auggie, "Auggie"},
        {E::Hermes, "Hermes"},     {E::Vibe, "Vibe"},       {E::Antigravity, "Antigravity"},
        {E::Grok, "Grok"},         {E::Qwen, "Qwen"},       {E::OhMyPi, "OhMyPi"},
        {E::Kimi, "Kimi"},         {E::TraeCode, "TraeCode"}, {E::QoderCLI, "QoderCLI"},
        {E::Crush, "Crush"},
    }};
};

template <>
struct lorv_core::core::json::EnumNames<lorv_core::core::cli_agent::AgentStatus> {
    using E = lorv_core::core::cli_agent::AgentStatus;
    static constexpr std::string_view name = "AgentStatus";
    static constexpr std::array<std::pair<E, std::string_view>, 4> values{{
        {E::Idle, "idle"}, {E::Working, "working"}, {E::Waiting, "waiting"}, {E::Done, "done"},
    }};
};

template <>
struct lorv_core::core::json::Describe<lorv_core::core::cli_agent::AgentSessionState> {
    using T = lorv_core::core::cli_agent::AgentSessionState;
    static constexpr std::string_view name = "AgentSessionState";
    static constexpr auto fields =
        std::make_tuple(field("status", &T::status), field("message", &T::message),
                        field("session_id", &T::session_id), field("launch_argv", &T::launch_argv),
                        field("rich", &T::rich), field("cwd", &T::cwd), field("activity", &T::activity),
                        field("turns", &T::turns));
};
