#pragma once
// What start-up, the URL task and the configuration reload ask of the parts
// of the interface that arrive later: the windows registry, the key map,
// the update check and the remote workspaces. Each hook is a function any
// of those parts may replace; until one does, the hook does nothing (the
// windows hooks open plain windows, so that the interface has something to
// show). The looks (language, themes, menu bar) are the theme system's,
// the key map's rebuild the fixed bindings' (`keymap.hpp`).

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lorv_core/config/host_id.hpp"
#include "lorv_core/config/ssh_profile.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::hooks {

using lorv::ui::App;

struct Windows {
    // The first window at launch (the open path, when given, as its
    // starting folder) and the announcement of workspaces left running.
    std::function<void(App&, const std::optional<std::filesystem::path>& open_path)> open_at_launch;
    // The user reopened the running application.
    std::function<void(App&)> reopen;
    // A new tab in that folder in the most recent local window, or the most
    // recent window brought forward when no path is given.
    std::function<void(App&, const std::optional<std::filesystem::path>&)> open_from_cli;
    // Runs a command line in a new terminal of this computer.
    std::function<void(App&, const std::optional<std::filesystem::path>& cwd, const std::string& command)>
        run_local_command;
    // An SSH tab in the most recent local window (parked until its layout
    // arrives).
    std::function<void(App&, const lorv_core::config::ssh_profile::QuickConnect&)> quick_connect;
    // A new window on a new workspace, its first shell in `dir` when given.
    std::function<void(App&, const std::optional<std::filesystem::path>& dir)> new_window;
    // A notice in the most recent window; false when there is none.
    std::function<bool(App&, const std::string& text)> notify;
    // After a configuration reload: windows re-render their texts, dead
    // entries are dropped and each window re-detects its shells.
    std::function<void(App&)> refresh_after_reload;
    // The title of a workspace's window, as the mirrored trees name it
    // (a pane's notice says which window it comes from).
    std::function<std::optional<std::string>(App&, const lorv_core::config::session::WorkspaceId&)> window_title;
    // A window asked to give its panes the keyboard while an overlay of it
    // holds the keyboard: the overlay keeps it (true), so typing never
    // reaches a pane hidden behind it. Empty: no overlay does.
    std::function<bool(App&, lorv::ui::WindowId)> keep_overlay_focus;
    // A pane of a window asks to show a path of its machine (`host`) in the
    // window's Files tab; true when the tab took it (the right panel then
    // shows the path there), false when it lies outside every folder the
    // tab has open or the window shows another machine.
    std::function<bool(App&, lorv::ui::WindowId, std::uint64_t host, const std::string& path)> reveal_in_files;
};

// The status icon: it starts with the first window and hears when the
// last one closed.
struct Tray {
    std::function<void(App&)> start;
    std::function<void(App&)> last_window_closed;
};

// Filled by the message catalogue, the theme registry and the menu bar
// unless replaced.
struct Looks {
    // Message catalogue language: 0 English, 1 Chinese, 2 Japanese.
    std::function<void(App&, int language)> set_language;
    std::function<std::string(App&, int message_id)> message;
    std::function<void(App&)> load_theme_registry;
    // The configured theme, on every open window.
    std::function<void(App&)> apply_theme;
    // The configured theme, on one new window.
    std::function<void(lorv::ui::Window*, App&)> apply_theme_to;
    std::function<void(App&)> set_menus;
};

struct KeyMap {
    std::function<void(App&)> rebuild;
    // A value that compares the key-binding settings of the configuration.
    std::function<std::string(App&)> binding_settings;
    // The (action, key stroke) pairs bound besides the configuration's.
    std::function<std::vector<std::pair<std::string, std::string>>(App&)> extra_keystrokes;
};

struct Remote {
    std::function<void(App&)> install_event_observer;
    // The control link to this computer's server goes, so that the next
    // request reaches the server that answers now (after a restart).
    std::function<void(App&)> drop_local_link;
    // The link to another machine's server goes (no window needs it).
    std::function<void(App&, lorv_core::config::HostId)> drop_server_link;
    // A window's layout edits reached a machine's server.
    std::function<void(App&, lorv_core::config::HostId)> layout_sent;
};

struct Updates {
    std::function<void(App&)> spawn_check;
};

struct Git {
    // A pane's own git probe read a repository (after a command, a turn of
    // a coding agent or a change of directory): whatever shows more of the
    // repository than the pane's summary looks at it again.
    std::function<void(App&, lorv_core::config::HostId, const std::filesystem::path& root)> pane_read_repository;
};

// One application-wide value.
struct Seams {
    Windows windows;
    Tray tray;
    Looks looks;
    KeyMap keymap;
    Remote remote;
    Updates updates;
    Git git;

    // The installed seams, with every missing hook filled by its default.
    static Seams& of(App& app);
};

}  // namespace lorv_app::hooks
