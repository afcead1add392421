// The widget kit's gallery painted through Qt in the stock light and dark
// themes: pictures to look at, and a check that each is a drawn page.

#include "lorv_kit/gallery/gallery_view.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_qt/window.hpp"

#include <gtest/gtest.h>

#include <set>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;

class KitGallery : public ::testing::TestWithParam<kit::ThemeMode> {};

TEST_P(KitGallery, PaintsEveryComponent) {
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
    EXPECT_GT(colours.size(), 40u);
    // The page's background is the theme's.
    QColor bg = testing::pixel(frame, frame.width() - 3, frame.height() - 3);
    ui::Rgba want = kit::Theme::of(app).color(kit::Slot::Background).to_rgba();
    EXPECT_TRUE(testing::near(bg, QColor(want.r, want.g, want.b), 4)) << testing::describe(bg);
}

INSTANTIATE_TEST_SUITE_P(Modes, KitGallery, ::testing::Values(kit::ThemeMode::Light, kit::ThemeMode::Dark),
                         [](const auto& info) { return info.param == kit::ThemeMode::Dark ? "Dark" : "Light"; });

}  // namespace
}  // namespace lorv::qt
