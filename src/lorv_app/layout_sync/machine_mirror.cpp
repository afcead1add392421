/*
 * Keeps the last known tree of each host in an app-wide global and works out workspace names and
 * paths for display. A refresh pulls a host's tree in the background, one pull per host at a time,
 * while store puts in a tree pulled elsewhere. Local changes go through note, which edits the
 * stored tree and queues the same edit for a pull under way, so an answer read before the change
 * does not undo it. Titles and hints come from the stored tree alone and are none when it lacks
 * the host or workspace.
 */
#include "lorv_app/layout_sync/machine_mirror.hpp"

#include <chrono>
#include <filesystem>

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/layout/group_key.hpp"

namespace lorv_app::layout_sync {

namespace {

namespace log = lorv_core::base::log;
namespace req = control::req;
using lorv_app::workspaces::WorkspaceStore;
using lorv_core::config::session::WindowView;
using lorv_core::layout::group_key::GroupKey;

constexpr std::string_view kMirrorLog = "lorv_app::layout_sync";
namespace msg = lorv_app::i18n::msg;

// Creates the global on first use. Plain readers go through machine() instead, which leaves it
// uncreated and returns null.
MachineMirrors& mirrors(App& app) {
    if (!app.has_global<MachineMirrors>()) app.set_global(MachineMirrors{});
    return *app.try_global<MachineMirrors>();
}

machine::Workspace* find(machine::Machine& m, const WorkspaceId& ws) {
    for (auto& w : m.workspaces)
        if (w.id == ws) return &w;
    return nullptr;
}

std::uint64_t unix_now() {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A clock set before 1970 gives 0 rather than a negative count wrapped to a huge unsigned one.
    return s > 0 ? std::uint64_t(s) : 0;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    // Text of nothing but whitespace becomes empty. Without this return, substr would be given
    // npos as its start and throw.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

}  // namespace

const machine::Machine* MachineMirrors::machine(App& app, HostId host) {
    auto* m = app.try_global<MachineMirrors>();
    if (!m) return nullptr;
    auto it = m->machines.find(host);
    return it == m->machines.end() ? nullptr : &it->second;
}

// The callback runs in every case: at once when no tree can be had from the host, otherwise after
// the pull, whether that succeeded or failed. It must not assume that a tree is stored.
void MachineMirrors::refresh(App& app, HostId host, std::function<void(App&)> then) {
    const TreeControl control = tree_control_for(app, host);
    if (control.kind != TreeControl::Kind::Ready) {
        if (control.kind == TreeControl::Kind::NoTree)
            log::debug(kMirrorLog, "not pulling {}: its server does not serve the machine tree", host.debug());
        if (then) then(app);
        return;
    }
    auto& m = mirrors(app);
    // Queued before the check below, so a caller that comes during a pull waits for that pull and
    // starts no second one.
    if (then) m.after_pull[host].push_back(std::move(then));
    if (m.in_flight.contains(host)) return;
    // Creates an empty list of notes. Its presence is what marks the host as being pulled.
    m.in_flight[host];
    app.spawn_background<std::optional<machine::Machine>>(
           [client = control.client]() -> std::optional<machine::Machine> {
               auto tree = machine_get(*client);
               if (!tree) {
                   log::debug(kMirrorLog, "could not pull the machine tree: {}", tree.error().to_string());
                   return std::nullopt;
               }
               return std::move(*tree);
           },
           [host](std::optional<machine::Machine> tree, App& a) {
               auto& m = mirrors(a);
               // Notes and waiters are taken out and their entries erased before any callback
               // runs, so a waiter may call refresh again and start a new pull.
               auto notes = std::move(m.in_flight[host]);
               m.in_flight.erase(host);
               auto waiting = std::move(m.after_pull[host]);
               m.after_pull.erase(host);
               if (tree) {
                   // The changes made during the pull are replayed in order on the fresh tree
                   // before it replaces the stored one. After a failed pull the stored tree stays,
                   // and it already has them.
                   for (auto& n : notes) n(*tree);
                   m.machines[host] = std::move(*tree);
                   a.refresh_windows();
               }
               for (auto& w : waiting) w(a);
           })
        .detach();
}

void MachineMirrors::store(App& app, HostId host, machine::Machine tree) {
    mirrors(app).machines[host] = std::move(tree);
    app.refresh_windows();
}

// The note may run twice, on the stored tree now and on the pulled one later, which may already
// contain the change. It must therefore give the same result when repeated.
void MachineMirrors::note(App& app, HostId host, Note n) {
    auto& m = mirrors(app);
    if (auto it = m.machines.find(host); it != m.machines.end()) n(it->second);
    if (auto it = m.in_flight.find(host); it != m.in_flight.end()) it->second.push_back(std::move(n));
}

void MachineMirrors::note_workspace_op(App& app, HostId host, const control::ControlRequest& op) {
    // The time is taken once here, so a replay after a pull does not move last_active to a later
    // moment.
    const std::uint64_t at = unix_now();
    note(app, host, [op, at](machine::Machine& m) {
        if (const auto* r = std::get_if<req::WorkspaceRename>(&op)) {
            if (auto* w = find(m, r->workspace)) w->name = r->name;
        } else if (const auto* r = std::get_if<req::WorkspaceRemove>(&op)) {
            std::erase_if(m.workspaces, [&](const machine::Workspace& w) { return w.id == r->workspace; });
        } else if (const auto* r = std::get_if<req::WorkspaceTouch>(&op)) {
            if (auto* w = find(m, r->workspace)) w->last_active = at;
        }
    });
}

void MachineMirrors::note_workspace_name(App& app, HostId host, const WorkspaceId& ws, std::optional<std::string> name) {
    note(app, host, [ws, name](machine::Machine& m) {
        if (auto* w = find(m, ws)) w->name = name;
    });
    app.refresh_windows();
}

void MachineMirrors::note_synced_workspace(App& app, HostId host, const WorkspaceId& ws, std::vector<machine::Tab> tabs,
                                           std::optional<TabId> active) {
    note(app, host, [ws, tabs = std::move(tabs), active](machine::Machine& m) {
        machine::Workspace* w = find(m, ws);
        // A workspace the tree does not hold yet is added with only its id, then gets the tabs and
        // active tab like a known one.
        if (!w) {
            machine::Workspace fresh;
            fresh.id = ws;
            m.workspaces.push_back(std::move(fresh));
            w = &m.workspaces.back();
        }
        w->tabs = tabs;
        w->active_tab = active;
    });
}

void MachineMirrors::note_seeded_panes(App& app, HostId host, std::vector<machine::PaneRecord> records) {
    note(app, host, [records = std::move(records)](machine::Machine& m) {
        for (const auto& r : records)
            if (std::none_of(m.panes.begin(), m.panes.end(), [&](const machine::PaneRecord& p) { return p.id == r.id; }))
                m.panes.push_back(r);
    });
}

// Each tab whose sidebar group decodes to a non-empty path votes for that path, and the path with
// the most votes wins. With no votes, the first pane in tab order that has a known cwd supplies
// the path.
std::optional<std::string> subject_path_of(const std::vector<machine::Tab>& tabs,
                                           const std::vector<machine::PaneRecord>& panes) {
    // Votes per path, and the turn of each path's first vote.
    std::vector<std::pair<std::string, std::size_t>> votes;
    std::vector<std::size_t> first_vote;
    std::size_t turn = 0;
    for (const auto& t : tabs) {
        if (!t.sidebar_group) continue;
        auto key = GroupKey::decode(*t.sidebar_group);
        if (!key || !key->as_path() || key->as_path()->bytes.empty()) continue;
        const std::string path = lorv_core::base::text::lossy(key->as_path()->bytes);
        auto it = std::find_if(votes.begin(), votes.end(), [&](const auto& v) { return v.first == path; });
        if (it == votes.end()) {
            votes.emplace_back(path, 1);
            first_vote.push_back(turn);
        } else {
            ++it->second;
        }
        ++turn;
    }
    std::optional<std::size_t> best;
    // On equal votes the path whose first vote came later wins. Groups /a, /b, /b, /a give two
    // votes each, with first votes at turns 0 and 1, so the result is /b.
    for (std::size_t i = 0; i < votes.size(); ++i)
        if (!best || votes[i].second > votes[*best].second ||
            (votes[i].second == votes[*best].second && first_vote[i] > first_vote[*best]))
            best = i;
    if (best) return votes[*best].first;
    for (const auto& t : tabs)
        for (auto id : t.root.pane_ids())
            for (const auto& p : panes)
                if (p.id == id && p.cwd) return *p.cwd;
    return std::nullopt;
}

// Tries the workspace's own name, then the last part of its subject path, then the untitled text.
// A blank name counts as none. The path /srv/app gives app, while / has no last part and falls
// through.
std::string display_name_of(const machine::Workspace& ws, const std::vector<machine::PaneRecord>& panes) {
    if (ws.name)
        if (auto name = trimmed(*ws.name); !name.empty()) return name;
    if (auto path = subject_path_of(ws.tabs, panes)) {
        const auto last = std::filesystem::path(*path).filename().string();
        if (!last.empty() && last != "." && last != "..") return last;
    }
    return std::string(lorv_app::i18n::t(msg::Untitled));
}

std::optional<MirroredWorkspace> mirrored(App& app, const WindowView& view) {
    // A view with a host is looked up on that host under the workspace id held there, any other
    // view on the local machine under its own id.
    const HostId host = view.host ? view.host->target.host_id() : HostId::local();
    const WorkspaceId tree_ws = view.host ? view.host->workspace : view.id;
    const machine::Machine* m = MachineMirrors::machine(app, host);
    if (!m) return std::nullopt;
    for (const auto& w : m->workspaces)
        if (w.id == tree_ws) return MirroredWorkspace{&w, &m->panes};
    return std::nullopt;
}

std::optional<std::string> window_title_for(App& app, const WorkspaceId& ws) {
    const auto* views = WorkspaceStore::read(app);
    if (!views) return std::nullopt;
    for (const auto& view : views->views) {
        if (view.id != ws) continue;
        auto found = mirrored(app, view);
        if (!found) return std::nullopt;
        const bool has_pane = std::any_of(found->workspace->tabs.begin(), found->workspace->tabs.end(),
                                          [](const machine::Tab& t) { return !t.root.pane_ids().empty(); });
        // A workspace without a single pane gets no title here, though display_hint still names
        // it.
        if (!has_pane) return std::nullopt;
        return display_name_of(*found->workspace, *found->panes);
    }
    return std::nullopt;
}

std::optional<lorv_app::workspaces::DisplayHint> display_hint(App& app, const WindowView& view) {
    auto found = mirrored(app, view);
    if (!found) return std::nullopt;
    return lorv_app::workspaces::DisplayHint{display_name_of(*found->workspace, *found->panes),
                                             subject_path_of(found->workspace->tabs, *found->panes)};
}

}  // namespace lorv_app::layout_sync
