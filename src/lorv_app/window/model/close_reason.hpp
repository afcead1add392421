#pragma once
// Why closing a pane would lose work, and how a confirmation names it.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lorv_app::window::model {

struct LiveSsh {
    bool operator==(const LiveSsh&) const = default;
};
struct AgentBusy {
    std::string agent;  // the agent's display name
    bool operator==(const AgentBusy&) const = default;
};
struct Running {
    std::string what;
    bool operator==(const Running&) const = default;
};
using CloseReason = std::variant<LiveSsh, AgentBusy, Running>;

// The running command as a confirmation names it: the server's encoded
// command line decoded ("%25" "%", "%0A" a space, "%1B" "%07" "%0D"
// dropped), trimmed, else the command's title, else the pane's title; cut
// to 60 characters and "…".
std::string running_text(std::string_view encoded_command, std::string_view command_title, std::string_view title);

}  // namespace lorv_app::window::model
