// The window's tab list is kept between frames: a frame that only an
// overlay asked for (a keystroke in the palette or the settings' search)
// takes the kept one, and a change of anything the rows are made of shows
// in the very next frame.

#include <algorithm>

#include "lorv_app/launch/keymap.hpp"
#include "lorv_app/palette/view.hpp"
#include "lorv_app/palette/window_side.hpp"
#include "lorv_app/tab_strip/tab_area.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/view/root_fixture.hpp"

namespace {

using namespace root_testing;
namespace tv = lorv_app::terminal::view;
namespace pl = lorv_app::palette;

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

// The palette has the keyboard and draws the window from the kept list at
// each keystroke; a tab renamed meanwhile (as the command line does, through
// the window's model) shows its new name in the sidebar in the next frame,
// and the palette opened again offers to switch to it by that name.
TEST_F(TabListTest, ATabRenamedWhileThePaletteIsOpenShowsItsNewName) {
    lorv_app::launch::rebuild_keymap(app);
    pl::install_palette(app);
    ASSERT_EQ(st().active, 1u);
    key("ctrl-shift-p");
    ASSERT_TRUE(pl::palette_of(app, window_id));
    key("r", "r");
    const auto kept = builds();
    key("e", "e");
    EXPECT_EQ(builds(), kept);

    on_state([](w::LorvApp& s, auto& cx) {
        s.tabs[0].name = "renamed-tab";
        cx.notify();
    });
    EXPECT_TRUE(drawn("renamed-tab"));
    // The rows built for the new name are the ones the next keystrokes take.
    const auto rebuilt = builds();
    key("n", "n");
    EXPECT_EQ(builds(), rebuilt);
    EXPECT_TRUE(drawn("renamed-tab"));

    key("escape");
    key("ctrl-shift-p");
    const auto palette = pl::palette_of(app, window_id);
    ASSERT_TRUE(palette);
    std::vector<std::string> labels;
    for (const auto& section : palette->read(app)->model(app).sections)
        for (const auto& c : section.items) labels.push_back(c.label);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Switch to Tab: renamed-tab"), labels.end());
}

// The sidebar's sections are kept with the rows: a tab put into a group of
// its own between two overlay keystrokes shows under its header at once,
// and taken out again, the header goes.
TEST_F(TabListTest, ATabPutIntoAGroupShowsItsHeaderAtOnce) {
    overlay_keystroke();
    on_state([](w::LorvApp& s, auto& cx) { s.set_tab_group(0, lorv_app::tab_strip::GroupKey::custom("Reds"), cx); });
    overlay_keystroke();
    EXPECT_TRUE(drawn("REDS"));
    overlay_keystroke();
    EXPECT_TRUE(drawn("REDS"));
    on_state([](w::LorvApp& s, auto& cx) { s.set_tab_group(0, std::nullopt, cx); });
    overlay_keystroke();
    EXPECT_FALSE(drawn("REDS"));
}

// Each terminal's displayed flag says whether its tab is the one shown, also
// when the frames between the changes are a palette's keystrokes, which do
// not look at the tabs' panes again.
TEST_F(TabListTest, TheShownTabsPanesAreTheDisplayedOnesAfterEachChange) {
    const auto displayed_as_shown = [&] {
        for (std::size_t i = 0; i < st().tabs.size(); ++i)
            for (const auto& view : st().tabs[i].pane.terminals())
                if (view.read(app)->displayed->load() != (i == st().active)) return false;
        return true;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"another tab shown", [&] { on_state([](w::LorvApp& s, auto& cx) { s.activate(0, cx); }); }},
        {"a new tab", [&] { on_state([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, titler(), cx); }); }},
        {"the tabs reordered under the shown place", [&] {
             on_state([](w::LorvApp& s, auto& cx) {
                 std::vector<std::size_t> order(s.tabs.size());
                 for (std::size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;
                 s.reorder_tabs(order, cx);
             });
         }},
        {"the shown tab split", [&] { on_state([](w::LorvApp& s, auto& cx) { s.split_into(lorv_app::pane_tree::Axis::Horizontal, titler(), cx); }); }},
        {"the shown tab closed", [&] { on_state([](w::LorvApp& s, auto& cx) { s.close_tab_inner(s.active, true, cx); }); }},
    };
    for (const auto& c : cases) {
        overlay_keystroke();
        c.change();
        ASSERT_TRUE(all_landed()) << c.what;
        overlay_keystroke();
        EXPECT_TRUE(displayed_as_shown()) << c.what;
        overlay_keystroke();
        EXPECT_TRUE(displayed_as_shown()) << c.what;
    }
}

}  // namespace
