// The interface's start-up on the Qt platform (offscreen): the first window
// is painted, the application-wide handlers exist, and a configuration that
// could not be loaded is announced in the first window.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/launch/startup.hpp"
#include "lorv_app/launch/url_open.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_qt/screenshot.hpp"
#include "lorv_qt/window.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

using namespace lorv_app::launch;
using namespace std::chrono_literals;

// Runs the Qt event loop in slices of at most 20 ms until done() holds, and returns false once the
// limit has passed. After each slice done() is tested before the deadline, so a condition met
// during the last slice still counts.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class StartupOnQt : public ::testing::Test {
protected:
    // The first window's first frame, also written to `png_name` beside the
    // build's programs for a look.
    static QImage first_frame(lorv::ui::App& app, const std::string& png_name) {
        // The cast holds because each app here is built on a QtPlatform. There must be at least
        // one window, so callers assert the window count first.
        auto& window = static_cast<lorv::qt::QtWindow&>(app.window(app.window_ids()[0])->platform_window());
        // On a timeout the image is null, which callers test with isNull() before reading pixels.
        if (!pump_until([&] { return window.frames_presented() > 0; })) return {};
        QImage frame = window.snapshot();
        // Two steps up from the program: for build/bin/lorv-app the picture goes to
        // build/png_name.
        auto png = lorv_testing::program("lorv-app").parent_path().parent_path() / png_name;
        EXPECT_TRUE(lorv::qt::write_png(frame, png).has_value());
        return frame;
    }

    // Declared first because the variable below takes its path; members are destroyed in reverse,
    // so the directory also outlives that variable. All the variables are set before a test body
    // creates its QtPlatform, which is when Qt reads the platform name.
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv config{"LORV_CONFIG_DIR", dir.path().c_str()};
    lorv_testing::ScopedEnv qpa{"QT_QPA_PLATFORM", "offscreen"};
    // No desktop session bus: the platform's portal and notification calls fail quietly.
    lorv_testing::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"};
};

TEST_F(StartupOnQt, TheFirstWindowShowsTheThemeBackground) {
    lorv::qt::QtPlatform platform;
    lorv::ui::App app(platform);
    HandOver h;
    h.urls = std::make_shared<UrlQueue>();
    start_interface(app, std::move(h));
    ASSERT_EQ(app.window_ids().size(), 1u);
    QImage frame = first_frame(app, "startup_first_window.png");
    ASSERT_FALSE(frame.isNull());
    auto background = lorv::kit::Theme::of(app).color(lorv::kit::Slot::Background);
    // The theme keeps colours as hue, saturation and lightness in fractions, while the frame has
    // 8-bit RGB. The tolerance of 2 below absorbs the rounding between them.
    QColor expected = QColor::fromHslF(background.h, background.s, background.l);
    QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    EXPECT_NEAR(centre.red(), expected.red(), 2);
    EXPECT_NEAR(centre.green(), expected.green(), 2);
    EXPECT_NEAR(centre.blue(), expected.blue(), 2);

    // Application-wide handlers: NewWindow opens another window.
    EXPECT_TRUE(app.dispatch_global_action(lorv_app::actions::NewWindow{}));
    // Checked without running the event loop, so the handler has to open the window before the
    // dispatch returns.
    EXPECT_EQ(app.window_ids().size(), 2u);
    EXPECT_TRUE(app.has_global<BaseBindings>());
}

// The configuration's theme, language and menus are in force when the first
// window is painted.
TEST_F(StartupOnQt, TheConfiguredThemeAndLanguageAreInForce) {
    lorv::qt::QtPlatform platform;
    lorv::ui::App app(platform);
    HandOver h;
    h.urls = std::make_shared<UrlQueue>();
    // The theme travels inside the configuration, but the language is a field of the hand-over
    // itself.
    h.config.theme_preset = "dracula";
    h.gui_language = "ja-JP";
    start_interface(app, std::move(h));
    EXPECT_EQ(lorv_app::i18n::active_language(), 2u);
    // The active language belongs to the process, not to the app, so it is put back for later
    // tests. This comes before the assertions, which could leave the test early.
    lorv_app::i18n::set_active_language(0);
    ASSERT_EQ(app.window_ids().size(), 1u);
    QImage frame = first_frame(app, "startup_first_window_dracula.png");
    ASSERT_FALSE(frame.isNull());
    QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    // The preset's background is 28 2a 36 in hexadecimal, that is 40, 42, 54; with the tolerance
    // of 3, red may lie from 37 to 43.
    EXPECT_NEAR(centre.red(), 0x28, 3);
    EXPECT_NEAR(centre.green(), 0x2a, 3);
    EXPECT_NEAR(centre.blue(), 0x36, 3);
}

TEST_F(StartupOnQt, ALoadFailureIsAnnouncedOnceTheWindowExists) {
    lorv::qt::QtPlatform platform;
    lorv::ui::App app(platform);
    std::vector<std::string> notices;
    std::size_t windows_when_told = 0;
    // Replaced before start_interface, which is when the notice is given. Recording the number of
    // windows at the moment of the call is what proves the order: 0 would mean the notice came
    // before there was a window to show it.
    lorv_app::hooks::Seams::of(app).windows.notify = [&](lorv::ui::App& a, const std::string& text) {
        notices.push_back(text);
        windows_when_told = a.window_ids().size();
        return true;
    };
    HandOver h;
    h.urls = std::make_shared<UrlQueue>();
    h.load_outcome = lorv_core::config::LoadOutcome::ReadFailed;
    start_interface(app, std::move(h));
    // No events are pumped in between, so the notice must come from within start_interface, and
    // exactly once.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(windows_when_told, 1u);
    EXPECT_TRUE(notices[0].starts_with("config.json could not be read. lorv is on default settings"));
}

TEST_F(StartupOnQt, AUrlGivenAtLaunchGoesToTheUrlTask) {
    lorv::qt::QtPlatform platform;
    lorv::ui::App app(platform);
    std::vector<std::string> connected;
    // Starts as a path, not as nullopt, so that the check below can tell "called without a
    // directory" from "never called".
    std::optional<std::filesystem::path> launch_dir = "unset";
    lorv_app::hooks::Seams::of(app).windows.quick_connect = [&](lorv::ui::App&, const lorv_core::config::ssh_profile::QuickConnect& q) {
        connected.push_back(q.host);
    };
    lorv_app::hooks::Seams::of(app).windows.open_at_launch = [&](lorv::ui::App&, const std::optional<std::filesystem::path>& d) {
        launch_dir = d;
    };
    HandOver h;
    h.urls = std::make_shared<UrlQueue>();
    h.open_path = "ssh://me@db.example:2222";
    start_interface(app, std::move(h));
    // The URL arrives in open_path, yet must not be taken for a directory to open.
    EXPECT_EQ(launch_dir, std::nullopt);
    // The connection is made from a task, so the event loop has to run before it is seen. Of the
    // URL only the host is compared, not the user or the port.
    ASSERT_TRUE(pump_until([&] { return !connected.empty(); }));
    EXPECT_EQ(connected, std::vector<std::string>{"db.example"});
}

}  // namespace
