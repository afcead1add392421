#include "lorv_app/switcher/model.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <unordered_set>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/servers/drain.hpp"
#include "lorv_app/servers/host_choices.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/switcher/display_text.hpp"
#include "lorv_app/switcher/memo.hpp"
#include "lorv_app/switcher/msg_ids.hpp"
#include "lorv_app/terminal/link/pane_liveness.hpp"
#include "lorv_app/terminal/view/pane_status.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_app::switcher {

namespace {

namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace sync = lorv_app::layout_sync;
namespace link = lorv_app::terminal::link;
namespace machine = lorv_core::layout::machine;
namespace btext = lorv_core::base::text;
using lorv_app::servers::LinkState;
using lorv_app::servers::RemoteLinks;
using lorv_app::servers::WindowRemote;
using lorv_app::workspaces::WorkspaceStore;
using lorv_core::config::session::WindowView;

// The remote-workspace layer's answers for a liveness probe.
class ProbeHosts final : public link::LivenessHosts {
public:
    explicit ProbeHosts(App& app) : app_(app) {}
    bool has_link(HostId host) const override { return lorv_app::hosts::HostLinks::of(app_).hosts.contains(host); }
    std::optional<link::PaneWorkspace> pane_workspace_for(HostId, const WorkspaceId& ws) const override {
        return lorv_app::servers::pane_workspace_for(app_, ws);
    }

private:
    App& app_;
};


std::vector<std::uint64_t> pane_ids_of(const machine::Workspace& ws) {
    std::vector<std::uint64_t> out;
    for (const auto& tab : ws.tabs)
        for (auto id : tab.root.pane_ids()) out.push_back(id);
    return out;
}

HostId host_of_view(const WindowView& v) { return v.host ? v.host->target.host_id() : HostId{}; }

// What one computation reads of the mirrored trees: each machine's
// workspaces indexed once (a machine of hundreds of workspaces would
// otherwise be searched for each of them), and each workspace's facts from
// the memo that keeps them between paints.
class Trees {
public:
    explicit Trees(App& app)
        : app_(app), memo_(WorkspaceMemo::of(app)), git_(app.try_global<lorv_app::terminal::view::GitStatusCache>()) {
        if (const auto* config = app.try_global<lorv_app::config::Config>()) {
            options_.show_user_host = config->tab_show_user_host;
            options_.show_cwd_basename = config->tab_show_cwd_basename;
        }
    }
    ~Trees() { memo_.sweep(); }
    Trees(const Trees&) = delete;
    Trees& operator=(const Trees&) = delete;

