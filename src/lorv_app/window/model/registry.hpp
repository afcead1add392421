#pragma once
// The interface's list of open windows: each shows one workspace, and this
// is the one map from a workspace to the window that shows it. Entries hold
// weak references: a window's state belongs to the window, and every lookup
// first drops the entries whose state is gone. Interface thread only.

#include <optional>
#include <vector>

#include "lorv_app/window/model/lorv_app.hpp"

namespace lorv_app::window::model {

using lorv::ui::App;
using lorv::ui::WeakEntity;
using lorv::ui::WindowId;
using lorv_app::window::model::LorvApp;
using lorv_app::window::model::WorkspaceId;

struct RegistryEntry {
    WindowId window = 0;
    WeakEntity<LorvApp> app;
    WorkspaceId workspace;
};

class WindowRegistry {
public:
    // Appends a window (kept in registration order).
    static void add(App& app, RegistryEntry entry);
    // Drops every entry whose state is gone, and every other entry of the
    // same workspaces.
    static void sweep(App& app);
    // Removes every entry of the workspace; no sweep first.
    static void unregister(App& app, const WorkspaceId& ws);
    // The entry of `from` now shows `to`, in the same place.
    static void retarget(App& app, const WorkspaceId& from, const WorkspaceId& to);

    static std::optional<WeakEntity<LorvApp>> app_for(App& app, const WorkspaceId& ws);
    static std::optional<WindowId> window_for(App& app, const WorkspaceId& ws);
    // The state window `window` shows, when it is one of ours.
    static std::optional<WeakEntity<LorvApp>> app_in(App& app, WindowId window);
    // The window to bring forward when any window will do: the store's
    // active workspace when a window shows it, else the earliest window.
    static std::optional<WorkspaceId> most_recent(App& app);
    // The same among windows of this computer's workspaces; without the
    // active one, the latest active (the later registered on a tie).
    static std::optional<WorkspaceId> most_recent_local(App& app);
    // Every window re-renders after a language change, but `skip`'s.
    static void refresh_locale(App& app, std::optional<WorkspaceId> skip);

    // The entries after a sweep, in order.
    static std::vector<RegistryEntry> entries(App& app);
    static std::size_t count(App& app) { return entries(app).size(); }

    std::vector<RegistryEntry> list;
};

}  // namespace lorv_app::window::model
