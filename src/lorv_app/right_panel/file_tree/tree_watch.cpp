/*
 * Keeps one file system watch per window on the folders its tabs have as roots or open, and turns
 * the changes it reports into reloads and redraws. sync_watch compares the wanted folders with the
 * recorded ones and opens a watch or changes its set on the host-op pool. Batches come back
 * through forward and take_batches, wait for kChangeWindow and are handled together in pump. The
 * flags in FileTreeState (watch_opening, watch_setting, watch_again, pump_armed) keep each of
 * these steps from running twice at once, and they are read and written on the interface thread.
 */
#include "lorv_app/right_panel/file_tree/tree_watch.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#include <fmt/ranges.h>

#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_app/hosts/watch_follow.hpp"
#include "lorv_app/right_panel/panel_state.hpp"
#include "lorv_app/right_panel/file_tree/tree_view.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::right_panel::file_tree {

using namespace lorv::ui;
using lorv_app::window::view::RootView;
using lorv_core::config::RightPanelTab;
using lorv_core::host::WatchSub;

namespace {

namespace log = lorv_core::base::log;
constexpr std::string_view kTreeWatchLog = "lorv_app::right_panel::file_tree";
using HostPtr = std::shared_ptr<lorv_core::host::Host>;

// Asks for the panel to be visible as well as set to Files, since the chosen tab is remembered
// while the panel is hidden.
bool files_tab_shown(RootView& root, App& app) {
    const auto* s = root.state.read(app);
    return root.right_panel_visible && s && !s->tabs.empty() && root.right_panel_tab == RightPanelTab::Files;
}

// One round of the gathered batches: each machine's paths merged (a second
// machine's batch of the same window is kept and handled too).
void pump(RootView& root, RootCx& cx) {
    App& app = cx.app();
    FileTreeState& s = tree_state_of(root, app);
    // Cleared first, so that a batch arriving from now on arms a new round.
    s.pump_armed = false;
    const auto by_host = s.drain_round();
    const bool shown = files_tab_shown(root, app);
    // Under a search the tree's rows are not on show, which apply_changes is told apart from the
    // tab being hidden.
    const bool tree_shown = shown && s.search.query.empty();
    bool redraw = false, reload = false;
    for (const auto& [host, paths] : by_host) {
        // The level is tested first so that the list is not built for nothing. It shows at most
        // the first eight paths; three paths give three.
        if (log::enabled(log::Level::Debug)) {
            const std::vector<std::string> head(paths.begin(), paths.begin() + std::min<std::ptrdiff_t>(std::ssize(paths), 8));
            log::debug(kTreeWatchLog, "fs events on host {}: {}", host, fmt::join(head, ", "));
        }
        // Git statuses are refreshed whether or not the Files tab is shown.
        if (const auto* feeds = app.try_global<PanelFeeds>(); feeds && feeds->invalidate_repo)
            if (const auto* cache = app.try_global<lorv_app::terminal::view::GitStatusCache>())
                for (const auto& repo : changed_repos(*cache, host, paths)) feeds->invalidate_repo(app, host, repo);
        const auto out = s.apply_changes(host, paths, shown, tree_shown);
        redraw = redraw || out.redraw;
        auto now = window_host(root, app);
        // Changes on another machine are applied to the state, but only the window's present
        // machine can ask for a reload, because reload_shown reads from that one.
        if (out.reload && now && now->id().value == host) reload = true;
    }
    // Done once after the loop, however many machines or paths asked for it.
    if (reload) {
        ++s.reloads;
        reload_shown(root, cx);
    }
    if (redraw || reload) cx.notify();
}

// Queues the batches with their host and arms one timer. Three batches within the same wait share
// one pump, and an empty delivery arms nothing.
void take_batches(RootView& root, std::uint64_t host, std::vector<std::vector<std::string>> got, RootCx& cx) {
    FileTreeState& s = tree_state_of(root, cx.app());
    for (auto& b : got) s.batches.emplace_back(host, std::move(b));
    if (s.pump_armed || s.batches.empty()) return;
    s.pump_armed = true;
    cx.spawn_after(kChangeWindow, [](RootView& r, RootCx& c) { pump(r, c); }).detach();
}

// Hands the watch's batches to the window as they come (the watch's queue
// wakes the interface thread); they land nowhere once the window or the
// watch has gone.
void forward(RootCx& cx, std::uint64_t host, const std::shared_ptr<WatchSub>& sub) {
    lorv_app::hosts::follow_batches(
        lorv_app::hosts::poster_of(cx.app()), sub,
        land_with_root<std::vector<std::vector<std::string>>>(
            cx, [host](RootView& r, RootCx& c, std::vector<std::vector<std::string>> got) {
                take_batches(r, host, std::move(got), c);
            }));
}

void open_watch(const HostPtr& host, std::vector<std::string> dirs, RootCx& cx);

// Sends a new folder set to an open watch. The caller sets watch_setting first, so that one such
// call is out at a time. The task holds its own share of the watch, which therefore lives until
// the call is done.
void set_dirs(std::shared_ptr<WatchSub> sub, std::vector<std::string> dirs, RootCx& cx) {
    lorv_app::hosts::HostOps::run_detached(
        lorv_app::hosts::poster_of(cx.app()), [sub, dirs] { return sub->handle->set_dirs(dirs); },
        land_with_root<lorv_core::base::Result<void>>(cx, [](RootView& r, RootCx& c, lorv_core::base::Result<void> done) {
            FileTreeState& s = tree_state_of(r, c.app());
            s.watch_setting = false;
            if (!done) log::warn(kTreeWatchLog, "file tree: could not update the watched set: {}", done.error().to_string());
            // Changes made during the call are sent as one: if A is on its way when B and then C
            // are wanted, C alone follows, because s.watched holds the latest set.
            if (s.watch_again && s.watch_sub) {
                s.watch_again = false;
                s.watch_setting = true;
                set_dirs(s.watch_sub, {s.watched.begin(), s.watched.end()}, c);
            }
        }));
}

void open_watch(const HostPtr& host, std::vector<std::string> dirs, RootCx& cx) {
    const std::uint64_t id = host->id().value;
    lorv_app::hosts::HostOps::run_detached(
        lorv_app::hosts::poster_of(cx.app()),
        [host, dirs]() -> lorv_core::base::Result<std::shared_ptr<WatchSub>> {
            auto sub = LORV_TRY(host->watch(dirs));
            return std::make_shared<WatchSub>(std::move(sub));
        },
        land_with_root<lorv_core::base::Result<std::shared_ptr<WatchSub>>>(
            cx, [host, id, opened = std::set<std::string>(dirs.begin(), dirs.end())](
                    RootView& r, RootCx& c, lorv_core::base::Result<std::shared_ptr<WatchSub>> got) {
                FileTreeState& s = tree_state_of(r, c.app());
                s.watch_opening = false;
                // watch_host stays unset after a failure, so the next sync_watch tries to open the
                // watch again.
                if (!got) return log::warn(kTreeWatchLog, "file tree: watcher unavailable: {}", got.error().to_string());
                // The window moved to another machine meanwhile: this watch is of no use.
                auto now = window_host(r, c.app());
                if (!now || now->id().value != id) return;
                // The watch and its host are set together, and sync_watch clears them together, so
                // that watch_host tells which machine the open watch belongs to.
                s.watch_sub = *got;
                s.watch_host = host;
                forward(c, id, s.watch_sub);
                if (s.watched != opened) sync_watch(r, host, c);
            }));
}

}  // namespace

