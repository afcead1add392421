/*
 * Turns plain facts about a pane into the rows and wording of the Info tab, without touching a
 * view or a window. session_rows builds the label and value pairs in display order and calls
 * latency_text for the latency row. The port functions work from the last process listing: whether
 * the section shows, which reason stands in for an empty list, and how an address is written.
 */
#include "lorv_app/right_panel/info_model.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/hosts/path_display.hpp"
#include "lorv_core/config/shells.hpp"

namespace lorv_app::right_panel {

namespace {
namespace msg = lorv_app::i18n::msg;
using lorv_app::i18n::t;
std::string label(lorv_app::i18n::L10nKey id) { return std::string(t(id)); }
}  // namespace

std::vector<InfoRow> session_rows(const SessionFacts& f) {
    std::vector<InfoRow> rows;
    if (f.cwd) {
        // Revealing a folder needs a path on this computer, so a remote pane's row gets a copy
        // text but no reveal path. The copy text is the full path, not the abbreviated one on
        // show.
        std::optional<std::string> reveal;
        if (f.paths_are_local) reveal = *f.cwd;
        rows.push_back({label(msg::InfoCwd), PathValue{lorv_app::hosts::abbreviate_home(*f.cwd, f.home)}, *f.cwd,
                        std::move(reveal)});
    }
    rows.push_back({label(msg::InfoShell), TextValue{lorv_core::config::shells::default_shell_name(f.shell_program)},
                    std::nullopt, std::nullopt});
    if (f.ssh_target) rows.push_back({label(msg::InfoSsh), TextValue{*f.ssh_target}, *f.ssh_target, std::nullopt});
    if (f.on_other_machine) rows.push_back({label(msg::InfoLatency), TextValue{latency_text(f.rtt)}, std::nullopt, std::nullopt});
    if (f.branch) {
        rows.push_back({label(msg::InfoBranch), TextValue{*f.branch}, *f.branch, std::nullopt});
        ChangesValue c{f.host_id, std::nullopt, f.added, f.removed};
        // The directory is what makes the counts clickable. It is set when the preview is enabled,
        // the folder was reported, and at least one count is above zero.
        if (f.diff_preview && f.cwd_reported && f.cwd && (f.added > 0 || f.removed > 0)) c.repo_dir = *f.cwd;
        rows.push_back({label(msg::InfoChanges), c, std::nullopt, std::nullopt});
    }
    return rows;
}

std::string latency_text(std::optional<std::chrono::microseconds> rtt) {
    if (!rtt) return "—";
    const double ms = static_cast<double>(rtt->count()) / 1000.0;
    if (ms < 1.0) return "<1 ms";
    // Rounding comes before the comparison, so 999.6 ms becomes "1.0 s" and not "1000 ms"; 999.4
    // ms gives "999 ms".
    const double rounded = std::round(ms);
    if (rounded < 1000.0) return fmt::format("{} ms", static_cast<long long>(rounded));
    return fmt::format("{:.1f} s", ms / 1000.0);
}

std::string port_address(const protocol::PortEntry& port) {
    // The address the program is bound to, as a browser reaches it: a
    // name ("localhost") may lead to the other address family, where
    // nothing listens. A wildcard is reached on its family's loopback.
    struct Reached {
        std::string_view bound, reached;
    };
    static constexpr Reached kWildcards[] = {
        {"", "127.0.0.1"},
        {"*", "127.0.0.1"},
        {"0.0.0.0", "127.0.0.1"},
        {"::", "[::1]"},
        {"[::]", "[::1]"},
        {"::1", "[::1]"},
    };
    for (const auto& w : kWildcards)
        if (port.addr == w.bound) return fmt::format("{}:{}", w.reached, port.port);
    // An IPv6 address needs brackets to keep its colons apart from the port's: "fe80::1" with port
    // 8080 gives "[fe80::1]:8080". One already in brackets falls through unchanged.
    if (port.addr.find(':') != std::string::npos && !port.addr.starts_with('['))
        return fmt::format("[{}]:{}", port.addr, port.port);
    return fmt::format("{}:{}", port.addr, port.port);
}

bool ports_section_shown(bool has_route, const std::optional<protocol::PaneProcs>& procs) {
    if (has_route) return true;
    if (!procs) return false;
    // An empty list is hidden after a successful probe; a restricted or failed probe still shows
    // the section, so the reason can be read.
    return !(procs->ports.empty() && procs->probe.state == protocol::PortProbe::State::Ok);
}

NoPorts no_ports_reason(bool procs_missing, const std::optional<protocol::PaneProcs>& procs) {
    // Tested first, because a listing from an earlier answer may still be stored when the latest
    // answer had none.
    if (procs_missing) return NoPorts::ServerTooOld;
    if (!procs) return NoPorts::Unavailable;
    switch (procs->probe.state) {
        case protocol::PortProbe::State::Ok: return NoPorts::None;
        case protocol::PortProbe::State::Restricted: return NoPorts::Restricted;
        case protocol::PortProbe::State::Unavailable: return NoPorts::Unavailable;
    }
    return NoPorts::Unavailable;
}

std::string no_ports_text(NoPorts reason) {
    switch (reason) {
        case NoPorts::ServerTooOld: return label(msg::InfoServerTooOld);
        case NoPorts::None: return label(msg::InfoPortsNone);
        case NoPorts::Restricted: return label(msg::InfoPortsRestricted);
        case NoPorts::Unavailable: return label(msg::InfoPortsUnavailable);
    }
    return {};
}

float label_column_width(float widest, float s) {
    // At text size 14 the limits are about 53.7 and 126 px: a 40 px label gives 54, a 60.2 px one
    // 61, a 200 px one 126. Rounding up keeps a label from losing a fraction of a pixel.
    return std::ceil(std::clamp(widest, 23.f / 6.f * s, 9.f * s));
}

}  // namespace lorv_app::right_panel
