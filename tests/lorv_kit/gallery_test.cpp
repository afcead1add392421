// The gallery draws every component on the test platform.

#include "kit_fixture.hpp"
#include "lorv_kit/gallery/gallery_view.hpp"

namespace lorv::kit {
namespace {

// Opens the gallery once in light and once in dark and searches the recorded scene for seven
// quoted texts, naming the missing one on failure.
TEST(Gallery, DrawsEverySectionInBothModes) {
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        // Platform and app are made anew per mode, so the dark pass cannot find text left from the
        // light one.
        ui::TestPlatform platform;
        ui::App app(platform);
        init(app, mode);
        ui::WindowId id = gallery::open_gallery(app);
        platform.run_until_parked();
        std::string scene;
        for (const auto& l : ui::record(app.window(id)->last_scene())) scene += l + "\n";
        for (const char* s : {"\"Buttons\"", "\"Toggles and choices\"", "\"Text inputs\"", "\"Indicators\"", "\"Search commands…\"",
                              "\"Right-click here\"", "\"Volume 40 %\""})
            EXPECT_NE(scene.find(s), std::string::npos) << s;
    }
}

}  // namespace
}  // namespace lorv::kit
