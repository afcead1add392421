#pragma once
// The lists of the new-tab menu: the local shells it offers, and the saved
// SSH hosts it shows, sorted (numbered hosts first, grouped by their last
// name part) and grouped by their profile group.

#include <string>
#include <tuple>
#include <vector>

#include "lorv_app/tab_strip/area_model.hpp"
#include "lorv_core/config/shells.hpp"
#include "lorv_core/config/ssh_profile.hpp"

namespace lorv_app::tab_strip {

using lorv_core::config::shells::ShellInventory;
using lorv_core::config::ssh_profile::SshProfile;

// (unparsed, suffix, plain, number, name), compared in that order.
using HostSortKey = std::tuple<bool, std::string, bool, std::uint32_t, std::string>;
HostSortKey menu_host_sort_key(const SshProfile& profile);

// The user's own shells and the default one, in inventory order; the first
// shell alone when none of them passes.
std::vector<ShellEntry> menu_local_shells(const ShellInventory& inventory);

// `by_frecency` without the imported ones, stably sorted by the sort key,
// as rows (title, subtitle) grouped by profile group: named groups by
// name, the unnamed one last.
std::vector<HostGroup> menu_host_groups(const std::vector<SshProfile>& by_frecency, const std::vector<SshProfile>& all);

}  // namespace lorv_app::tab_strip
