#pragma once
// The coding-agent command-line tools lorv knows, and the state of one
// running in a pane.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "lorv_core/core/json_describe.hpp"

namespace lorv_core::core::cli_agent {

enum class CLIAgent : std::uint8_t {
    Claude, Codex, Gemini, Aider, Amp, OpenCode, Copilot, Cursor, Goose, Droid, Pi,
    Auggie, Hermes, Vibe, Antigravity, Grok, Qwen, OhMyPi, Kimi, TraeCode, QoderCLI, Crush,
};

enum class AgentStatus : std::uint8_t { Idle, Working, Waiting, Done };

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
