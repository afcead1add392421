#pragma once
// The interface's start-up, run once on the interface thread when the event
// loop starts: the URL task, the widget kit and the embedded terminal
// fonts, the application-wide values (configuration, appearance, workspace
// store), the configuration watcher, the update check, the coding-agent hook
// refresh, the key map with the application-wide Quit and NewWindow, the
// menu bar, the local control link, and the first window.

#include <memory>
#include <optional>
#include <string>

#include "lorv_app/config/app_config.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_ui/app.hpp"
#include "lorv_ui/keymap.hpp"

namespace lorv_app::launch {

class UrlQueue;

// What the entry hands over.
struct HandOver {
    std::string gui_language;
    lorv_core::config::Config config;
    std::optional<std::string> open_path;
    std::shared_ptr<UrlQueue> urls;
    lorv_core::config::LoadOutcome load_outcome = lorv_core::config::LoadOutcome::Loaded;
};

// The key bindings there were before the application's own, from which
// every rebuild of the key map starts.
struct BaseBindings {
    std::vector<lorv::ui::KeyBinding> bindings;
};

void start_interface(lorv::ui::App& app, HandOver hand_over);

// The user reopened the running application: the most recent window comes
// forward, or the last workspace is reopened.
void reopen(lorv::ui::App& app);

}  // namespace lorv_app::launch