    const machine::Machine* tree(HostId h) { return sync::MachineMirrors::machine(app_, h); }
    const machine::Workspace* workspace(HostId h, const WorkspaceId& id) {
        Index& ix = index(h);
        auto it = ix.workspaces.find(id);
        return it == ix.workspaces.end() ? nullptr : it->second;
    }
    // The facts of one of the machine's workspaces (`ws` lies in its tree).
    std::shared_ptr<const WorkspaceFacts> facts(HostId h, const machine::Workspace& ws, bool with_view) {
        Index& ix = index(h);
        return memo_.facts(h, ws, *ix.panes, FactsContext{home(h), options_, with_view});
    }
    const std::optional<std::string>& home(HostId h) {
        auto [it, fresh] = homes_.try_emplace(h);
        if (fresh) it->second = display_home(app_, h);
        return it->second;
    }
    const lorv_app::terminal::view::GitStatusCache* git() const { return git_; }
    App& app() { return app_; }

private:
    struct Index {
        std::unordered_map<WorkspaceId, const machine::Workspace*> workspaces;
        std::optional<PaneFinder> panes;
    };
    Index& index(HostId h) {
        auto [it, fresh] = index_.try_emplace(h);
        if (fresh)
            if (const auto* t = tree(h)) {
                for (const auto& w : t->workspaces) it->second.workspaces.emplace(w.id, &w);
                it->second.panes.emplace(*t);
            }
        return it->second;
    }
    App& app_;
    WorkspaceMemo& memo_;
    const lorv_app::terminal::view::GitStatusCache* git_;
    tab_strip::LabelOptions options_;
    std::map<HostId, Index> index_;
    std::map<HostId, std::optional<std::string>> homes_;
};

// The workspace's id on its own machine.
WorkspaceId tree_id_of(const WindowView& v) { return v.host ? v.host->workspace : v.id; }

void start_probes(App& app, Trees& trees) {
    if (!app.has_global<link::PaneLivenessCache>() || !link::sweep_due(app.now())) return;
    const auto* views = WorkspaceStore::read(app);
    if (!views) return;
    std::vector<std::pair<HostId, WorkspaceId>> noted;
    for (const auto& v : views->views) {
        const HostId h = host_of_view(v);
        if (std::ranges::any_of(noted, [&](const auto& n) { return n.first == h; })) continue;
        const auto* ws = trees.workspace(h, tree_id_of(v));
        if (ws && !pane_ids_of(*ws).empty()) noted.emplace_back(h, v.id);
    }
    const ProbeHosts hosts(app);
    for (const auto& [h, ws] : noted) link::probe_host(app, h, ws, hosts);
}

Liveness liveness_of(App& app, HostId host, const std::vector<std::uint64_t>& panes) {
    const auto* cache = app.try_global<link::PaneLivenessCache>();
    const link::PaneLivenessCache empty;
    switch ((cache ? *cache : empty).liveness(host, panes)) {
        case link::PaneLiveness::Alive: return Liveness::Live;
        case link::PaneLiveness::Gone: return Liveness::Stopped;
        case link::PaneLiveness::Unknown: return Liveness::Unknown;
    }
    return Liveness::Unknown;
}

bool contains(const std::string& haystack_lower, const std::string& needle) {
    return haystack_lower.find(needle) != std::string::npos;
}
// Whether the text holds the query (already lower-cased); ASCII texts are
// compared in place, others lower-cased first.
bool matches(std::string_view text, const std::string& query) {
    if (query.empty()) return true;
    const bool ascii = std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return contains(btext::to_lower(text), query);
    if (query.size() > text.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    for (std::size_t i = 0; i + query.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < query.size() && lower(text[i + k]) == query[k]) ++k;
        if (k == query.size()) return true;
    }
    return false;
}

Row view_row(Trees& trees, const WindowView& v, const WindowFacts& w, std::uint64_t now) {
    App& app = trees.app();
    const HostId h = host_of_view(v);
    const machine::Workspace* ws = trees.workspace(h, tree_id_of(v));
    const auto facts = ws ? trees.facts(h, *ws, true) : nullptr;
    Row r;
    if (facts)
        r.name = facts->name;
    else if (v.label && !btext::trim(*v.label).empty())
        r.name = *v.label;
    else
        r.name = std::string(i18n::t(msg::Untitled));
    if (facts && facts->subject)
        r.path = facts->path;
    else if (v.subject)
        r.path = display_path(*v.subject, trees.home(h));
    r.age = relative_time(now, v.last_active);
    r.last_active = v.last_active;
    r.host = h;
    if (v.id == w.workspace) {
        r.tab_rows = w.own_tabs;
        r.tabs_copied = true;
    } else {
        r.facts = facts;
        r.git = trees.git();
    }
    r.liveness = facts ? liveness_of(app, h, facts->pane_ids) : Liveness::Unknown;
    r.workspace_id = v.id;
    r.open = v.open;
    r.this_window = v.id == w.workspace;
    r.remote = v.host.has_value();
    if (v.host) r.remote_workspace_id = v.host->workspace;
    return r;
}

MachineState state_of(App& app, const Group& g, const WindowRemote* wr, std::uint32_t& attempt,
                      std::optional<std::string>& supervisor_error) {
    const HostId h = g.remote_target->host_id();
    attempt = 0;
    const RemoteLinks* links = RemoteLinks::try_get(app);
    const lorv_app::servers::MachineLink* rec = nullptr;
    if (links)
        if (auto it = links->links.find(h); it != links->links.end()) rec = &it->second;
    if (rec) {
        if (rec->state == LinkState::Failed || rec->state == LinkState::Refused)
            supervisor_error = rec->state_text;
        else if (rec->state == LinkState::Reconnecting)
            supervisor_error = rec->last_failure;
    }
    if (wr && wr->flow && wr->flow->choice.target == *g.remote_target)
        return wr->flow->connecting() ? MachineState::Connecting : MachineState::Failed;
    if (rec) switch (rec->state) {
            case LinkState::Connecting: return MachineState::Connecting;
            case LinkState::Up: return MachineState::Linked;
            case LinkState::Reconnecting: attempt = rec->attempt; return MachineState::Reconnecting;
            case LinkState::Failed:
            case LinkState::Refused: return MachineState::Failed;
        }
    return lorv_app::hosts::HostLinks::of(app).hosts.contains(h) ? MachineState::Linked : MachineState::Unlinked;
}

void finish_remote_group(App& app, Group& g, const WindowRemote* wr, const std::vector<lorv_app::servers::HostChoice>& offered,
                         std::uint64_t now) {
    const HostId h = g.remote_target->host_id();
    for (const auto& c : offered)
        if (c.target == *g.remote_target) {
            g.label = c.label;
            g.subtitle = c.detail != c.label ? c.detail : std::string();
            break;
        }
    std::optional<std::string> supervisor_error;
    g.state = state_of(app, g, wr, g.attempt, supervisor_error);
    g.profile_gone = g.state != MachineState::Linked && !lorv_app::servers::route_resolvable(app, *g.remote_target);
    if (wr && wr->flow && wr->flow->failed() && wr->flow->choice.target == *g.remote_target)
        g.connection_error = wr->flow->error;
    else if (wr && wr->connect_errors.contains(g.machine_key))
        g.connection_error = wr->connect_errors.at(g.machine_key);
    else if (supervisor_error && !supervisor_error->empty())
        g.connection_error = supervisor_error;
    if (const RemoteLinks* links = RemoteLinks::try_get(app)) {
        for (const auto& [ws, by] : links->preempted)
            for (auto& row : g.rows)
                if (row.workspace_id == ws) {
                    row.taken_over = true;
                    g.taken_over = true;
                }
    }
    auto progress = lorv_app::hosts::install_progress_for(h);
    const bool starting = progress && std::holds_alternative<lorv_core::wire::install::phase::Restarting>(*progress);
    if (progress && (g.state == MachineState::Connecting || g.state == MachineState::Reconnecting ||
                     g.connection_error || starting))
        g.install_progress = progress;
    if (!wr) return;
    auto snap = wr->host_snapshots.find(h);
    if (snap == wr->host_snapshots.end()) return;
    for (const auto& reported : snap->second.rows) {
        if (std::ranges::any_of(g.rows, [&](const Row& r) { return r.remote && r.remote_workspace_id == reported.id; }))
            continue;
        Row r;
        r.name = reported.name;
        r.age = relative_time(now, reported.last_active);
        r.workspace_id = reported.id;
        r.remote_workspace_id = reported.id;
        r.last_active = reported.last_active;
        r.remote = true;
        r.remote_row = reported;
        r.liveness = Liveness::Stopped;
        g.rows.push_back(std::move(r));
    }
}

Group local_group() {
    Group g;
    g.label = std::string(i18n::t(msg::SwitcherThisComputer));
    g.state = MachineState::Local;
    return g;
}

}  // namespace

