#pragma once
// Saving the configuration after a change, coalesced: a control that
// changes a value many times in a row (a slider dragged, a stepper held)
// writes config.json once, `kSaveDelay` after its last change, instead of
// once per step on the interface thread. The value itself is applied at
// once; only the write waits. A write still waiting when the application
// ends is done then.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lorv_app/config/app_config.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::config {

inline constexpr auto kSaveDelay = std::chrono::milliseconds(300);

class ConfigSaver {
public:
    // Writes the file (Config::save unless a test counts the writes).
    std::function<void(const lorv_core::config::Config&)> write;
    // Told once per run when a write is refused because the file failed to
    // load at start: changes then apply but are not kept.
    std::function<void(lorv::ui::App&)> refused;

    ConfigSaver();
    ConfigSaver(ConfigSaver&&) noexcept = default;
    ConfigSaver& operator=(ConfigSaver&&) noexcept = default;
    ~ConfigSaver();

    // The saver of the application, made on first use.
    static ConfigSaver& of(lorv::ui::App& app);

    // The configuration changed: write it `kSaveDelay` after the last call.
    void schedule(lorv::ui::App& app);
    // The file was read again (edited elsewhere): a write still waiting
    // would put back what was replaced, so it is dropped.
    void drop_pending();
    // Writes now what waits; nothing when nothing waits.
    void flush(lorv::ui::App& app);
    bool pending() const { return latest_ != nullptr; }
    // Whether `file_text` is what this saver wrote last: the file watch then
    // reports this process's own write, which says nothing the running
    // configuration does not (and changes made since it are newer).
    bool wrote(std::string_view file_text) const { return !own_text_.empty() && own_text_ == file_text; }

private:
    void write_now(const lorv_core::config::Config& config, lorv::ui::App* app);

    lorv::ui::Task task_;
    // What the waiting write will write, kept for a write at the end.
    std::unique_ptr<lorv_core::config::Config> latest_;
    bool refusal_told_ = false;
    std::string own_text_;
};

// Takes the configuration for writing (every window reapplies it once the
// current update ends) and schedules the coalesced save.
template <class F>
void change(lorv::ui::App& app, F&& f) {
    if (!app.try_global<Config>()) return;
    app.update_global<Config>([&](Config& c, lorv::ui::App&) { f(static_cast<lorv_core::config::Config&>(c)); });
    ConfigSaver::of(app).schedule(app);
}

}  // namespace lorv_app::config
