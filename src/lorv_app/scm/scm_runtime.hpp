#pragma once
// The source-control data at work: status probes off the interface thread
// that land in the application's `ScmData`, invalidations folded into one
// refresh per burst on the framework's timers, the watch on each shown
// repository's git folders, and the repository a window's views show.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/scm/scm_data.hpp"
#include "lorv_core/host/host.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::scm {

using lorv::ui::App;

ScmData& data(App& app);
// A shared handle to the stored status; none before any probe landed.
std::shared_ptr<const WorkingTreeStatus> status_of(App& app, HostId host, const Path& root);
// Why the last probe of the repository gave no status (git's words), until
// a probe gives one or finds no repository.
std::optional<std::string> failure_of(App& app, HostId host, const Path& root);
// The last probe of the repository was ended at the read deadline; no probe
// starts by itself until `scm_retry`.
bool unanswered(App& app, HostId host, const Path& root);
// The repository's change counter; 0 when nothing was recorded.
std::uint64_t scm_epoch(App& app, HostId host, const std::string& root);

// Marks the repository stale; a watched one refreshes after the burst.
void scm_invalidate(App& app, HostId host, const Path& root);
// One status probe unless the stored one is current, a failure holds it
// off, or one runs already.
void scm_refresh(App& app, std::shared_ptr<lorv_core::host::Host> host, const Path& root);
// A probe now, whatever held it off: the user asked for one.
void scm_retry(App& app, std::shared_ptr<lorv_core::host::Host> host, const Path& root);

// Which repositories one window's views show now (Source Control tab,
// Files tab, editor), subscribed per window; watches open and close with
// the subscriptions. Run on every frame of the window.
void scm_sync_watchers(App& app, std::uint64_t window, const std::array<std::optional<RepoKey>, kWatcherCount>& wanted);

// The folders a repository's watch covers: its git folder, the common one
// of a linked worktree, refs/heads, refs/remotes, refs/tags, and the
// branch folders of refs/heads when there are at most 64.
std::optional<std::vector<std::string>> watch_dirs(const lorv_core::host::Host& host, const std::string& root);

// Called after every invalidation (the diff overlays probe again).
void on_invalidate(App& app, std::function<void(App&)> f);

std::shared_ptr<lorv_core::host::Host> host_of(App& app, HostId id);

// Runs `then` once a status of the repository is stored: at once when one
// is, else after the probe this starts has landed (not at all when it
// found none). Called from inside an entity's update, `then` must not
// update that entity when it runs at once.
void with_status(App& app, std::shared_ptr<lorv_core::host::Host> host, const Path& root, std::function<void(App&)> then);

}  // namespace lorv_app::scm
