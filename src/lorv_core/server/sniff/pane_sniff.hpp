#pragma once
// What a pane's output says about the pane: the OSC sniffer that turns one
// chunk of output into signals (working directory, host identity, title,
// prompt marks, agent events, notifications), and its small helpers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/config/cli_agent.hpp"
#include "lorv_core/server/sniff/osc.hpp"

namespace lorv_core::server::sniff {

// The prompt state after one OSC 133 mark.
struct ShellState {
    std::optional<std::string> command;
    std::optional<std::int32_t> last_exit;
    bool active = false;
    bool at_prompt = false;
    bool mark_at_prompt = false;  // what the mark itself said, kept when relayed
    bool operator==(const ShellState&) const = default;
};

// Everything one chunk of output reported.
struct SniffSignals {
    std::vector<ShellState> prompts;
    std::vector<config::cli_agent::AgentEvent> agent_events;
    std::optional<std::string> cwd;  // bytes, not necessarily UTF-8
    std::optional<std::string> remote_host;
    std::optional<std::string> title;
    std::optional<std::string> notification;
    bool operator==(const SniffSignals&) const = default;

    // Some snapshot says the shell is at its prompt.
    bool any_at_prompt() const;
    bool any_mark_at_prompt() const;
};

class OscSniffer {
public:
    OscSniffer();
    SniffSignals feed(std::string_view chunk);

private:
    void on_body(std::string_view body, SniffSignals& out);
    void on_prompt_mark(std::string_view body, SniffSignals& out);

    osc::OscTokenizer tokenizer_;
    std::optional<std::string> command_;
    std::optional<std::int32_t> last_exit_;
    bool active_ = false;
    bool at_prompt_ = false;
};

// Marks that came from a program inside the shell: none of them is taken as
// the shell being at its prompt.
SniffSignals suppress_relayed_prompt_marks(SniffSignals signals);

// The host part of an OSC 7 / RemoteHost report, none for this computer.
std::optional<std::string> osc7_identity_host(std::string_view host);
// ESC ] 0 ; title BEL with every control character removed from the title.
std::string retitle(std::string_view title);

}  // namespace lorv_core::server::sniff
