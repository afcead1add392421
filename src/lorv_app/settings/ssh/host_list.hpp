#pragma once
// The hosts list of the SSH page: the saved profiles filtered by the
// filter text, in groups (the imported group first, then named groups in
// byte order, then the hosts without a group), and which of them a pane of
// the window is connected to.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_app/settings/ssh/host_model.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::window::model {
class LorvApp;
}

namespace lorv_app::settings::ssh {

struct HostGroup {
    std::string key;
    // Positions in the profile list, in configuration order.
    std::vector<std::size_t> rows;
    bool operator==(const HostGroup&) const = default;
};

// Trimmed and lower-cased (all of Unicode).
std::string normalize_filter(std::string_view text);
// Name, host or user holds the query, or the port's decimal text does.
bool profile_matches(const SshProfile& profile, std::string_view query);
std::vector<HostGroup> group_hosts(const std::vector<SshProfile>& profiles, std::string_view query);
// "~/.ssh/config" for the imported group, "In lorv" for no group.
std::string group_label(std::string_view key);

// Saved profiles a live pane of this window is connected through.
std::set<Uuid> live_profiles(const lorv_app::window::model::LorvApp& state, lorv::ui::App& app);

}  // namespace lorv_app::settings::ssh
