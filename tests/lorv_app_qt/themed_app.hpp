#pragma once
// A Qt platform with the application's assets, the widget kit set up and a
// built-in theme in force, in a data and configuration directory of the
// test's own: the start of every picture of the application's screens.

#include "lorv_app/assets/assets.hpp"
#include "lorv_app/config/app_config.hpp"
#include "lorv_app/theme/apply.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_qt/platform.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace lorv::qt::testing {

class ThemedApp : public ::testing::Test {
protected:
    // `adjust` may register fonts and change the configuration before the
    // theme is applied.
    using Adjust = std::function<void(ui::App&, lorv_app::config::Config&)>;
    ui::App& start(const char* preset, const Adjust& adjust = {}) {
        QtPlatformOptions options;
        options.assets = &assets;
        platform = std::make_unique<QtPlatform>(options);
        app = std::make_unique<ui::App>(*platform);
        kit::init(*app);
        lorv_app::config::Config c;
        c.theme_preset = preset;
        if (adjust) adjust(*app, c);
        app->set_global(c);
        lorv_app::theme::load_registry(*app);
        lorv_app::theme::apply_theme(nullptr, *app);
        return *app;
    }
    void TearDown() override {
        app.reset();
        platform.reset();
    }
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv data{"LORV_DATA_DIR", dir.path().c_str()};
    lorv_testing::ScopedEnv config{"LORV_CONFIG_DIR", dir.path().c_str()};
    lorv_app::assets::Assets assets;
    std::unique_ptr<QtPlatform> platform;
    std::unique_ptr<ui::App> app;
};

}  // namespace lorv::qt::testing