const Row* Layout::subject_row(std::size_t i) const {
    if (i >= flat.size()) return nullptr;
    const auto [gi, ri] = flat[i];
    if (gi >= groups.size() || ri >= groups[gi].rows.size()) return nullptr;
    return &groups[gi].rows[ri];
}

const Group* Layout::group_at(std::size_t i) const {
    if (i >= flat.size() || flat[i].first >= groups.size()) return nullptr;
    return &groups[flat[i].first];
}

RowRef RowRef::of(const Group& g, const Row& r) {
    RowRef ref;
    if (g.remote_target && r.remote_row) ref.remote = Remote{*g.remote_target, *r.remote_row};
    ref.workspace_id = r.workspace_id;
    ref.running = r.liveness == Liveness::Live;
    return ref;
}

std::optional<std::string> display_home(App& app, HostId host) {
    if (host.is_local()) {
        for (const char* var : {"HOME", "USERPROFILE"})
            if (const char* v = std::getenv(var); v && *v) return std::string(v);
        return std::nullopt;
    }
    return lorv_app::hosts::HostLinks::home(app, host);
}

const std::vector<TabRow>& Row::tabs() const {
    if (tabs_copied) return tab_rows;
    tabs_copied = true;
    if (!facts) return tab_rows;
    tab_rows.reserve(facts->tabs.size());
    for (const auto& f : facts->tabs) {
        tab_rows.push_back(f.row);
        if (git && f.cwd) tab_rows.back().git = lorv_app::terminal::view::cached_git_status(*git, host, *f.cwd);
    }
    return tab_rows;
}

