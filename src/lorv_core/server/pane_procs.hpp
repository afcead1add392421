#pragma once
// The processes below a pane's shell and the TCP ports they listen on.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_core::server::procinfo {

struct Row {
    std::string name;
    std::uint32_t ppid = 0;
    std::uint32_t pgid = 0;
    std::uint32_t uid = 0;
};

using Table = std::map<std::uint32_t, Row>;

// The system's process table.
Table read_table();

// The walk below `shell` (depth-first pre-order, depths 0-6, at most 512
// entries); `foreground` marks the terminal's foreground group.
std::vector<wire::protocol::ProcEntry> walk(const Table& table, std::int32_t shell, std::optional<std::int32_t> foreground);

wire::protocol::PaneProcs snapshot(std::int32_t shell_pid, std::optional<std::int32_t> foreground_pgid);

// The last part of the process's executable path.
std::optional<std::string> proc_name(std::int32_t pid);

std::vector<wire::protocol::PortEntry> parse_lsof(std::string_view text, const std::vector<wire::protocol::ProcEntry>& procs);

// The port probe with an explicit list of programs to try (for tests).
struct ProbeOutcome {
    std::vector<wire::protocol::PortEntry> ports;
    wire::protocol::PortProbe probe;
};
ProbeOutcome probe_ports(const std::vector<wire::protocol::ProcEntry>& procs, const std::vector<std::string>& programs);

// Logs the unavailable-probe warning unless the same text was logged less
// than 60 s ago; true when it logged.
bool note_probe_failure(std::int32_t shell_pid, const std::string& detail);

}  // namespace lorv_core::server::procinfo
