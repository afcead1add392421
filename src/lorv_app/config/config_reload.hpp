#pragma once
// Changes to config.json and to the user's theme files take effect without
// a restart, whoever made them. The configuration directory and its themes
// folder are watched (never the scrollback and history folders, which the
// server writes all the time); 200 ms after a burst of relevant events the
// configuration and the themes are reloaded and re-applied once.

#include <filesystem>
#include <memory>
#include <string_view>

#include "lorv_core/config/config.hpp"
#include "lorv_core/platform/dir_watch.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::config {

using ConfigLoadOutcome = lorv_core::config::LoadOutcome;

inline constexpr auto kReloadDelay = std::chrono::milliseconds(200);

// Whether a file event may change the configuration: not a mere read or
// open, and about a file named config.json or a theme file (yml, yaml,
// itermcolors in any case) directly inside a folder named "themes".
bool reload_relevant(const lorv_core::platform::dir_watch::Event& event);

// Turns change signals into one reload per burst: a signal starts a 200 ms
// wait unless one is running; signals during the wait are taken by it.
// Interface thread only.
class ReloadDebounce {
public:
    explicit ReloadDebounce(std::function<void(lorv::ui::App&)> reload) : reload_(std::move(reload)) {}
    void signal(lorv::ui::App& app);

private:
    std::function<void(lorv::ui::App&)> reload_;
    lorv::ui::Task wait_;
    bool waiting_ = false;
};

// Re-reads config.json and applies it (or, when it cannot be read, keeps
// the running configuration, says so once per run of failures, and still
// reloads the themes).
void reload_config(lorv::ui::App& app);

// Sets up the watch and the reload; a directory that cannot be watched is
// logged and leaves the interface without hot reload.
void spawn_config_watcher(lorv::ui::App& app);

// The notice that config.json could not be loaded, in the most recent
// window; `at_start_up` tells the start-up load from a reload.
void notify_config_load_failed(lorv::ui::App& app, ConfigLoadOutcome outcome, bool at_start_up);

// The interface language of a gui_language setting: 1 Chinese, 2 Japanese,
// 0 English.
int language_index(std::string_view gui_language);

}  // namespace lorv_app::config