void sync_watch(RootView& root, const HostPtr& host, RootCx& cx) {
    App& app = cx.app();
    FileTreeState& s = tree_state_of(root, app);
    // Gathered from all tabs, not just the active one, so that tabs in the background hear of
    // changes too. The set merges folders that several tabs share and makes the comparison below
    // independent of order. Tabs are looked up with find, which makes no record for a tab that has
    // none.
    std::set<std::string> wanted;
    if (const auto* state = root.state.read(app))
        for (const auto& tab : state->tabs)
            if (auto it = s.tabs.find(tab.id); it != s.tabs.end()) {
                wanted.insert(it->second.roots.begin(), it->second.roots.end());
                wanted.insert(it->second.expanded.begin(), it->second.expanded.end());
            }
    // Compares the objects and not the ids, so a new Host object under the same id gets a watch of
    // its own.
    const bool same_host = s.watch_host && s.watch_host.get() == host.get();
    // The usual way out, as this is called on each render.
    if (wanted == s.watched && (same_host || s.watch_opening)) return;
    s.watched = wanted;
    // The old watch is dropped along with the flags that spoke of it, so that the code below opens
    // one on the new host.
    if (!same_host && s.watch_host) {
        s.watch_sub.reset();
        s.watch_host.reset();
        s.watch_setting = false;
        s.watch_again = false;
    }
    std::vector<std::string> dirs(wanted.begin(), wanted.end());
    if (s.watch_sub) {
        // A call is already out; its landing sees watch_again and sends s.watched, which was
        // updated above.
        if (s.watch_setting) {
            s.watch_again = true;
            return;
        }
        s.watch_setting = true;
        set_dirs(s.watch_sub, std::move(dirs), cx);
        return;
    }
    if (s.watch_opening) return;
    s.watch_opening = true;
    open_watch(host, std::move(dirs), cx);
}

// Finds the repositories touched by the paths, each listed once. Paths are first reduced to their
// parent folders, so changes to /r/a.txt and /r/b.txt cost a single cache lookup, for /r.
std::vector<std::string> changed_repos(const lorv_app::terminal::view::GitStatusCache& cache, std::uint64_t host,
                                       const std::vector<std::string>& paths) {
    std::set<std::string> folders;
    for (const auto& p : paths) {
        const std::filesystem::path path(p);
        // Matches a whole path component: /r/.git/index is left out, /r/.github/x is not.
        if (std::find(path.begin(), path.end(), ".git") != path.end()) continue;
        if (auto parent = parent_of(p)) folders.insert(std::move(*parent));
    }
    std::vector<std::string> repos;
    for (const auto& f : folders) {
        const auto known = cache.known_repo_for(lorv_app::terminal::view::HostId{host}, f);
        // Two cases are passed over: the cache knows nothing of the folder, or it knows that the
        // folder is in no repository.
        if (!known || !*known) continue;
        std::string root = (*known)->string();
        if (std::find(repos.begin(), repos.end(), root) == repos.end()) repos.push_back(std::move(root));
    }
    return repos;
}

void reload_shown(RootView& root, RootCx& cx) {
    if (auto host = window_host(root, cx.app())) load_shown(root, host, cx);
}

}  // namespace lorv_app::right_panel::file_tree
