// Which sidebar group each tab of a window belongs to, the group a new tab
// starts in, and the order in which the tab-number keys count the tabs.
// Everything here reads the repository cache and never starts a probe:
// the panes' own probes fill it, and the next frame picks the answers up.

#include <numeric>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/tab_strip/sections.hpp"
#include "lorv_app/terminal/view/pane_status.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/model/lorv_app.hpp"

namespace lorv_app::window::model {

namespace cfg = lorv_core::config;
using terminal::view::GitStatusCache;

namespace {

const cfg::Config& config_of(App& app) {
    static const cfg::Config defaults;
    const auto* c = app.try_global<lorv_app::config::Config>();
    return c ? static_cast<const cfg::Config&>(*c) : defaults;
}

bool is_custom(const std::optional<GroupKey>& key) { return key && key->as_custom(); }

// The automatic cell of a tab in `dir`, once the cache has answered for it.
std::optional<GroupKey> automatic_key(const std::optional<std::filesystem::path>& root, const std::string& dir,
                                      cfg::SidebarGrouping grouping) {
    if (root) return GroupKey::path(root->string());
    if (grouping == cfg::SidebarGrouping::RepoOrDirectory) return GroupKey::path(dir);
    return std::nullopt;
}

// The tab's group cell brought up to date with what the cache knows of the
// directory of its first pane; left as it is while nothing is known.
void refresh_cell(Tab& tab, const GitStatusCache& cache, cfg::SidebarGrouping grouping, App& app) {
    if (is_custom(tab.group)) return;
    const auto leaf = tab.pane.first_leaf();
    const auto* entity = leaf ? leaf->as_terminal() : nullptr;
    const auto* view = entity ? entity->read(app) : nullptr;
    const auto dir = view ? view->cwd() : std::nullopt;
    if (!dir) return;
    if (auto known = cache.known_repo_for(terminal::view::HostId{view->host_id}, *dir))
        tab.group = automatic_key(*known, dir->string(), grouping);
}

}  // namespace

std::vector<std::optional<GroupKey>> LorvApp::sidebar_group_keys(App& app) {
    const auto grouping = config_of(app).sidebar_grouping;
    if (grouping == cfg::SidebarGrouping::None) return std::vector<std::optional<GroupKey>>(tabs.size());
    const auto* cache = app.try_global<GitStatusCache>();
    std::vector<std::optional<GroupKey>> keys;
    keys.reserve(tabs.size());
    for (Tab& tab : tabs) {
        if (cache) refresh_cell(tab, *cache, grouping, app);
        keys.push_back(tab.group);
    }
    return keys;
}

std::vector<std::size_t> LorvApp::visual_tab_order(App& app) {
    if (config_of(app).tab_bar_position != cfg::TabBarPosition::Left) {
        std::vector<std::size_t> order(tabs.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        return order;
    }
    return tab_strip::concatenated(tab_strip::sidebar_sections(sidebar_group_keys(app)));
}

std::optional<std::optional<GroupKey>> LorvApp::spawn_group(const std::optional<std::string>& cwd, App& app) const {
    if (active < tabs.size() && is_custom(tabs[active].group)) return tabs[active].group;
    const auto* cache = app.try_global<GitStatusCache>();
    if (!cwd || !cache) return std::nullopt;
    // A workspace on another machine probes its directories under that machine's id.
    const auto host = remote ? remote->target.host_id() : cfg::HostId::local();
    const auto known = cache->known_repo_for(host, *cwd);
    if (!known) return std::nullopt;
    return automatic_key(*known, *cwd, config_of(app).sidebar_grouping);
}

}  // namespace lorv_app::window::model
