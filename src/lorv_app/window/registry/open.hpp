#pragma once
// Opening a window for a workspace, bringing an open one to the front,
// choosing what to reopen at launch, and telling how many workspaces were
// left running without a window. Interface thread only.

#include <filesystem>
#include <optional>
#include <vector>

#include "lorv_app/window/registry/names.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_app::window::registry {

inline constexpr lorv::ui::Size kDefaultWindowSize{1440, 900};
inline constexpr lorv::ui::Size kMinimumWindowSize{720, 520};
inline constexpr float kWorkAreaShare = 0.9F;
inline constexpr float kCascadeStep = 28;
inline constexpr std::size_t kCascadeCycle = 5;

struct WindowPlacement {
    lorv::ui::Bounds frame;
    bool maximized = false;
    bool fullscreen = false;
};

// Where a new window goes: the saved frame (raised to the minimum size)
// moved and shrunk to lie wholly on the display it overlaps most, else
// centred on the main (first) display at the default size, shrunk to
// `kWorkAreaShare` of that display's work area;
// shifted by the cascade when `open_windows` are open already, which also
// keeps it windowed; the first window takes the start-up state.
WindowPlacement place_window(bool remember, const std::optional<lorv::ui::Bounds>& saved,
                             const std::vector<lorv::ui::Bounds>& displays, std::size_t open_windows,
                             lorv_core::config::StartupMode mode);

// Focuses the window showing `ws`, or opens one (a new workspace when
// none is given) starting in `dir`.
void open_at(App& app, std::optional<WorkspaceId> ws, std::optional<std::filesystem::path> dir);
// The same, then the tab with that id is activated (once it exists).
void open_at_tab(App& app, const WorkspaceId& ws, const lorv_app::window::model::TabId& tab);
// Brings the window showing `ws` to the front; nothing without one.
void activate(App& app, const WorkspaceId& ws);

struct RestoreTarget {
    WorkspaceId workspace;
    std::size_t detached = 0;
};
// Chooses the workspace to reopen; the other open ones are marked detached
// (their shells keep running without a window).
std::optional<RestoreTarget> restore_target(App& app, const std::optional<std::filesystem::path>& open_path);
void announce_detached_at_launch(App& app, const std::optional<RestoreTarget>& target);
// A window is closing: its session is saved, its workspace marked closed
// (its shells keep running) and its entry removed.
void window_closing(App& app, lorv::ui::WindowId window);
// The launch: restore, open, announce.
void open_for_launch(App& app, const std::optional<std::filesystem::path>& dir);
// The application was asked for a window again: the most recent one comes
// forward, else the launch runs.
void reopen(App& app);

}  // namespace lorv_app::window::registry
