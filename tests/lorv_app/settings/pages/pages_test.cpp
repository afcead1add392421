// The general pages in a window on the test platform: what each page
// lists, every switch writing its key, and the inputs that commit on Enter
// (the file-link command and the update proxy).

#include "pages_fixture.hpp"
#include "lorv_app/settings/pages/switches.hpp"
#include "lorv_app/settings/section.hpp"

namespace {

using namespace pages_testing;
namespace pg = lorv_app::settings::pages;
namespace cfg = lorv_core::config;

class PagesWindowTest : public PagesTest {};

TEST_F(PagesWindowTest, EachPageListsItsSectionsAndRowsInOrder) {
    struct Case {
        S page;
        std::vector<std::string> in_order;
    };
    const Case cases[] = {
        {S::Input, {"Prompt", "Give each pane its own shell history", "Selection & clipboard", "Smart selection", "Copy on select", "Trim trailing spaces on copy"}},
        {S::Terminal, {"Shell", "Program", "Arguments", "Start in", "Scrolling", "Scrollback", "Scroll speed", "1.00", "Smooth scrolling", "Mouse", "Focus follows mouse", "Hide mouse while typing", "Report mouse to apps", "Zoom with the wheel", "Bell", "Terminal bell", "Links", "Detect URLs", "Forward remote ports", "Open files with"}},
        {S::WindowAndTabs, {"Window", "Startup window", "Remember window size & position", "Show tray icon", "Tabs", "New tab position", "Tab bar position", "Sidebar grouping", "Open diff preview from sidebar counts", "Notifications", "Notify on command finish", "Notify threshold"}},
        {S::About, {"About", "lorv", "A terminal workbench", "Default terminal", "Set as Default Terminal", "Updates", "Update channel", "Check for updates on launch", "Download updates in the background", "Proxy for updates", "Server", "Restart server…"}},
    };
    // Rows outside the window might not be drawn, and texts() lists only drawn ones, hence the
    // great height.
    tw().simulate_resize({1000, 4000});
    for (const auto& c : cases) {
        open_at(c.page);
        const auto drawn = texts();
        std::size_t at = 0;
        for (const auto& want : c.in_order) {
            // The search begins just after the previous match, so a label drawn too early does not
            // count. If "Shell" is found at place 4, "Program" is sought from place 5 on. A label
            // may be part of a longer text.
            auto it = std::find_if(drawn.begin() + std::ptrdiff_t(at), drawn.end(),
                                   [&](const std::string& t) { return t.find(want) != std::string::npos; });
            // Stops the test here, because the next place cannot be worked out from an end
            // iterator.
            ASSERT_NE(it, drawn.end()) << "page " << int(c.page) << " lacks \"" << want << "\" after place " << at;
            at = std::size_t(it - drawn.begin()) + 1;
        }
    }
    // The Alt key's switch only where Alt and Meta are two keys; on Linux
    // Alt always sends the escape chord, and a switch would change nothing.
    open_at(S::Input);
    const auto drawn = texts();
    const bool alt_row = std::ranges::any_of(drawn, [](const std::string& t) { return t.find("Alt acts as Meta") != std::string::npos; });
    const bool keyboard = std::ranges::any_of(drawn, [](const std::string& t) { return t.find("Keyboard") != std::string::npos; });
    EXPECT_EQ(alt_row, lorv_app::settings::kAltMetaChoosable);
    // The "Keyboard" heading has to come and go with its one row, or an empty section would
    // remain.
    EXPECT_EQ(keyboard, lorv_app::settings::kAltMetaChoosable);
}

TEST_F(PagesWindowTest, EverySwitchWritesItsKeyAndTurnedBackLeavesTheFileAsItWas) {
    open_at(S::Input);
    // Goes through the whole switch table with the Input page open, so flipping must not depend on
    // the switch's own page being shown.
    for (const pg::Switch& sw : pg::switches()) {
        const bool before = sw.value(config());
        // The whole configuration is kept, not just the switch's value, so the comparison at the
        // end also catches a flip that changed another key.
        const auto file_before = saved();
        pg::flip(sw, !before, root.downgrade(), app);
        frame();
        EXPECT_EQ(sw.value(config()), !before) << sw.id;
        // The flip changes the configuration in memory at once, but the file follows only after
        // the save delay; without moving the clock, saved() would still read the old value.
        settle_save();
        EXPECT_EQ(sw.value(saved()), !before) << sw.id;
        pg::flip(sw, before, root.downgrade(), app);
        settle_save();
        EXPECT_TRUE(saved() == file_before) << sw.id;
    }
}

TEST_F(PagesWindowTest, TheSwitchesWorkByKeyboardFromTheSearchField) {
    open_at(S::Input);
    // Tab steps from the search field over the page list's one stop to the
    // page's first switch, Space flips it; two more Tabs reach Copy on select.
    key("tab");
    key("tab");
    key("space", " ");
    EXPECT_TRUE(config().per_pane_history);
    key("tab");
    key("tab");
    // Enter flips a focused switch just as Space does. The two Tabs before it passed over Smart
    // selection.
    key("enter");
    EXPECT_TRUE(config().copy_on_select);
}

TEST_F(PagesWindowTest, CopyOnSelectReachesTheFileAndEveryWindowsObserver) {
    int observed = 0;
    auto sub = app.observe_global<lorv_app::config::Config>([&](App&) { ++observed; });
    open_at(S::Input);
    pg::flip(*pg::find_switch("term-copy-on-select"), true, root.downgrade(), app);
    frame();
    // At least one notification is asked for, since a single change may be announced more than
    // once.
    EXPECT_GE(observed, 1);
    settle_save();
    EXPECT_TRUE(saved().copy_on_select);
}

TEST_F(PagesWindowTest, TurningHidingOffStopsThePointerHidingAtOnce) {
    EXPECT_EQ(app.pointer_hiding(), PointerHiding::WhileTyping);
    // Hides the pointer directly, as typing would, so that the switch is turned off while the
    // pointer is already hidden.
    window().hide_pointer_while_typing();
    EXPECT_EQ(tw().cursor(), CursorStyle::None);
    open_at(S::Terminal);
    pg::flip(*pg::find_switch("term-mouse-hide"), false, root.downgrade(), app);
    frame();
    EXPECT_EQ(app.pointer_hiding(), PointerHiding::Never);
    // The pointer is back without having moved.
    EXPECT_NE(tw().cursor(), CursorStyle::None);
    // With hiding off, a further request to hide is ignored.
    window().hide_pointer_while_typing();
    EXPECT_NE(tw().cursor(), CursorStyle::None);
}

TEST_F(PagesWindowTest, TheCommandRowAppearsWithItsChoiceAndCommitsTrimmedOnlyWhenChanged) {
    open_at(S::Terminal);
    EXPECT_FALSE(shows("Command run when"));
    // Set straight in the configuration, with no change announced; shows() refreshes the window
    // before it reads, so the row is drawn all the same.
    config().link_file_open = cfg::LinkFileOpen::Command;
    EXPECT_TRUE(shows("Command run when Ctrl-clicking a file link. Use {path}, {line}, {column}"));
    EXPECT_TRUE(shows("open in default app"));
    const auto& input = settings()->link_command_input;
    commit_text(input, "  code -g {path}:{line}  ");
    EXPECT_EQ(config().link_file_command, "code -g {path}:{line}");
    settle_save();
    EXPECT_EQ(saved().link_file_command, "code -g {path}:{line}");
    // Enter, then the input losing focus: the second finds nothing new.
    const int after = *writes;
    press_enter_in(input);
    // Gives a pending save the time to run; without this the write count would stay the same
    // whether or not Enter had changed something.
    settle_save();
    EXPECT_EQ(*writes, after);
    // Blanks alone trim to nothing, which is stored as no command rather than an empty one.
    commit_text(input, "   ");
    EXPECT_EQ(config().link_file_command, std::nullopt);
}

TEST_F(PagesWindowTest, TheProxyShowsItsErrorAsTypedAndSavesOnlyAValidOrEmptyText) {
    open_at(S::About);
    const auto& input = settings()->http_proxy_input;
    // The bracket of the address is never closed. The error shows from typing alone, before Enter
    // is pressed.
    set_text(input, "http://[::1");
    EXPECT_TRUE(shows("Not a valid proxy address"));
    press_enter_in(input);
    // Enter on an invalid text leaves the setting as it was, here unset.
    EXPECT_EQ(config().http_proxy, std::nullopt);
    // An address and a port are valid; the text is kept as typed, trimmed.
    commit_text(input, "  127.0.0.1:3128 ");
    EXPECT_FALSE(shows("Not a valid proxy address"));
    EXPECT_EQ(config().http_proxy, "127.0.0.1:3128");
    // Spaces and a tab count as empty: the proxy is removed and no error is shown.
    commit_text(input, " \t ");
    EXPECT_EQ(config().http_proxy, std::nullopt);
    EXPECT_FALSE(shows("Not a valid proxy address"));
}

TEST_F(PagesWindowTest, TheScrollSpeedLabelShowsTheStoredValueWhileTheThumbKeepsItsRange) {
    // Set before the page opens, since the slider takes its number from the configuration then.
    config().mouse_scroll_multiplier = 8;
    open_at(S::Terminal);
    EXPECT_TRUE(shows("8.00×"));
    EXPECT_FLOAT_EQ(settings()->scroll_speed_slider, 8.f);
}

TEST_F(PagesWindowTest, TheLayoutCellsFollowEveryChange) {
    lorv_app::config::change(app, [](cfg::Config& c) {
        c.document_ratio = 0.3f;
        c.sidebar_width = 300;
    });
    frame();
    EXPECT_FLOAT_EQ(*st().document_ratio_cell, 0.3f);
    const auto* area = view().area.read(app);
    ASSERT_TRUE(area);
    // Compares the cells themselves, not their numbers: the dock holds the same cell as the
    // window's state, so a changed ratio reaches it without being copied over.
    EXPECT_EQ(area->dock.ratio, st().document_ratio_cell);
}

TEST_F(PagesWindowTest, ClosingOverUnsavedEditsAsksAndKeepsEditingUnlessDiscarded) {
    open_at(S::Ssh);
    bool unsaved = true;
    // Stands in for a real form's check. It belongs to the open settings, so it can be set only
    // after open_at, and it must be set again once they have been closed and reopened.
    settings()->has_unsaved_edits = [&](App&) { return unsaved; };
    key("escape");
    // The settings stay open while the question waits for its answer.
    ASSERT_TRUE(settings());
    ASSERT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Discard unsaved changes?");
    EXPECT_EQ(platform.prompts()[0].buttons, (std::vector<std::string>{"Keep Editing", "Discard"}));
    platform.answer_prompt(0);
    frame();
    EXPECT_TRUE(settings());
    key("escape");
    platform.answer_prompt(1);
    frame();
    EXPECT_FALSE(settings());
    // Nothing unsaved: closed at once, no question.
    open_at(S::Ssh);
    settings()->has_unsaved_edits = [&](App&) { return false; };
    key("escape");
    EXPECT_FALSE(settings());
    // Answered prompts stay in the list, so 2 means the last Escape added none.
    EXPECT_EQ(platform.prompts().size(), 2u);
}

}  // namespace
