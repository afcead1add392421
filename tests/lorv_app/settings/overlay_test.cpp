// The settings overlay in a window on the test platform: opened and closed
// by its action and by Escape, pages chosen in the sidebar and by the
// search, the first hit scrolled to, and the segmented choices' writes.

#include <sys/stat.h>

#include "../window/view/root_fixture.hpp"
#include "lorv_app/actions/actions.hpp"
#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/settings/choices.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/config/config_reload.hpp"
#include "lorv_app/update/hooks.hpp"
#include "lorv_app/update/update_state.hpp"

namespace {

using namespace root_testing;
namespace st = lorv_app::settings;
namespace a = lorv_app::actions;
using S = st::SettingsSection;

class SettingsOverlayTest : public RootWindowTest {
protected:
    std::shared_ptr<int> writes = std::make_shared<int>(0);

    void SetUp() override {
        RootWindowTest::SetUp();
        st::install(app);
        auto& saver = lorv_app::config::ConfigSaver::of(app);
        saver.write = [w = writes](const lorv_core::config::Config& c) {
            ++*w;
            c.save();
        };
    }
    st::SettingsState* settings() { return st::settings_of(app, window_id); }
    std::string search_text() { return settings()->search_input.read(app)->value(); }
    void type(const std::string& text) {
        for (char ch : text) key(ch == ' ' ? "space" : std::string(1, ch).c_str(), std::string(1, ch));
    }
    void open_at(S section) {
        on_root([section](rv::RootView& r, auto& cx) { st::open_settings_section(r, *cx.app().window(r.window_id()), cx, section); });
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
    void click_choice(std::string_view id, std::size_t value) {
        const st::Choice* c = st::find_choice(id);
        ASSERT_TRUE(c);
        st::choose(*c, value, root.downgrade(), window(), app);
        frame();
    }
    lorv_core::config::Config saved() { return lorv_core::config::Config::load_with_outcome().first; }
    void settle_save() {
        platform.advance_clock(lorv_app::config::kSaveDelay);
        frame();
    }
};

TEST_F(SettingsOverlayTest, ItsActionOpensAndClosesItAndEscapeClosesIt) {
    EXPECT_FALSE(settings());
    dispatch(a::OpenSettings{});
    ASSERT_TRUE(settings());
    EXPECT_EQ(settings()->section, S::Appearance);
    EXPECT_TRUE(shows("\"SETTINGS\""));
    // The keyboard is in the search field.
    type("bell");
    EXPECT_EQ(search_text(), "bell");
    dispatch(a::OpenSettings{});
    EXPECT_FALSE(settings());
    EXPECT_FALSE(shows("\"SETTINGS\""));
    // Opened again it starts afresh.
    dispatch(a::OpenSettings{});
    ASSERT_TRUE(settings());
    EXPECT_EQ(search_text(), "");
    key("escape");
    EXPECT_FALSE(settings());
}

TEST_F(SettingsOverlayTest, OpeningAtAPageKeepsWhatIsOpenAndOnlyChangesThePage) {
    dispatch(a::OpenSettings{});
    type("zzz");
    open_at(S::About);
    ASSERT_TRUE(settings());
    EXPECT_EQ(settings()->section, S::About);
    EXPECT_EQ(search_text(), "zzz");
    // Choosing the shown page again asks for no scroll.
    frame();
    on_root([](rv::RootView& r, auto& cx) { st::select_settings_section(r, S::About, cx); });
    EXPECT_FALSE(settings()->hit_scroll_pending);
    EXPECT_TRUE(shows("Nothing matches zzz."));
    open_at(S::Ssh);
    EXPECT_FALSE(shows("Nothing matches"));
}

TEST_F(SettingsOverlayTest, TypingMovesToThePageWithTheMostHitsAndCountsThemInTheSidebar) {
    open_at(S::Terminal);
    type(" WallPaper ");
    EXPECT_EQ(settings()->section, S::Appearance);
    // The sidebar's Appearance item shows its three hits.
    bool counted = false;
    for (const auto& l : scene()) counted = counted || l.find("\"3\"") != std::string::npos;
    EXPECT_TRUE(counted);
    // Clearing the search leaves the page where it is.
    for (int i = 0; i < 11; ++i) key("backspace");
    EXPECT_EQ(search_text(), "");
    EXPECT_EQ(settings()->section, S::Appearance);
}

TEST_F(SettingsOverlayTest, TheFirstMatchingRowTakesTheAnchorAndTheContentScrollsToIt) {
    window().set_rem_size(16);
    tw().simulate_resize({800, 260});
    open_at(S::WindowAndTabs);
    frame();
    type("tab bar");
    frame();
    frame();
    const auto& painted = *settings()->content_anchor.painted;
    ASSERT_TRUE(painted);
    // The row sits at the top of the content after the scroll, unless the
    // content ends before it could.
    const auto& scroll = settings()->content_scroll;
    EXPECT_LT(scroll.offset().y, 0);
    const bool at_top = std::abs(painted->origin.y - scroll.bounds().origin.y - 32) < 1.5f;
    const bool at_end = std::abs(scroll.offset().y + scroll.max_offset().height) < 1.5f;
    EXPECT_TRUE(at_top || at_end) << painted->origin.y << " " << scroll.offset().y;
    // Without a query nothing scrolls: the offset stays where it is.
    for (int i = 0; i < 16; ++i) key("backspace");
    frame();
    EXPECT_EQ(*settings()->content_anchor.painted, std::nullopt);
}

// A page shown after another opens at its top, whatever the other page
// had been scrolled to.
TEST_F(SettingsOverlayTest, AnotherPageOpensAtItsTop) {
    window().set_rem_size(16);
    tw().simulate_resize({800, 260});
    open_at(S::WindowAndTabs);
    frame();
    settings()->content_scroll.set_offset({0, -120});
    frame();
    ASSERT_LT(settings()->content_scroll.offset().y, 0);
    on_root([](rv::RootView& r, auto& cx) { st::select_settings_section(r, S::Terminal, cx); });
    frame();
    EXPECT_EQ(settings()->content_scroll.offset().y, 0);
}

// Keys alone: Tab from the search field to the page list, the arrows down
// it, one Tab out of the list (its one stop) into the page, Space on a
// switch; Tab never leaves the overlay for the window behind it, and Escape
// closes.
TEST_F(SettingsOverlayTest, TheKeyboardWalksThePagesAndChangesAValue) {
    dispatch(a::OpenSettings{});
    key("tab");
    key("down");
    key("down");
    ASSERT_EQ(settings()->section, S::Input);
    key("up");
    EXPECT_EQ(settings()->section, S::Terminal);
    key("down");
    // Out of the list to the page's first switch.
    key("tab");
    EXPECT_FALSE(config().per_pane_history);
    key("space");
    EXPECT_TRUE(config().per_pane_history);
    key("space");
    EXPECT_FALSE(config().per_pane_history);
    // Round the overlay's stops and back: still inside it.
    for (int i = 0; i < 40; ++i) key("tab");
    key("escape");
    EXPECT_FALSE(settings());
}

// With a search that has hits, Tab from the page list goes to the matching
// row's control, past the faded rows before it, and Space changes that one.
TEST_F(SettingsOverlayTest, TabPassesOverTheRowsASearchFades) {
    open_at(S::WindowAndTabs);
    type("tray icon");
    ASSERT_EQ(settings()->section, S::WindowAndTabs);
    const bool remember = config().remember_window_size, tray = config().show_tray_icon;
    key("tab");  // the page list
    key("tab");  // the page's first stop that the search shows
    key("space");
    EXPECT_EQ(config().remember_window_size, remember);
    EXPECT_NE(config().show_tray_icon, tray);
}

// A control that goes away under the pointer (a shortcut's Reset) or under
// the keyboard leaves the keyboard in the overlay: Escape still closes it.
TEST_F(SettingsOverlayTest, EscapeClosesAfterAResetThatTookItsButtonAway) {
    config().keybindings["NewTab"] = lorv_core::config::KeybindingOverride{std::string("alt-t")};
    open_at(S::Keybindings);
    const auto reset = drawn("Reset");
    ASSERT_TRUE(reset);
    click({reset->x + 4, reset->y - 4});
    EXPECT_FALSE(config().keybindings.contains("NewTab"));
    key("escape");
    EXPECT_FALSE(settings());
}

TEST_F(SettingsOverlayTest, EscapeClosesAnOpenThemePanelBeforeTheOverlay) {
    dispatch(a::OpenSettings{});
    settings()->theme_panel_open = true;
    window().refresh();
    frame();
    key("escape");
    ASSERT_TRUE(settings());
    EXPECT_FALSE(settings()->theme_panel_open);
    key("escape");
    EXPECT_FALSE(settings());
}

TEST(SettingsFrame, ColumnsShrinkAndThePanelFloatsInNarrowWindows) {
    auto g = st::frame_geometry(1000, S::Terminal, false, 1);
    EXPECT_EQ(g.sidebar, 220);
    EXPECT_EQ(g.content_width, 640);
    g = st::frame_geometry(700, S::Ssh, false, 1);
    EXPECT_EQ(g.sidebar, 176);
    EXPECT_FLOAT_EQ(g.host_list, 180);
    EXPECT_EQ(g.content_width, 280);
    EXPECT_TRUE(st::frame_geometry(715, S::Appearance, true, 1).panel_floats);
    g = st::frame_geometry(716, S::Appearance, true, 1);
    EXPECT_TRUE(g.panel_docks);
    EXPECT_FALSE(g.panel_floats);
    // The panel counts only on the Appearance page.
    EXPECT_FALSE(st::frame_geometry(716, S::Terminal, true, 1).panel_docks);
}

// --- the segmented choices' writes -----------------------------------------

TEST_F(SettingsOverlayTest, APlainChoiceStoresAndSavesEvenTheSameValue) {
    click_choice("term-bell", 2);
    settle_save();
    EXPECT_EQ(config().bell, lorv_core::config::BellMode::Audible);
    EXPECT_EQ(saved().bell, lorv_core::config::BellMode::Audible);
    EXPECT_EQ(*writes, 1);
    click_choice("term-bell", 2);
    settle_save();
    EXPECT_EQ(*writes, 2);
    // An option value the choice does not know writes its fallback.
    click_choice("term-bell", 9);
    settle_save();
    EXPECT_EQ(saved().bell, lorv_core::config::BellMode::Visual);
}

TEST_F(SettingsOverlayTest, TheStartDirectoryWritesOnlyAChange) {
    click_choice("wd-strategy", 1);
    settle_save();
    EXPECT_EQ(saved().working_directory.strategy, lorv_core::config::WdStrategy::Home);
    EXPECT_EQ(*writes, 1);
    click_choice("wd-strategy", 1);
    settle_save();
    EXPECT_EQ(*writes, 1);
}

TEST_F(SettingsOverlayTest, AThresholdOutsideThePresetsShowsAsCustomAndCannotBeChosen) {
    config().notify_threshold_secs = 45;
    const st::Choice* c = st::find_choice("wt-notify-threshold");
    auto options = c->options(config());
    ASSERT_EQ(options.size(), 5u);
    EXPECT_EQ(options.back().label, "Custom (45s)");
    EXPECT_FALSE(options.back().value);
    EXPECT_FALSE(c->selected(config()));
    click_choice("wt-notify-threshold", 3);
    EXPECT_EQ(config().notify_threshold_secs, 60u);
    config().scrollback_limit = 25000;
    EXPECT_EQ(st::find_choice("term-scrollback")->options(config()).back().label, "Custom (25,000)");
}

TEST_F(SettingsOverlayTest, ANewUpdateChannelForgetsTheLastOnesUpdatesAndTheSameDoesNothing) {
    lorv_app::update::install_hooks(app);
    lorv_app::update::UpdateState state;
    state.last_prompted = "9.9.9";
    state.remind_after = 123;
    state.save();
    click_choice("wt-update-channel", 0);
    settle_save();
    EXPECT_EQ(*writes, 0);
    EXPECT_EQ(lorv_app::update::UpdateState::load().last_prompted, "9.9.9");
    click_choice("wt-update-channel", 1);
    settle_save();
    EXPECT_EQ(saved().update_channel, lorv_core::config::UpdateChannel::Nightly);
    EXPECT_EQ(*writes, 1);
    const auto after = lorv_app::update::UpdateState::load();
    EXPECT_FALSE(after.last_prompted);
    EXPECT_FALSE(after.remind_after);
}

// --- saving ----------------------------------------------------------------

TEST_F(SettingsOverlayTest, FiftyStepsOfADragWriteTheFileOnceAfterTheLastStep) {
    for (int i = 0; i < 50; ++i) {
        lorv_app::config::change(app, [i](lorv_core::config::Config& c) { c.mouse_scroll_multiplier = 0.5f + 0.05f * float(i); });
        platform.advance_clock(std::chrono::milliseconds(20));
        frame();
        // Applied at once, in memory.
        EXPECT_FLOAT_EQ(config().mouse_scroll_multiplier, 0.5f + 0.05f * float(i));
    }
    EXPECT_EQ(*writes, 0);
    settle_save();
    EXPECT_EQ(*writes, 1);
    EXPECT_FLOAT_EQ(saved().mouse_scroll_multiplier, 0.5f + 0.05f * 49);
}

TEST_F(SettingsOverlayTest, TheFileIsReplacedWholeAndKeptPrivate) {
    click_choice("term-bell", 0);
    settle_save();
    const auto path = *lorv_core::config::config_dir() / "config.json";
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    EXPECT_EQ(before.st_mode & 0777, 0600u);
    click_choice("term-bell", 3);
    settle_save();
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A new file took the old one's name: a reader never sees half of it.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    EXPECT_EQ(saved().bell, lorv_core::config::BellMode::Both);
}

TEST_F(SettingsOverlayTest, AfterAFailedLoadChangesApplyUnsavedAndTheUserIsToldOnce) {
    int told = 0;
    lorv_app::config::ConfigSaver::of(app).refused = [&told](App&) { ++told; };
    config().load_failed = true;
    click_choice("term-bell", 0);
    settle_save();
    click_choice("term-bell", 2);
    settle_save();
    EXPECT_EQ(config().bell, lorv_core::config::BellMode::Audible);
    EXPECT_EQ(*writes, 0);
    EXPECT_EQ(told, 1);
}

TEST_F(SettingsOverlayTest, AFileReadAgainDropsTheWriteThatWaits) {
    click_choice("term-bell", 0);
    lorv_app::config::ConfigSaver::of(app).drop_pending();
    settle_save();
    EXPECT_EQ(*writes, 0);
}

}  // namespace

namespace {

using namespace root_testing;
namespace st = lorv_app::settings;

class SettingsReloadTest : public RootWindowTest {};

// A change waiting to be written when the user saves config.json by hand:
// the file the user wrote stays as written.
TEST_F(SettingsReloadTest, AFileEditedByHandIsNotWrittenOverByAChangeThatWaited) {
    st::install(app);
    lorv_app::config::change(app, [](lorv_core::config::Config& c) { c.bell = lorv_core::config::BellMode::Both; });
    const auto path = *lorv_core::config::config_dir() / "config.json";
    lorv_testing::write_file(path, "{\n  \"bell\": \"none\"\n}\n");
    lorv_app::config::reload_config(app);
    platform.advance_clock(std::chrono::seconds(1));
    frame();
    EXPECT_EQ(lorv_testing::read_file(path), "{\n  \"bell\": \"none\"\n}\n");
    EXPECT_EQ(config().bell, lorv_core::config::BellMode::None);
}

// The watch reports this window's own write late, after the user changed the
// value again (a stepper clicked twice on a busy machine): the write read
// back undoes nothing, and the newer value is written after it.
TEST_F(SettingsReloadTest, OurOwnWriteReadBackLateKeepsTheChangeMadeSince) {
    st::install(app);
    const auto path = *lorv_core::config::config_dir() / "config.json";
    lorv_app::config::change(app, [](lorv_core::config::Config& c) { c.line_height = 1.45f; });
    platform.advance_clock(std::chrono::seconds(1));
    frame();
    ASSERT_NE(lorv_testing::read_file(path).find("1.45"), std::string::npos);
    lorv_app::config::change(app, [](lorv_core::config::Config& c) { c.line_height = 1.5f; });
    lorv_app::config::reload_config(app);
    EXPECT_FLOAT_EQ(config().line_height, 1.5f);
    platform.advance_clock(std::chrono::seconds(1));
    frame();
    EXPECT_NE(lorv_testing::read_file(path).find("\"line_height\": 1.5"), std::string::npos)
        << lorv_testing::read_file(path);
    // A later edit by hand is still read.
    lorv_testing::write_file(path, "{\n  \"line_height\": 1.2\n}\n");
    lorv_app::config::reload_config(app);
    EXPECT_FLOAT_EQ(config().line_height, 1.2f);
}

}  // namespace
