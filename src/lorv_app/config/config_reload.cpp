#include "lorv_app/config/config_reload.hpp"

#include <algorithm>
#include <system_error>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/text_file.hpp"

namespace lorv_app::config {

namespace {

namespace log = lorv_core::base::log;
namespace dir_watch = lorv_core::platform::dir_watch;
using lorv::ui::App;
constexpr std::string_view kLog = "lorv_app::config";

// Whether a theme file: its extension (after the last dot that does not
// start the name) is yml, yaml or itermcolors in any case.
bool theme_extension(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = name.substr(dot + 1);
    if (!lorv_core::base::text::is_valid_utf8(ext)) return false;
    ext = lorv_core::base::text::ascii_lower(ext);
    return ext == "yml" || ext == "yaml" || ext == "itermcolors";
}

// The reload's memory: whether the current run of failures was reported.
struct ReloadState {
    bool failure_reported = false;
};

}  // namespace

int language_index(std::string_view gui_language) {
    if (gui_language == "zh-CN") return 1;
    if (gui_language == "ja-JP") return 2;
    return 0;
}

bool reload_relevant(const dir_watch::Event& event) {
    switch (event.kind) {
        case dir_watch::Kind::AccessRead:
        case dir_watch::Kind::AccessOpen:
        case dir_watch::Kind::AccessCloseRead: return false;
        default: break;
    }
    for (const auto& text : event.paths) {
        std::filesystem::path path(text);
        std::string name = path.filename().string();
        if (name == "config.json") return true;
        if (path.parent_path().filename() == "themes" && theme_extension(name)) return true;
    }
    return false;
}

void ReloadDebounce::signal(App& app) {
    if (waiting_) return;
    waiting_ = true;
    wait_ = app.spawn_after(kReloadDelay, [this](App& a) {
        waiting_ = false;
        reload_(a);
    });
}

void notify_config_load_failed(App& app, ConfigLoadOutcome outcome, bool at_start_up) {
    namespace msg = lorv_app::i18n::msg;
    const int id = outcome == ConfigLoadOutcome::ReadFailed
                       ? (at_start_up ? msg::ConfigUnreadableAtStart : msg::ConfigUnreadableOnReload)
                       : (at_start_up ? msg::ConfigUnparsedAtStart : msg::ConfigUnparsedOnReload);
    auto& seams = lorv_app::hooks::Seams::of(app);
    seams.windows.notify(app, seams.looks.message(app, id));
}

void reload_config(App& app) {
    if (!app.has_global<ReloadState>()) app.set_global(ReloadState{});
    auto& seams = lorv_app::hooks::Seams::of(app);
    // The watch also reports this process's own writes, late when the
    // machine is busy: read back as an edit, such a write would undo the
    // changes made after it (a stepper clicked again in the meantime) and
    // drop their waiting write. Theme files may have changed all the same.
    auto& saver = ConfigSaver::of(app);
    if (auto path = lorv_core::config::config_path("config.json")) {
        if (auto text = lorv_core::platform::read_text_file(*path); text && saver.wrote(*text)) {
            seams.looks.load_theme_registry(app);
            seams.looks.apply_theme(app);
            app.refresh_windows();
            return;
        }
    }
    auto [config, outcome] = lorv_core::config::Config::load_with_outcome();
    // What the file now says wins over a write still waiting.
    saver.drop_pending();
    if (outcome == ConfigLoadOutcome::ParseFailed || outcome == ConfigLoadOutcome::ReadFailed) {
        auto* state = app.try_global<ReloadState>();
        if (!state->failure_reported) {
            state->failure_reported = true;
            notify_config_load_failed(app, outcome, false);
        }
        seams.looks.load_theme_registry(app);
        seams.looks.apply_theme(app);
        app.refresh_windows();
        return;
    }
    app.try_global<ReloadState>()->failure_reported = false;
    std::string keys_before = seams.keymap.binding_settings(app);
    seams.looks.set_language(app, language_index(config.gui_language));
    app.set_global(lorv_app::config::Config(std::move(config)));
    seams.looks.load_theme_registry(app);
    seams.looks.apply_theme(app);
    seams.looks.set_menus(app);
    seams.windows.refresh_after_reload(app);
    if (seams.keymap.binding_settings(app) != keys_before) {
        seams.keymap.rebuild(app);
        seams.looks.set_menus(app);
    }
    app.refresh_windows();
}

namespace {

// The watch lives as long as the application.
struct ConfigWatch {
    std::shared_ptr<dir_watch::Watcher> watcher;
};

}  // namespace

void spawn_config_watcher(App& app) {
    auto dir = lorv_core::config::config_dir();
    if (!dir) return;
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    auto debounce = std::make_shared<ReloadDebounce>(reload_config);
    auto token = app.token();
    auto& dispatcher = app.dispatcher();
    std::string themes = (*dir / "themes").string();
    auto watcher = dir_watch::Watcher::create(
        [token, debounce, themes, &dispatcher](lorv_core::base::Result<dir_watch::Event> e) {
            if (!e) return;
            // A themes folder made after start-up is watched from then on.
            bool new_themes = e->kind == dir_watch::Kind::Create &&
                              std::ranges::find(e->paths, themes) != e->paths.end();
            bool relevant = reload_relevant(*e);
            if (!new_themes && !relevant) return;
            dispatcher.post_main([token, debounce, themes, new_themes, relevant] {
                auto alive = token.lock();
                if (!alive || !*alive) return;
                App& a = **alive;
                if (auto* watch = a.try_global<ConfigWatch>(); watch && new_themes) (void)watch->watcher->add(themes);
                if (relevant) debounce->signal(a);
            });
        });
    auto watched = [&]() -> lorv_core::base::Result<void> {
        if (!watcher) return std::unexpected(watcher.error());
        LORV_TRY_VOID((*watcher)->add(dir->string()));
        // Only the themes folder below it: the server writes its scrollback
        // and history folders all the time.
        (void)(*watcher)->add(themes);
        return {};
    }();
    if (!watched) {
        log::warn(kLog, "config hot-reload disabled: failed to watch {}: {}", dir->string(), watched.error().to_string());
        return;
    }
    app.set_global(ConfigWatch{std::shared_ptr<dir_watch::Watcher>(std::move(*watcher))});
}

}  // namespace lorv_app::config
