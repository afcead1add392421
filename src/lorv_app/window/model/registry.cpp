#include "lorv_app/window/model/registry.hpp"

#include <algorithm>
#include <set>

#include "lorv_app/workspaces/workspace_store.hpp"

namespace lorv_app::window::model {

using lorv_app::workspaces::WorkspaceStore;
using lorv_core::config::session::WindowView;
using namespace lorv::ui;

namespace {

WindowRegistry& registry(App& app) {
    if (!app.has_global<WindowRegistry>()) app.set_global(WindowRegistry{});
    return *app.try_global<WindowRegistry>();
}

const WindowView* view_of(App& app, const WorkspaceId& ws) {
    if (const auto* store = WorkspaceStore::read(app))
        for (const auto& v : store->views)
            if (v.id == ws) return &v;
    return nullptr;
}

std::optional<WorkspaceId> active_marker(App& app) {
    if (const auto* store = WorkspaceStore::read(app)) return store->active;
    return std::nullopt;
}

bool shown(const std::vector<RegistryEntry>& list, const WorkspaceId& ws) {
    return std::ranges::any_of(list, [&](const RegistryEntry& e) { return e.workspace == ws; });
}

}  // namespace

void WindowRegistry::add(App& app, RegistryEntry entry) { registry(app).list.push_back(std::move(entry)); }

void WindowRegistry::sweep(App& app) {
    auto& list = registry(app).list;
    std::set<std::string> dead;
    for (auto& e : list) {
        auto root = e.app.upgrade();
        if (!root) {
            dead.insert(e.workspace.to_string());
            continue;
        }
        // A window's state is the truth about what it shows (unreadable
        // only while it is being updated).
        if (const LorvApp* state = root->read(app)) e.workspace = state->workspace_id;
    }
    if (dead.empty()) return;
    std::erase_if(list, [&](const RegistryEntry& e) { return dead.contains(e.workspace.to_string()); });
}

void WindowRegistry::unregister(App& app, const WorkspaceId& ws) {
    std::erase_if(registry(app).list, [&](const RegistryEntry& e) { return e.workspace == ws; });
}

void WindowRegistry::retarget(App& app, const WorkspaceId& from, const WorkspaceId& to) {
    for (auto& e : registry(app).list)
        if (e.workspace == from) e.workspace = to;
}

std::vector<RegistryEntry> WindowRegistry::entries(App& app) {
    sweep(app);
    return registry(app).list;
}

std::optional<WeakEntity<LorvApp>> WindowRegistry::app_for(App& app, const WorkspaceId& ws) {
    for (const auto& e : entries(app))
        if (e.workspace == ws) return e.app;
    return std::nullopt;
}

std::optional<WindowId> WindowRegistry::window_for(App& app, const WorkspaceId& ws) {
    for (const auto& e : entries(app))
        if (e.workspace == ws) return e.window;
    return std::nullopt;
}

std::optional<WeakEntity<LorvApp>> WindowRegistry::app_in(App& app, WindowId window) {
    for (const auto& e : entries(app))
        if (e.window == window) return e.app;
    return std::nullopt;
}

std::optional<WorkspaceId> WindowRegistry::most_recent(App& app) {
    const auto list = entries(app);
    if (auto active = active_marker(app); active && shown(list, *active)) return active;
    if (list.empty()) return std::nullopt;
    return list.front().workspace;
}

std::optional<WorkspaceId> WindowRegistry::most_recent_local(App& app) {
    const auto list = entries(app);
    auto local = [&](const WorkspaceId& ws) {
        const WindowView* v = view_of(app, ws);
        return v && !v->host;
    };
    if (auto active = active_marker(app); active && shown(list, *active) && local(*active)) return active;
    std::optional<WorkspaceId> best;
    std::uint64_t best_time = 0;
    for (const auto& e : list) {
        const WindowView* v = view_of(app, e.workspace);
        if (!v || v->host) continue;
        if (!best || v->last_active >= best_time) {
            best = e.workspace;
            best_time = v->last_active;
        }
    }
    return best;
}

void WindowRegistry::refresh_locale(App& app, std::optional<WorkspaceId> skip) {
    std::vector<RegistryEntry> snapshot;
    for (const auto& e : entries(app))
        if (!skip || e.workspace != *skip) snapshot.push_back(e);
    for (const auto& e : snapshot) {
        e.app.update(app, [](LorvApp&, Context<LorvApp>& cx) { cx.notify(); });
        if (Window* w = app.window(e.window)) w->refresh();
    }
}

}  // namespace lorv_app::window::model
