#pragma once
// What the Info tab says about a pane, worked out from plain facts: the
// session rows, the latency's wording, a port's address and the line shown
// when a pane lists no ports. No drawing here.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_app::right_panel {

namespace protocol = lorv_core::wire::protocol;

struct ChangesValue {
    std::uint64_t host_id = 0;
    std::optional<std::string> repo_dir;  // known: the value opens the diff
    std::uint32_t added = 0;
    std::uint32_t removed = 0;
    bool operator==(const ChangesValue&) const = default;
};
struct TextValue {
    std::string text;
    bool operator==(const TextValue&) const = default;
};
struct PathValue {
    std::string shown;  // with the home folder written as "~"
    bool operator==(const PathValue&) const = default;
};
using InfoValue = std::variant<TextValue, PathValue, ChangesValue>;

struct InfoRow {
    std::string label;
    InfoValue value;
    std::optional<std::string> copy;
    std::optional<std::string> reveal;  // a folder of this computer
    bool operator==(const InfoRow&) const = default;
};

// What the rows are made from, read from the pane's view.
struct SessionFacts {
    std::optional<std::string> cwd;  // reported by the shell, else the view's
    bool cwd_reported = false;       // the shell reported it
    std::optional<std::string> home;
    bool paths_are_local = false;
    std::optional<std::string> shell_program;  // the pane's, else the window's
    std::optional<std::string> ssh_target;
    bool on_other_machine = false;
    std::optional<std::chrono::microseconds> rtt;
    std::optional<std::string> branch;
    std::uint32_t added = 0;
    std::uint32_t removed = 0;
    std::uint64_t host_id = 0;
    bool diff_preview = false;  // the configuration's `sidebar_diff_preview`
};

std::vector<InfoRow> session_rows(const SessionFacts& facts);

// "—" unknown, "<1 ms", "{n} ms" below a second (rounded), else "{s.s} s".
std::string latency_text(std::optional<std::chrono::microseconds> rtt);

// "localhost:{port}" when the listener reaches loopback, else "{addr}:{port}".
std::string port_address(const protocol::PortEntry& port);

// Whether the Ports section shows at all.
bool ports_section_shown(bool has_route, const std::optional<protocol::PaneProcs>& procs);

// The line under "Ports" when no port is listed.
enum class NoPorts : std::uint8_t { ServerTooOld,
                                    None,
                                    Restricted,
                                    Unavailable };
NoPorts no_ports_reason(bool procs_missing, const std::optional<protocol::PaneProcs>& procs);
std::string no_ports_text(NoPorts reason);

// The width of the label column for labels `widest` px wide at text size `s`.
float label_column_width(float widest, float s);

}  // namespace lorv_app::right_panel
