/*
 * Sorts saved hosts into the groups the list shows and finds those in use. group_hosts passes each
 * profile through profile_matches, collects the positions of the ones that pass under their group
 * key, and orders the groups by sort_class. The query should come from normalize_filter, because
 * matching lower-cases the fields but not the query. live_profiles works apart from this: it walks
 * the window's panes and resolves their ssh targets against the configured profiles.
 */
#include "lorv_app/settings/ssh/host_list.hpp"

#include <algorithm>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/ssh/msg_ids.hpp"
#include "lorv_app/ssh/ssh_config.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_app/window/model/ssh_tabs.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::settings::ssh {

namespace msg = lorv_app::i18n::msg;
namespace base_text = lorv_core::base::text;

namespace {

int sort_class(std::string_view key) {
    if (key == lorv_app::ssh::kImportedGroup) return 0;
    return key.empty() ? 2 : 1;
}

}  // namespace

std::string normalize_filter(std::string_view t) { return base_text::to_lower(base_text::trim(t)); }

bool profile_matches(const SshProfile& p, std::string_view q) {
    if (q.empty()) return true;
    for (const std::string* field : {&p.name, &p.host, &p.user})
        if (base_text::to_lower(*field).find(q) != std::string::npos) return true;
    // A substring test on the decimal text, so "22" finds ports 22, 2222 and 8022.
    return std::to_string(p.port).find(q) != std::string::npos;
}

std::vector<HostGroup> group_hosts(const std::vector<SshProfile>& profiles, std::string_view q) {
    std::vector<HostGroup> groups;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        if (!profile_matches(profiles[i], q)) continue;
        // An unset group and an empty group name give the same key, so both kinds of profile share
        // one group.
        const std::string key = profiles[i].group.value_or("");
        auto it = std::ranges::find(groups, key, &HostGroup::key);
        if (it == groups.end())
            groups.push_back({key, {i}});
        else
            it->rows.push_back(i);
    }
    // Only the groups are sorted. Their rows are already in configuration order, since the loop
    // appends rising indexes.
    std::ranges::stable_sort(groups, [](const HostGroup& a, const HostGroup& b) {
        const int ca = sort_class(a.key), cb = sort_class(b.key);
        return ca != cb ? ca < cb : a.key < b.key;
    });
    return groups;
}

std::string group_label(std::string_view key) {
    if (key == lorv_app::ssh::kImportedGroup) return "~/.ssh/config";
    if (key.empty()) return std::string(lorv_app::i18n::t(msg::SshInLorvGroup));
    return std::string(key);
}

std::set<Uuid> live_profiles(const lorv_app::window::model::LorvApp& state, lorv::ui::App& app) {
    std::set<Uuid> live;
    const auto* c = app.try_global<lorv_app::config::Config>();
    if (!c) return live;
    for (const auto& tab : state.tabs)
        for (const auto& view : tab.pane.terminals()) {
            const auto* v = view.read(app);
            // A terminal marked as exited keeps its view in the pane, but its host is no longer
            // counted.
            if (!v || v->terminal.state->exited.load()) continue;
            auto ctx = v->terminal.remote_context();
            if (!ctx || ctx->kind != lorv_core::wire::protocol::RemoteKind::Ssh) continue;
            if (auto target = lorv_app::window::model::ssh_host_target(ctx->target, c->ssh_profiles); target && target->saved)
                live.insert(*target->saved);
        }
    return live;
}

}  // namespace lorv_app::settings::ssh