bool Row::tab_matches(std::size_t i, const std::string& q) const {
    if (facts) {
        if (i >= facts->tabs.size()) return false;
        const TabFacts& f = facts->tabs[i];
        return q.empty() || f.label_key.find(q) != std::string::npos || f.path_key.find(q) != std::string::npos;
    }
    if (i >= tab_rows.size()) return false;
    return matches(tab_rows[i].label, q) || matches(tab_rows[i].path, q);
}

std::vector<TabRow> tab_rows_for(App& app, const WorkspaceId& ws) {
    const WindowView* view = nullptr;
    if (const auto* views = WorkspaceStore::read(app))
        for (const auto& v : views->views)
            if (v.id == ws) view = &v;
    Trees trees(app);
    const HostId h = view ? host_of_view(*view) : HostId{};
    const machine::Workspace* w = trees.workspace(h, view ? tree_id_of(*view) : ws);
    if (!w) return {};
    Row r;
    r.facts = trees.facts(h, *w, view != nullptr);
    r.host = h;
    if (view) r.git = trees.git();
    return r.tabs();
}

std::vector<Group> switcher_groups(App& app, const WindowFacts& w) {
    Trees trees(app);
    start_probes(app, trees);
    const std::uint64_t now = lorv_core::config::unix_now();
    const WindowRemote* wr = WindowRemote::find(app, w.window);
    std::vector<Group> groups;
    std::map<std::string, std::size_t> by_key;
    auto group_for = [&](const std::string& key, auto&& make) -> Group& {
        auto [it, fresh] = by_key.try_emplace(key, groups.size());
        if (fresh) groups.push_back(make());
        return groups[it->second];
    };
    if (const auto* views = WorkspaceStore::read(app))
        for (const auto& v : views->views) {
            const std::string key = v.host ? v.host->target.display() : std::string();
            Group& g = group_for(key, [&] {
                if (!v.host) return local_group();
                Group fresh;
                fresh.machine_key = key;
                fresh.label = v.host->route_label(i18n::t(msg::DeletedProfile));
                if (v.host->via && v.host->via->endpoint() != fresh.label) fresh.subtitle = v.host->via->endpoint();
                fresh.remote_target = v.host->target;
                return fresh;
            });
            g.rows.push_back(view_row(trees, v, w, now));
        }
    const auto offered = lorv_app::servers::available_hosts(app);
    std::vector<RemoteTarget> pending_targets;
    if (wr) {
        for (const auto& [h, snap] : wr->host_snapshots) pending_targets.push_back(snap.target);
        if (wr->flow) pending_targets.push_back(wr->flow->choice.target);
    }
    for (const auto& t : pending_targets)
        group_for(t.display(), [&] {
            Group fresh;
            fresh.machine_key = t.display();
            fresh.label = lorv_app::servers::label_from_hosts(offered, t);
            fresh.remote_target = t;
            return fresh;
        });
    if (!by_key.contains(std::string())) groups.insert(groups.begin(), local_group());
    auto first_local = [&]() -> Group& {
        return *std::ranges::find_if(groups, [](const Group& g) { return g.machine_key.empty(); });
    };
    const bool shown = std::ranges::any_of(groups, [&](const Group& g) {
        return std::ranges::any_of(g.rows, [&](const Row& r) { return r.workspace_id == w.workspace; });
    });
    if (!shown) {
        Row r;
        std::optional<std::string> name;
        if (const auto* ws = trees.workspace(HostId{}, w.workspace)) name = trees.facts(HostId{}, *ws, true)->name;
        r.name = name.value_or(std::string(i18n::t(msg::Untitled)));
        r.age = relative_time(now, now);
        r.tab_rows = w.own_tabs;
        r.tabs_copied = true;
        r.workspace_id = w.workspace;
        r.last_active = now;
        r.open = r.this_window = true;
        r.liveness = Liveness::Live;
        auto& rows = first_local().rows;
        rows.insert(rows.begin(), std::move(r));
    }
    if (const auto* tree = sync::MachineMirrors::machine(app, HostId{})) {
        std::unordered_set<WorkspaceId> listed;
        for (const auto& g : groups)
            for (const auto& r : g.rows) listed.insert(r.workspace_id);
        std::unordered_set<WorkspaceId> held;
        if (const auto* views = WorkspaceStore::read(app))
            for (const auto& v : views->views)
                if (!v.host) held.insert(v.id);
        for (const auto& ws : tree->workspaces) {
            if (held.contains(ws.id) || listed.contains(ws.id)) continue;
            // A workspace no view holds: its tabs are shown without the home.
            auto facts = trees.facts(HostId{}, ws, false);
            Row r;
            r.name = facts->name;
            r.path = facts->path;
            r.age = relative_time(now, ws.last_active);
            r.workspace_id = ws.id;
            r.last_active = ws.last_active;
            r.liveness = facts->any_live ? Liveness::Live : Liveness::Stopped;
            r.facts = std::move(facts);
            first_local().rows.push_back(std::move(r));
        }
    }
    std::ranges::stable_sort(groups, [](const Group& a, const Group& b) {
        return a.machine_key.empty() && !b.machine_key.empty();
    });
    for (auto& g : groups) {
        if (!g.remote_target) {
            g.state = MachineState::Local;
            continue;
        }
        finish_remote_group(app, g, wr, offered, now);
    }
    // One far server reached by several names (a saved host and an alias
    // of the same account) reports the same workspaces under each: a
    // workspace is listed once, under the name it was first listed by,
    // unless a window shows it under the other.
    std::unordered_set<WorkspaceId> far_listed;
    for (auto& g : groups)
        std::erase_if(g.rows, [&](const Row& r) {
            if (!r.remote) return false;
            return !far_listed.insert(r.remote_workspace_id).second && !r.open && !r.this_window;
        });
    return groups;
}

