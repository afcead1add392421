#pragma once
// Which machines the interface offers as homes of remote workspaces, how a
// remote target is labelled wherever it is shown, and whether a target can
// still be resolved at all (a deleted profile or a vanished ssh alias, as
// opposed to a machine that is only unreachable).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lorv_core/config/views.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::servers {

using lorv_core::config::session::RemoteTarget;

struct HostChoice {
    std::string label;
    std::string detail;
    RemoteTarget target;
    bool operator==(const HostChoice&) const = default;
};

// The local program LORV_LOCAL_STDIO_SERVER names (when set, valid UTF-8
// and not empty), then each saved SSH profile, then each alias of
// ~/.ssh/config that no saved profile has the name of.
std::vector<HostChoice> available_hosts(lorv::ui::App& app);
// A saved host's name (its host when the name is blank); none for other
// targets and deleted hosts.
std::optional<std::string> saved_host_label(lorv::ui::App& app, const RemoteTarget& target);
// The label of the first choice for the target; "deleted profile" for a
// profile no longer saved; the target written out otherwise.
std::string label_from_hosts(const std::vector<HostChoice>& hosts, const RemoteTarget& target);
std::string target_label(lorv::ui::App& app, const RemoteTarget& target);
// "user@host", or "host" without a user, then ":port" unless it is 22.
std::string endpoint_label(std::string_view user, std::string_view host, std::uint16_t port);
// A local program or a direct address always resolves; a profile while it
// is saved; an alias while ~/.ssh/config (or a file it includes) names it,
// the files read again only once one of them changed.
bool route_resolvable(lorv::ui::App& app, const RemoteTarget& target);

}  // namespace lorv_app::servers
