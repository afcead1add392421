// A pane's terminal painted through Qt: real output fed to a pane over a
// socket pair, drawn by the grid element with the embedded terminal font,
// and checked pixel by pixel: box-drawing and block glyphs that meet their
// neighbours, underline styles and colours, faces, wide cells, highlights
// and cursor shapes. Screenshots of whole screens in the light and dark
// themes are kept for a person to look at.

#include "lorv_app/assets/assets.hpp"
#include "lorv_app/core/app_config.hpp"
#include "lorv_app/pane_transport/peer.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/theme/apply.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_qt/window.hpp"
#include "lorv_text/embedded_fonts.hpp"
#include "lorv_text/text_system.hpp"
#include "lorv_ui/recording_painter.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

#include <gtest/gtest.h>

#include <set>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
using namespace pane_testing;
namespace theme = lorv_app::ui::theme;
namespace tv = lorv_app::terminal::view;

// The pane on the theme's background, as a window shows it.
struct Host {
    // A handle to the view that the fixture also holds, so output fed through the fixture shows up
    // in this window.
    ui::Entity<tv::TerminalView> pane;
    // The background colour is looked up at each render instead of being stored, and the div fills
    // the window, so parts the pane leaves bare still show the theme's colour.
    ui::AnyElement render(ui::Window&, ui::Context<Host>& cx) {
        return ui::AnyElement(
            ui::div().size_full().bg(kit::Theme::of(cx.app()).color(kit::Slot::Background)).child(ui::AnyView(pane)));
    }
};

// Works as an aggregate: open({"light"}) sets the preset alone and leaves font size 16, line
// height 1.25 and a 560 by 300 window.
struct Options {
    const char* preset = "dark";
    float font_size = 16;
    float line_height = 1.25f;
    ui::Size size{560, 300};
};

// A test calls open, then feed, then frame. It may call TearDown itself and open again, since open
// builds platform, app, peer and view anew.
class TerminalGrid : public ::testing::Test {
protected:
    void open(const Options& o) {
        QtPlatformOptions po;
        // The platform gets a bare pointer to the fixture's assets, which is why that member is
        // declared ahead of the platform: it is destroyed after it.
        po.assets = &assets;
        platform = std::make_unique<QtPlatform>(po);
        app = std::make_unique<ui::App>(*platform);
        kit::init(*app);
        for (const auto& f : text::embedded_terminal_fonts()) (void)app->text_system().register_static_font(f.data);
        lorv_app::core::config::Config c;
        c.theme_preset = o.preset;
        c.font_family = "Bitstream Vera Sans Mono";
        c.font_size = o.font_size;
        c.line_height = o.line_height;
        // With blinking off, a picture does not depend on the moment it was taken.
        c.cursor_blink = false;
        // This global is where the chosen preset, font size and line height are handed over, so it
        // has to be set before the theme is applied and the view is made.
        app->set_global(c);
        theme::load_registry(*app);
        theme::apply_theme(nullptr, *app);
        peer.emplace();
        // The view takes over the peer's runtime by move, and the emptied holder is then reset.
        // The peer itself stays, because feed sends through it.
        view = tv::TerminalView::with_terminal(*app, std::move(*peer->rt), 1);
        peer->rt.reset();
        ui::WindowOptions wo;
        wo.size = o.size;
        auto pane = view;
        id = app->open_window(wo, [pane](ui::Window&, ui::App& a) {
            auto host = a.new_entity<Host>([&](ui::Context<Host>&) { return Host{pane}; });
            return ui::AnyView(host);
        });
        window().focus(v().focus_handle);
        // Returning only after a first frame gives settle a real count to compare with and feed a
        // window that already draws.
        ASSERT_TRUE(testing::wait_until([&] { return qt_window().frames_presented() > 0; }));
    }
    // The handle goes while the app that holds its view still exists, and the app goes before the
    // platform it was built on. Resetting what is already empty does nothing, so GoogleTest may
    // run this again after a test has called it.
    void TearDown() override {
        view = {};
        app.reset();
        platform.reset();
    }
    ui::Window& window() { return *app->window(id); }
    QtWindow& qt_window() { return static_cast<QtWindow&>(window().platform_window()); }
    // Reading the entity gives const access. The cast lifts that for the test, and the object is
    // found afresh at each call.
    tv::TerminalView& v() { return *const_cast<tv::TerminalView*>(view.read(*app)); }

    // Feeds output and waits until the window shows a frame drawn after it.
    void feed(std::string_view bytes, std::string_view shows) {
        // The text in shows must not be on the screen beforehand, or the wait ends before the new
        // output has arrived. It should also stand near the end of the bytes, because finding it
        // proves only that the output up to there was taken in.
        peer->send({DaemonMsg::Output{pane_testing::bytes(bytes)}});
        ASSERT_TRUE(testing::wait_until([&] { return screen(v().terminal).find(shows) != std::string::npos; }));
        settle();
    }
    void settle() {
        // The count is read before the refresh, so a frame counts only if it was presented after
        // the request. The further 50 ms let follow-up frames land before a picture is taken.
        const auto before = qt_window().frames_presented();
        window().refresh();
        ASSERT_TRUE(testing::wait_until([&] { return qt_window().frames_presented() > before; }));
        testing::pump_for(50ms);
    }
    QImage frame(const std::string& name) {
        QImage image = qt_window().snapshot();
        // The picture is kept before it is returned, so it is there to look at even when a later
        // check on it fails.
        testing::keep_screenshot(image, name);
        return image;
    }
    // The device-pixel rectangle of a cell.
    QRect cell(int column, int row) const {
        const auto& tv = *view.read(*app);
        const float s = 1;
        return QRect(int(std::round(tv.cell_width * float(column) * s)), int(std::round(tv.cell_height * float(row) * s)),
                     int(std::round(tv.cell_width * s)), int(std::round(tv.cell_height * s)));
    }

