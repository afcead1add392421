/*
 * Builds the list of machines a user can pick and answers questions about a single target: its
 * label, and whether it still resolves. The list is put together anew on each call from the
 * environment, the `Config` global and the imported ssh aliases. `target_label` searches that
 * list, so a target carries the same name as its entry there, while `saved_host_label` and
 * `route_resolvable` look straight at the saved profiles.
 */
#include "lorv_app/servers/host_choices.hpp"

#include <algorithm>
#include <cstdlib>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/ssh/ssh_config.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::servers {

namespace {

namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace base_text = lorv_core::base::text;

// Null when no `Config` global is set, which callers treat as no saved profiles. The pointer leads
// into the global, so use it at once and do not keep it.
const std::vector<lorv_core::config::ssh_profile::SshProfile>* saved_profiles(lorv::ui::App& app) {
    const auto* c = app.try_global<lorv_app::config::Config>();
    return c ? &c->ssh_profiles : nullptr;
}

// Trimming only decides whether the name is blank; the name itself is returned as typed, so " web
// " keeps its spaces.
std::string profile_label(const lorv_core::config::ssh_profile::SshProfile& p) {
    return base_text::trim(p.name).empty() ? p.host : p.name;
}

}  // namespace

// ("ann", "db", 2222) gives "ann@db:2222"; ("", "db", 22) gives "db".
std::string endpoint_label(std::string_view user, std::string_view host, std::uint16_t port) {
    std::string out = user.empty() ? std::string(host) : std::string(user) + "@" + std::string(host);
    if (port != 22) out += ":" + std::to_string(port);
    return out;
}

std::vector<HostChoice> available_hosts(lorv::ui::App& app) {
    std::vector<HostChoice> out;
    if (const char* program = std::getenv("LORV_LOCAL_STDIO_SERVER");
        program && *program && base_text::is_valid_utf8(program)) {
        RemoteTarget t{RemoteTarget::LocalStdio{program, {"--stdio"}}};
        // Named by its program, with the command that reaches it as detail.
        out.push_back({t.display(), std::string(program) + " --stdio", t});
    }
    std::vector<std::string> saved_names;
    if (const auto* profiles = saved_profiles(app))
        for (const auto& p : *profiles) {
            // The target holds just the profile's id, so renaming the profile or changing its host
            // leaves stored targets matching.
            out.push_back({profile_label(p), endpoint_label(p.user, p.host, p.port), RemoteTarget{RemoteTarget::Profile{p.id}}});
            // The raw name, not the label: a nameless profile for host "web" is shown as "web" but
            // does not hide an ssh alias "web".
            saved_names.push_back(p.name);
        }
    for (const auto& imported : lorv_app::ssh::import_profiles()) {
        const auto& name = imported.profile.name;
        if (base_text::trim(name).empty() || std::ranges::find(saved_names, name) != saved_names.end()) continue;
        out.push_back({name, endpoint_label(imported.profile.user, imported.profile.host, imported.profile.port),
                       RemoteTarget{RemoteTarget::Alias{name}}});
    }
    return out;
}

std::optional<std::string> saved_host_label(lorv::ui::App& app, const RemoteTarget& target) {
    const auto* p = std::get_if<RemoteTarget::Profile>(&target.kind);
    const auto* profiles = saved_profiles(app);
    if (!p || !profiles) return std::nullopt;
    auto it = std::ranges::find_if(*profiles, [&](const auto& s) { return s.id == p->id; });
    if (it == profiles->end()) return std::nullopt;
    return profile_label(*it);
}

std::string label_from_hosts(const std::vector<HostChoice>& hosts, const RemoteTarget& target) {
    for (const auto& h : hosts)
        if (h.target == target) return h.label;
    // Also reached for a saved profile when `hosts` was built before it was added, so pass a fresh
    // list.
    if (std::holds_alternative<RemoteTarget::Profile>(target.kind)) return std::string(i18n::t(msg::DeletedProfile));
    return target.display();
}

// Builds the whole list for one label; to label many targets, call `available_hosts` once and use
// `label_from_hosts`.
std::string target_label(lorv::ui::App& app, const RemoteTarget& target) {
    return label_from_hosts(available_hosts(app), target);
}

bool route_resolvable(lorv::ui::App& app, const RemoteTarget& target) {
    if (const auto* p = std::get_if<RemoteTarget::Profile>(&target.kind)) {
        const auto* profiles = saved_profiles(app);
        return profiles && std::ranges::any_of(*profiles, [&](const auto& s) { return s.id == p->id; });
    }
    if (const auto* a = std::get_if<RemoteTarget::Alias>(&target.kind))
        return lorv_app::ssh::alias_still_resolves(a->alias);
    // The remaining kinds depend on no saved entry that could vanish.
    return true;
}

}  // namespace lorv_app::servers
