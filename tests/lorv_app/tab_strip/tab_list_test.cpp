// The window's tab list is kept between frames: a frame that only an
// overlay asked for (a keystroke in the palette or the settings' search)
// takes the kept one, and a change of anything the rows are made of shows
// in the very next frame.

#include "lorv_app/tab_strip/tab_area.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/view/root_fixture.hpp"

namespace {

using namespace root_testing;
namespace tv = lorv_app::terminal::view;

// A shell that takes each line typed into it as the pane's title.
lorv_core::wire::protocol::ShellSpec titler() {
    return sh("while read l; do printf '\\033]0;%s\\007' \"$l\"; done");
}

class TabListTest : public RootServerTest {
protected:
    void SetUp() override {
        RootServerTest::SetUp();
        for (int i = 0; i < 2; ++i)
            on_state([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, titler(), cx); });
        ASSERT_TRUE(all_landed());
        frame();
    }
    std::uint64_t builds() { return lorv_app::tab_strip::tab_list_builds(); }
    Entity<tv::TerminalView> pane(std::size_t tab) { return st().tabs.at(tab).pane.terminals().at(0); }
    void type_into(std::size_t tab, const std::string& line) {
        pane(tab).update(app, [&](tv::TerminalView& v, Context<tv::TerminalView>& cx) { v.write_user_to_pty(line + "\n", cx); });
    }
    // A frame drawn for a notify of something outside the tab area, as a
    // keystroke into an overlay's input makes.
    void overlay_keystroke() {
        const auto drawn = window().frames_drawn();
        on_root([](rv::RootView&, Context<rv::RootView>& cx) { cx.notify(); });
        ASSERT_GT(window().frames_drawn(), drawn);
    }
};

TEST_F(TabListTest, AFrameForAnOverlayTakesTheKeptList) {
    const auto before = builds();
    ASSERT_GT(before, 0u);
    for (int i = 0; i < 5; ++i) overlay_keystroke();
    EXPECT_EQ(builds(), before);
}

TEST_F(TabListTest, EachChangeOfWhatTheRowsAreMadeOfShowsAtOnce) {
    // A title, through the pane's own output.
    type_into(0, "first-title");
    ASSERT_TRUE(until([&] { return drawn("first-title").has_value(); }));
    overlay_keystroke();
    EXPECT_TRUE(drawn("first-title"));
    type_into(0, "second-title");
    ASSERT_TRUE(until([&] { return drawn("second-title").has_value(); }));
    EXPECT_FALSE(drawn("first-title"));

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a new tab", [&] { on_state([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, titler(), cx); }); }},
        {"a closed tab", [&] { on_state([](w::LorvApp& s, auto& cx) { s.close_tab_inner(s.tabs.size() - 1, true, cx); }); }},
        {"the active tab", [&] { on_state([](w::LorvApp& s, auto& cx) { s.activate(0, cx); }); }},
        {"the focus", [&] {
             window().focus(st().focus_handle);
             frame();
         }},
        {"an activity mark", [&] { on_state([](w::LorvApp& s, auto& cx) { s.mark_tab_unread(1, cx); }); }},
        {"the theme", [&] {
             app.update_global<lorv_app::config::Config>([](lorv_app::config::Config& c, App&) {
                 c.theme = c.theme == "dark" ? "light" : "dark";
             });
             frame();
         }},
    };
    for (const auto& c : cases) {
        overlay_keystroke();
        const auto before = builds();
        c.change();
        EXPECT_GT(builds(), before) << c.what;
        // And, once what the change set off has settled, the list is kept
        // again.
        overlay_keystroke();
        const auto after = builds();
        overlay_keystroke();
        EXPECT_EQ(builds(), after) << c.what;
    }
    EXPECT_TRUE(drawn("second-title"));
}

}  // namespace
