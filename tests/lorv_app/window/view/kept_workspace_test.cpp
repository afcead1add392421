// The window under the settings is kept from the last frame while only the
// overlay changes: a keystroke in the settings' search builds no tab area
// and shows exactly what a whole frame would, and a change under the
// overlay (a tab's title from its shell) still reaches the screen.

#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/settings/state.hpp"
#include "lorv_app/tab_strip/tab_area.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/view/root_fixture.hpp"
#include "lorv_kit/text_input.hpp"

namespace {

using namespace root_testing;
namespace st = lorv_app::settings;
namespace tv = lorv_app::terminal::view;

class KeptWorkspaceTest : public RootServerTest {
protected:
    void SetUp() override {
        RootServerTest::SetUp();
        st::install(app);
        // A shell that takes each line typed into it as the pane's title.
        on_state([](w::LorvApp& s, auto& cx) {
            s.new_tab_with_cwd(std::nullopt, sh("while read l; do printf '\\033]0;%s\\007' \"$l\"; done"), cx);
        });
        ASSERT_TRUE(all_landed());
        frame();
        on_root([](rv::RootView& r, auto& cx) { st::open_settings(r, *cx.app().window(r.window_id()), cx); });
        frame();
    }
    std::uint64_t tab_area_builds() { return lorv_app::tab_strip::tab_list_builds(); }
    void type(const std::string& query) {
        st::settings_of(app, window_id)->search_input.update(app, [&](lorv::kit::TextInput& t, Context<lorv::kit::TextInput>& cx) {
            t.set_value(query, cx);
        });
        frame();
    }
    // The scene on screen now, without drawing a frame for it.
    std::string shown() {
        std::string out;
        for (const auto& l : record(window().last_scene())) out += l + "\n";
        return out;
    }
    std::string whole_frame() {
        window().refresh();
        frame();
        return shown();
    }
};

TEST_F(KeptWorkspaceTest, SearchKeystrokesKeepTheWindowUnderTheSettings) {
    type("z");
    const auto builds = tab_area_builds();
    const auto kept = window().parts_kept();
    for (const char* q : {"zq", "zqx", "zqxw"}) type(q);
    EXPECT_EQ(tab_area_builds(), builds);
    EXPECT_GE(window().parts_kept(), kept + 3);
    const std::string now = shown();
    EXPECT_NE(now.find("zqxw"), std::string::npos) << now;
    EXPECT_EQ(now, whole_frame());
    // Cleared: the page's rows plain again, the note gone, as a whole frame draws it.
    type("");
    EXPECT_EQ(shown().find("zqxw"), std::string::npos);
    EXPECT_EQ(shown(), whole_frame());
}

TEST_F(KeptWorkspaceTest, ATitleChangedUnderTheSettingsReachesTheScreen) {
    type("z");
    st().tabs.at(0).pane.terminals().at(0).update(app, [](tv::TerminalView& v, Context<tv::TerminalView>& cx) {
        v.write_user_to_pty("title-under-settings\n", cx);
    });
    ASSERT_TRUE(until([&] { return shown().find("\"title-under-settings\"") != std::string::npos; }));
    // Kept again from the next keystroke on, with the new title in it.
    type("zq");
    const auto builds = tab_area_builds();
    type("zqx");
    EXPECT_EQ(tab_area_builds(), builds);
    EXPECT_NE(shown().find("\"title-under-settings\""), std::string::npos);
    EXPECT_EQ(shown(), whole_frame());
}

TEST_F(KeptWorkspaceTest, ClosingTheSettingsShowsTheWindowAsAWholeFrameDraws) {
    type("zq");
    on_root([](rv::RootView& r, auto& cx) { st::close_settings_checked(r, *cx.app().window(r.window_id()), cx); });
    frame();
    EXPECT_FALSE(st::settings_of(app, window_id));
    EXPECT_EQ(shown().find("zq"), std::string::npos);
    EXPECT_EQ(shown(), whole_frame());
}

}  // namespace