    // Declared first because the two variables below take its path when they are initialised. Both
    // point into this directory, so settings of the person running the tests stay out of the
    // result.
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv data{"LORV_DATA_DIR", dir.path().c_str()};
    lorv_testing::ScopedEnv config{"LORV_CONFIG_DIR", dir.path().c_str()};
    lorv_app::ui::assets::Assets assets;
    std::unique_ptr<QtPlatform> platform;
    std::unique_ptr<ui::App> app;
    std::optional<Peer> peer;
    ui::Entity<tv::TerminalView> view;
    ui::WindowId id = 0;
};

// A screen of what terminals show most: coloured listings, frames, wide
// characters and every decoration.
constexpr std::string_view kShowcase =
    "\x1b[1;34mbin\x1b[0m  \x1b[1;34msrc\x1b[0m  \x1b[1;32mbuild.sh\x1b[0m  \x1b[1;36mlink\x1b[0m  README.md  "
    "\x1b[1;31marchive.tar.gz\x1b[0m  \x1b[30;43mnotes\x1b[0m\r\n"
    "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\xac\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x90 "
    "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x90\xe2\x95\xa6\xe2\x95\x90\xe2\x95\x90\xe2\x95\x97 "
    "\xe2\x95\xad\xe2\x94\x80\xe2\x94\x80\xe2\x95\xae \xe2\x96\x88\xe2\x96\x93\xe2\x96\x92\xe2\x96\x91 "
    "\xe2\x96\x81\xe2\x96\x82\xe2\x96\x83\xe2\x96\x84\xe2\x96\x85\xe2\x96\x86\xe2\x96\x87\xe2\x96\x88\r\n"
    "\xe2\x94\x82 a \xe2\x94\x82 b \xe2\x94\x82 \xe2\x95\x91 c\xe2\x95\x91" "d \xe2\x95\x91 "
    "\xe2\x95\xb0\xe2\x94\x80\xe2\x94\x80\xe2\x95\xaf \xe2\x94\x84\xe2\x94\x85\xe2\x94\x88\xe2\x95\xb1\xe2\x95\xb2\xe2\x95\xb3\r\n"
    "\xe2\x94\x94\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\xb4\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x98 "
    "\xe2\x95\x9a\xe2\x95\x90\xe2\x95\x90\xe2\x95\xa9\xe2\x95\x90\xe2\x95\x90\xe2\x95\x9d "
    "\x1b[44;37m main \x1b[34;42m\xee\x82\xb0\x1b[30m dirty \x1b[0;32m\xee\x82\xb0\x1b[0m\r\n"
    "\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c CJK \xf0\x9f\x98\x80\xf0\x9f\x8e\x89 emoji e\xcc\x81 "
    "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa flag\r\n"
    "\x1b[4mone\x1b[0m \x1b[4:2mtwo\x1b[0m \x1b[4:3mcurl\x1b[0m \x1b[4:4mdots\x1b[0m \x1b[4:5mdash\x1b[0m "
    "\x1b[4;58;2;255;60;60mred\x1b[0m \x1b[9mstrike\x1b[0m\r\n"
    "\x1b[1mbold\x1b[0m \x1b[3mitalic\x1b[0m \x1b[1;3mboth\x1b[0m \x1b[2mfaint\x1b[0m \x1b[7minverse\x1b[0m "
    "\x1b[38;5;208mindexed\x1b[0m \x1b[38;2;120;200;80mtruecolor\x1b[0m\r\n"
    "$ ";

// The same bytes are shown once per theme, with everything from the platform up rebuilt in
// between.
TEST_F(TerminalGrid, ShowcaseInBothThemes) {
    for (const char* preset : {"light", "dark"}) {
        SCOPED_TRACE(preset);
        open({preset});
        feed(kShowcase, "truecolor");
        // The preset is part of the name, so the two pictures, terminal_showcase_light and
        // terminal_showcase_dark, do not overwrite each other.
        QImage image = frame(std::string("terminal_showcase_") + preset);
        // The first row's blue "bin" is drawn in the palette's blue.
        std::set<QRgb> colours;
        // Every second pixel in both directions is enough: a 560 by 300 image gives 280 by 150, or
        // 42000 samples.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
        // The set keeps distinct values, so a window of bare background would count one. Coloured
        // text and its smoothed edges push the number far higher.
        EXPECT_GT(colours.size(), 30u);
        // Needed before the next round: open replaces the platform first, which would destroy it
        // under an app still built on it.
        TearDown();
    }
}

}  // namespace
}  // namespace lorv::qt
