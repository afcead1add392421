// The widget kit's gallery painted through Qt in the stock light and dark
// themes: pictures to look at, and a check that each is a drawn page.

#include "lorv_kit/gallery/gallery_view.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_qt/window.hpp"
#include "lorv_ui/recording_painter.hpp"

#include <gtest/gtest.h>

#include <set>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;

// The parameter is the theme mode; each mode runs the whole test with a platform and an app of its
// own.
class KitGallery : public ::testing::TestWithParam<kit::ThemeMode> {};

TEST_P(KitGallery, PaintsEveryComponent) {
    // The options hold a pointer to the assets, so they are declared first and outlive the
    // platform and the app.
    kit::StockAssets assets;
    QtPlatformOptions options;
    options.assets = &assets;
    QtPlatform platform(options);
    ui::App app(platform);
    kit::init(app, GetParam());
    ui::WindowId id = kit::gallery::open_gallery(app);
    auto& window = static_cast<QtWindow&>(app.window(id)->platform_window());
    ASSERT_TRUE(testing::wait_until([&] { return window.frames_presented() > 0; }));
    testing::pump_for(300ms);

    QImage frame = window.snapshot();
    testing::keep_screenshot(frame, GetParam() == kit::ThemeMode::Dark ? "kit_gallery_dark" : "kit_gallery_light");
    std::set<QRgb> colours;
    for (int y = 0; y < frame.height(); y += 5)
        for (int x = 0; x < frame.width(); x += 5) colours.insert(frame.pixel(x, y));
    // Text and widgets bring many shades, while a page that failed to draw would show just a few.
    EXPECT_GT(colours.size(), 40u);
    // The page's background is the theme's.
    QColor bg = testing::pixel(frame, frame.width() - 3, frame.height() - 3);
    ui::Rgba want = kit::Theme::of(app).color(kit::Slot::Background).to_rgba();
    // The sample sits three pixels in from the bottom right corner, which must stay free of
    // widgets for this check to hold. The tolerance of 4 absorbs rounding in the colour
    // conversion.
    EXPECT_TRUE(testing::near(bg, QColor(want.r, want.g, want.b), 4)) << testing::describe(bg);

    // The overlays: a context menu with its submenu open and a
    // notification; then the dialog.
    ui::Window& w = *app.window(id);
    // Finds a label in the last drawn scene by reading the recorded text lines. The quotes belong
    // to the match, so a longer text that merely contains the label does not count. The result is
    // moved 4 right and 4 up from the text's origin: a line starting "text 100,50" gives 104,46.
    // The first match wins, and a label that is not drawn gives nothing.
    auto text_at = [&](const std::string& label) -> std::optional<ui::Point> {
        for (const auto& l : ui::record(w.last_scene())) {
            float x = 0, y = 0;
            if (l.find("\"" + label + "\"") != std::string::npos && std::sscanf(l.c_str(), "text %f,%f", &x, &y) == 2)
                return ui::Point{x + 4, y - 4};
        }
        return std::nullopt;
    };
    auto shot = [&](const std::string& name) {
        // The count is taken on entry and must grow, so call this straight after the change to be
        // shown: if the loop ran in between, that frame may already be out and the wait could time
        // out. A failed assertion here leaves just the lambda, and the test goes on.
        std::uint64_t before = window.frames_presented();
        ASSERT_TRUE(testing::wait_until([&] { return window.frames_presented() > before; }));
        testing::pump_for(200ms);
        testing::keep_screenshot(window.snapshot(), name + (GetParam() == kit::ThemeMode::Dark ? "_dark" : "_light"));
    };
    auto target = text_at("Right-click here");
    ASSERT_TRUE(target);
    // The pointer is moved onto the target first, so the press arrives with the hover state a real
    // mouse would have caused.
    w.dispatch_event(ui::MouseMoveEvent{*target, std::nullopt, {}});
    w.dispatch_event(ui::MouseDownEvent{ui::MouseButton::Right, *target, {}, 1, false});
    w.dispatch_event(ui::MouseUpEvent{ui::MouseButton::Right, *target, {}, 1});
    testing::pump_for(100ms);
    // These names must be ones that parse accepts, because its result is dereferenced unchecked.
    for (const char* k : {"down", "down", "down", "right", "down"})
        w.dispatch_event(ui::KeyDownEvent{*ui::Keystroke::parse(k), false});
    kit::push_notification(w, app, kit::Notification::success("Copied to the clipboard"));
    shot("kit_gallery_menu");
    // Looked up while the menu is still open; the point is a copy and stays usable after the menus
    // are gone.
    auto modal = text_at("Open dialog");
    ASSERT_TRUE(modal);
    // One escape for each open level, the submenu and the menu, so that the click below reaches
    // the page.
    w.dispatch_event(ui::KeyDownEvent{*ui::Keystroke::parse("escape"), false});
    w.dispatch_event(ui::KeyDownEvent{*ui::Keystroke::parse("escape"), false});
    w.dispatch_event(ui::MouseDownEvent{ui::MouseButton::Left, *modal, {}, 1, false});
    w.dispatch_event(ui::MouseUpEvent{ui::MouseButton::Left, *modal, {}, 1});
    shot("kit_gallery_dialog");
}

// The lambda names the two runs Light and Dark instead of 0 and 1; GoogleTest needs these names to
// be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Modes, KitGallery, ::testing::Values(kit::ThemeMode::Light, kit::ThemeMode::Dark),
                         [](const auto& info) { return info.param == kit::ThemeMode::Dark ? "Dark" : "Light"; });

}  // namespace
}  // namespace lorv::qt