namespace {

bool any_tab_matches(const Row& r, const std::string& q) {
    const std::size_t n = r.facts ? r.facts->tabs.size() : r.tab_rows.size();
    for (std::size_t i = 0; i < n; ++i)
        if (r.tab_matches(i, q)) return true;
    return false;
}

}  // namespace

std::string normalise_query(std::string_view text) { return btext::to_lower(btext::trim(text)); }

std::vector<FlatEntry> flatten(const std::vector<Group>& groups, const std::string& q) {
    std::vector<FlatEntry> flat;
    for (std::size_t gi = 0; gi < groups.size(); ++gi) {
        const Group& g = groups[gi];
        const bool group_hit = !q.empty() && matches(g.label, q);
        for (std::size_t ri = 0; ri < g.rows.size(); ++ri) {
            const Row& r = g.rows[ri];
            if (q.empty() || group_hit || matches(r.name, q) || matches(r.path, q) ||
                any_tab_matches(r, q))
                flat.emplace_back(gi, ri);
        }
    }
    std::ranges::stable_sort(flat, [&](const FlatEntry& a, const FlatEntry& b) {
        const Row& x = groups[a.first].rows[a.second];
        const Row& y = groups[b.first].rows[b.second];
        if (x.this_window != y.this_window) return x.this_window;
        if (x.last_active != y.last_active) return x.last_active > y.last_active;
        return x.name < y.name;
    });
    return flat;
}

Layout switcher_layout(App& app, const WindowFacts& w, const std::string& query) {
    Layout l;
    l.groups = switcher_groups(app, w);
    l.flat = flatten(l.groups, query);
    return l;
}

std::vector<std::size_t> visible_tabs(const Row& row, const std::string& q) {
    std::vector<std::size_t> all(row.tabs().size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    if (q.empty() || matches(row.name, q) || matches(row.path, q)) return all;
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; i < row.tabs().size(); ++i)
        if (row.tab_matches(i, q)) hits.push_back(i);
    return hits.empty() ? all : hits;
}

std::size_t step_index(std::size_t n, std::size_t selection, bool forward) {
    if (n == 0) return 0;
    return (std::min(n - 1, selection) + (forward ? 1 : n - 1)) % n;
}

}  // namespace lorv_app::switcher
