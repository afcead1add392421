#pragma once
// A window with its settings open on the Appearance page, the theme
// registry loaded from the test's configuration directory, and every save
// of config.json counted.

#include "../../window/view/root_fixture.hpp"
#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/settings/appearance/state.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/theme/apply.hpp"
#include "lorv_app/theme/background.hpp"
#include "lorv_app/theme/registry.hpp"

namespace appearance_testing {

using namespace root_testing;
namespace st = lorv_app::settings;
namespace ap = lorv_app::settings::appearance;
namespace th = lorv_app::theme;

class AppearanceTest : public RootWindowTest {
protected:
    std::shared_ptr<int> writes = std::make_shared<int>(0);

    void SetUp() override {
        RootWindowTest::SetUp();
        st::install(app);
        th::load_registry(app);
        th::apply_theme_to_all(app);
        lorv_app::config::ConfigSaver::of(app).write = [w = writes](const lorv_core::config::Config& c) {
            ++*w;
            c.save();
        };
        // Tall enough that the whole page is drawn.
        tw().simulate_resize({900, 4000});
        open();
    }
    void open() {
        on_root([](rv::RootView& r, auto& cx) { st::open_settings(r, *cx.app().window(r.window_id()), cx); });
        frame();
    }
    st::SettingsState* settings() { return st::settings_of(app, window_id); }
    ap::AppearanceState* page() { return settings() ? settings()->appearance.get() : nullptr; }
    // The configuration as config.json holds it once the coalesced save ran.
    lorv_core::config::Config saved() {
        settle();
        return lorv_core::config::Config::load_with_outcome().first;
    }
    void settle() {
        platform.advance_clock(lorv_app::config::kSaveDelay);
        frame();
    }
    std::vector<std::string> scene() {
        window().refresh();
        frame();
        return record(window().last_scene());
    }
    bool shows(const std::string& needle) {
        for (const auto& l : scene())
            if (l.find(needle) != std::string::npos) return true;
        return false;
    }
    std::string in_force() { return th::effective_preset_id(app); }
    void set_dark_desktop(bool dark) {
        platform.set_appearance(dark ? Appearance::Dark : Appearance::Light);
        app.set_global(th::SystemAppearance{dark});
    }
};

}  // namespace appearance_testing
