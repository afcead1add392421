#pragma once
// Text output shared by every verb: tables with two-space columns, pane
// trees, the agent table and tab labels.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/config/cli_agent.hpp"
#include "lorv_core/layout/machine.hpp"
#include "lorv_core/layout/tab_view.hpp"

namespace lorv_cli::output {

using Row = std::vector<std::string>;

// Every cell is shown through inline_text.
std::string table(const std::vector<std::string>& headers, const std::vector<Row>& rows);
void render_row(std::string& out, const Row& cells, const std::vector<std::size_t>& widths);
void render_node(std::string& out, const lorv_core::layout::machine::PaneNode& node,
                 const lorv_core::layout::machine::Machine& machine, std::size_t depth);

// One pane's reported agent state, as the agent table shows it.
struct AgentRow {
    std::uint64_t pane_id = 0;
    std::optional<lorv_core::config::cli_agent::CLIAgent> agent{};
    lorv_core::config::cli_agent::AgentStatus status{};
    std::optional<std::string> message{};
};
std::string agents_table(const std::vector<AgentRow>& states);

// A text reported from inside a pane (an agent's message, a title, a
// directory), made fit to show within one line: every control character (C0, DEL, C1) becomes a space, so
// that whatever wrote it cannot break the line or drive the reader's terminal.
std::string inline_text(std::string_view text);

std::string path_leaf(std::string_view path);
std::string tab_label(const lorv_core::layout::tab_view::TabView& view);

}  // namespace lorv_cli::output
