#pragma once
// Who and where a tab's shell is: user@host identities and working
// directories read from terminal titles and command lines, and the summary
// of one tab that tab lists label.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/base/uuid.hpp"
#include "lorv_core/config/cli_agent.hpp"
#include "lorv_core/layout/machine.hpp"

namespace lorv_core::layout::tab_view {

// What a tab is labelled with, in order of preference. The texts are views
// into the TabView they came from.
struct TabLabel {
    enum class Kind { Name,
                      OscTitle,
                      Agent,
                      Cwd,
                      Title,
                      Untitled };
    Kind kind = Kind::Untitled;
    std::string_view text;                             // empty for Agent and Untitled
    std::optional<config::cli_agent::CLIAgent> agent;  // set for Agent

    bool operator==(const TabLabel&) const = default;
};

// The summary of one tab of a machine's layout tree.
struct TabView {
    std::string title;                     // title of the tab's first pane
    std::optional<std::string> name;       // the tab's own name
    std::optional<std::string> osc_title;  // of the agent pane, else the first pane
    std::optional<std::string> cwd;        // of the first pane
    machine::TabId id;                     // the tab's id
    std::size_t pane_count = 0;            // leaves of the tab's tree
    bool live = false;                     // some pane record is live
    std::optional<config::cli_agent::AgentStatus> agent_status;
    std::optional<config::cli_agent::CLIAgent> agent;

    TabLabel label() const;
};

// One view per tab, in tab order, from the machine's pane records.
std::vector<TabView> tab_views_of(const std::vector<machine::Tab>& tabs,
                                  const std::vector<machine::PaneRecord>& panes);

// `text` without leading spinner / agent status marks (each must be
// followed by white space to be removed). A part of the input.
std::string_view strip_status_mark(std::string_view text);
// `title` without a leading "user@host:" prefix. A part of the input.
std::string_view strip_host_prefix(std::string_view title);
// The directory a "user@host:dir" title shows.
std::optional<std::string> cwd_from_title(std::string_view title);
// The "user@host" a prompt title starts with.
std::optional<std::string> identity_from_title(std::string_view title);
// "user@host" with the host shortened to its first label (addresses stay
// whole), or none when either is unusable.
std::optional<std::string> connection_identity(std::string_view user, std::string_view host);
std::optional<std::string> identity_from_ssh_target(std::string_view destination,
                                                    std::optional<std::string_view> default_user);
// The identity an interactive `ssh` command line leads to.
std::optional<std::string> identity_from_ssh_command(std::string_view command_line,
                                                     std::optional<std::string_view> default_user);
// The user `su` switches to, given the words after it.
std::optional<std::string> su_target_user(std::span<const std::string_view> words);
// The identity after a `su` or `sudo` login on the current identity's host.
std::optional<std::string> identity_from_user_switch_command(std::string_view command_line,
                                                             std::optional<std::string_view> current_identity);
// This computer's user and host (USER/LOGNAME/USERNAME, HOST/HOSTNAME/
// COMPUTERNAME, else the system host name).
std::optional<std::string> local_connection_identity();

}  // namespace lorv_core::layout::tab_view
