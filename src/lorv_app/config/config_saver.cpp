#include "lorv_app/config/config_saver.hpp"

namespace lorv_app::config {

ConfigSaver::ConfigSaver() : write([](const lorv_core::config::Config& c) { c.save(); }) {}

ConfigSaver::~ConfigSaver() {
    // The application ends with a write still waiting: it is done now, so
    // the last change is not lost.
    if (latest_ && write) write_now(*latest_, nullptr);
}

ConfigSaver& ConfigSaver::of(lorv::ui::App& app) {
    if (!app.has_global<ConfigSaver>()) app.set_global(ConfigSaver{});
    return *app.try_global<ConfigSaver>();
}

void ConfigSaver::schedule(lorv::ui::App& app) {
    const auto* c = app.try_global<Config>();
    if (!c) return;
    latest_ = std::make_unique<lorv_core::config::Config>(*c);
    // A new timer replaces the waiting one, which is dropped unrun.
    task_ = app.spawn_after(kSaveDelay, [](lorv::ui::App& a) { ConfigSaver::of(a).flush(a); });
}

void ConfigSaver::drop_pending() {
    task_ = {};
    latest_.reset();
}

void ConfigSaver::flush(lorv::ui::App& app) {
    task_ = {};
    if (!latest_) return;
    auto config = std::move(latest_);
    write_now(*config, &app);
}

void ConfigSaver::write_now(const lorv_core::config::Config& config, lorv::ui::App* app) {
    // The file that failed to load is kept as the user left it: the change
    // applies for this run only, which the user is told once.
    if (config.load_failed) {
        if (!refusal_told_ && app && refused) {
            refusal_told_ = true;
            refused(*app);
        }
        return;
    }
    if (!write) return;
    own_text_ = config.file_text();
    write(config);
}

}  // namespace lorv_app::config
