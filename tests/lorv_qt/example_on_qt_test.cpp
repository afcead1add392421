// The framework's example view on the Qt platform, painted by the raster
// backend: a screenshot to look at, and a few pixels that must hold.

#include "lorv_qt/platform.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_qt/screenshot.hpp"
#include "lorv_qt/window.hpp"
#include "lorv_ui/example/example_view.hpp"

#include "testing/support.hpp"

#include <gtest/gtest.h>

#include <set>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;

// Plain stand-ins for the example's icons.
testing::MapAssets example_assets() {
    // Wraps a body in a 16 by 16 SVG document, so each icon below gives just its shapes in that
    // coordinate space.
    auto icon = [](const char* body) {
        return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)") +
               body + "</svg>";
    };
    testing::MapAssets assets;
    assets.files["icons/close.svg"] = icon(R"(<path d="M3 3L13 13M13 3L3 13" stroke="black" stroke-width="2"/>)");
    assets.files["icons/plus.svg"] = icon(R"(<path d="M8 2V14M2 8H14" stroke="black" stroke-width="2"/>)");
    assets.files["icons/ellipsis.svg"] =
        icon(R"(<circle cx="3" cy="8" r="1.5"/><circle cx="8" cy="8" r="1.5"/><circle cx="13" cy="8" r="1.5"/>)");
    assets.files["icons/git-branch.svg"] = icon(
        R"(<circle cx="4" cy="3" r="2"/><circle cx="4" cy="13" r="2"/><circle cx="12" cy="5" r="2"/>)"
        R"(<path d="M4 5V11M12 7C12 10 4 9 4 11" stroke="black" stroke-width="1.5" fill="none"/>)");
    return assets;
}

TEST(ExampleOnQt, TheExampleViewPaintsThroughQt) {
    // Declared before the platform and the app because the options carry only a pointer to it:
    // locals are destroyed in reverse, so the assets outlive both users.
    testing::MapAssets assets = example_assets();
    QtPlatformOptions options;
    options.assets = &assets;
    QtPlatform platform(options);
    ui::App app(platform);
    auto opened = ui::example::open_example(app);
    // The cast holds because the app was built on a QtPlatform, whose windows are QtWindow
    // objects.
    auto& window = static_cast<QtWindow&>(app.window(opened.window)->platform_window());
    // The first frame proves that painting works at all; the pump after it gives later frames time
    // to arrive before the snapshot is taken.
    ASSERT_TRUE(testing::wait_until([&] { return window.frames_presented() > 0; }));
    testing::pump_for(300ms);

    QImage frame = window.snapshot();
    testing::keep_screenshot(frame, "example_view");
    // The snapshot is in device pixels: at a scale factor of 2 the 760 by 480 window gives an
    // image of 1520 by 960.
    ASSERT_EQ(frame.size(), QSize(760, 480) * window.scale_factor());
    std::set<QRgb> colours;
    // Every seventh pixel each way is enough to count colours and keeps the set cheap: at scale 1
    // that is 109 columns by 69 rows, or 7521 samples.
    for (int y = 0; y < frame.height(); y += 7)
        for (int x = 0; x < frame.width(); x += 7) colours.insert(frame.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);  // a drawn interface, not a blank or one-colour frame
    // A point well inside the window, the exact centre at scale 1, must be fully opaque, so the
    // view has painted a background there.
    EXPECT_EQ(testing::pixel(frame, 380, 240).alpha(), 255);

    lorv_testing::TempDir dir;
    EXPECT_TRUE(write_window_png(window, dir.path() / "example.png").has_value());
}

}  // namespace
}  // namespace lorv::qt
