#pragma once
// Opening, re-aiming and closing a tab's diff overlay, probing its diff off
// the interface thread and landing the result in every tab that shows the
// same comparison, probing again when the repository changed, fetching an
// untracked file's preview, copying the selected lines, the view mode, and
// the hooks that put the overlay into the window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "lorv_app/diff/overlay_state.hpp"
#include "lorv_app/window/model/lorv_app.hpp"

namespace lorv_app::diff {

using lorv::ui::App;
using lorv::ui::Context;
using lorv_app::window::model::LorvApp;

// The active tab's overlay, or null.
DiffOverlayState* overlay_of(LorvApp& s);
const DiffOverlayState* overlay_of(const LorvApp& s);

// Same target and focus file: closes the overlay; same target, another
// file: narrows it; anything else: a new overlay that probes at once.
void open_diff_overlay(LorvApp& s, HostId host, std::string repo, gd::DiffSource source,
                       std::optional<std::string> focus_file, Context<LorvApp>& cx);
// Takes the overlay off the active tab and gives the pane its focus back.
void close_diff_overlay(LorvApp& s, Context<LorvApp>& cx);
void spawn_diff_probe(LorvApp& s, Context<LorvApp>& cx);
// Probes the active tab's overlay again when its repository moved on.
void maybe_refresh_diff_overlay(LorvApp& s, Context<LorvApp>& cx);
// Starts reading the focused untracked file, when it is one and not read yet.
void fetch_untracked_preview(LorvApp& s, Context<LorvApp>& cx);
// Probes the comparison again with the file at `path` cut at the whole-file
// cap instead of the per-file one; every tab showing the comparison keeps
// showing that file whole.
void show_whole_file(LorvApp& s, const std::string& path, Context<LorvApp>& cx);
// The same for every file of the shown diff that is cut at the per-file cap
// (the overlay's Alt+A); nothing when none is.
void show_all_lines(LorvApp& s, Context<LorvApp>& cx);
// Whether a file of the shown diff is cut at the line cap.
bool has_cut_files(const DiffOverlayState& d);
// The selected lines of the active tab's overlay, empty when none.
std::string selection_text(const DiffOverlayState& state);
void copy_diff_selection(LorvApp& s, App& app);

// The configured view (side by side when there is no configuration).
bool unified_view(App& app);
// Writes the view mode, saves the configuration and redraws every window.
void set_diff_view(App& app, bool unified);
void toggle_diff_view_mode(App& app);

// What the overlay reads from the source-control side: a repository's
// change counter, a commit's age as the history shows it, and where to
// hear that a counter moved (a watch's batch, a pane's probe, a commit):
// the overlays look again then, with no timer of their own.
struct Sources {
    std::function<std::uint64_t(App&, HostId, const std::string&)> epoch;
    std::function<std::string(std::int64_t now, std::int64_t then)> age;
    std::function<void(App&, std::function<void(App&)>)> on_moved;
};
std::uint64_t repo_epoch(App& app, HostId host, const std::string& repo);
std::string commit_age(App& app, std::int64_t now, std::int64_t then);

// Puts the overlay into the windows: the document slot, the view-mode
// action, the sidebar's counts, and the re-probe on status changes.
void install(App& app, Sources sources);
// Every window's active overlay checks whether to probe again.
void refresh_all(App& app);

}  // namespace lorv_app::diff
