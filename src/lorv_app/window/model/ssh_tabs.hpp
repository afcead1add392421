#pragma once
// Opening saved SSH hosts from the window: one host as a tab or a pane
// beside the focused one, several at once as one tab of panes that share
// broadcast input, and the order hosts are offered in (most used first).
// The system ssh runs without a shell in between; whatever is typed into
// a shell afterwards is quoted.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/config/config.hpp"
#include "lorv_core/config/shells.hpp"
#include "lorv_core/config/ssh_profile.hpp"

namespace lorv_app::window::model {

using lorv_core::config::ProfileUsage;
using lorv_core::config::shells::ShellSpec;
using lorv_core::config::ssh_profile::SshProfile;

// At most this many checked hosts open together.
inline constexpr std::size_t kMaxHostsTogether = 8;

// Copies of the profiles, highest score first: uses ÷ (1 + days since the
// last use ÷ 7), 0 without a record; equal scores by lower-cased name.
std::vector<SshProfile> ssh_profiles_by_frecency(const std::vector<SshProfile>& profiles,
                                                 const std::map<lorv_core::base::Uuid, ProfileUsage>& usage,
                                                 std::uint64_t now);

// What opens one profile: the ssh program with its arguments, the lines
// typed once the pane is ready (each quoted), the prompt they wait for,
// and the user@host the pane stands for. A host or user that ssh could
// read as an option is refused with a message. `verify_host_keys` is the
// global setting, which the profile's own value overrides.
struct SshOpen {
    ShellSpec shell;
    std::vector<std::string> follow_up;
    std::optional<std::string> prompt;
    std::optional<std::string> identity;
};
std::expected<SshOpen, std::string> ssh_open_for(const SshProfile& profile, const std::vector<SshProfile>& all,
                                                 bool verify_host_keys);

// How k panes stand in a grid: the lengths of its rows, ⌈√k⌉ to a row.
std::vector<std::size_t> grid_rows(std::size_t k);

// The saved host a pane's SSH hop reaches (`saved`), else a new profile
// made from the hop's [user@]host[:port]; none when the text is no target.
struct SshHostTarget {
    std::optional<lorv_core::base::Uuid> saved;
    SshProfile profile;
};
std::optional<SshHostTarget> ssh_host_target(std::string_view hop, const std::vector<SshProfile>& saved);

}  // namespace lorv_app::window::model
