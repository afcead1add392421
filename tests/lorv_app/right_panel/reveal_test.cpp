// A file link of a pane shown in the window's Files tab, over a real server
// and real files: the panel opens on the tab, the folders down to the file
// open, its row is selected and scrolled into view; a path under none of
// the tree's folders goes to the file manager instead, or, on another
// machine, gets a notice. The link's other two actions open the file and
// copy its path.

#include <fmt/format.h>

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/right_panel/file_tree/reveal.hpp"
#include "lorv_app/right_panel/file_tree/row_index.hpp"
#include "lorv_app/right_panel/file_tree/tree_view.hpp"
#include "lorv_app/right_panel/panel_state.hpp"
#include "lorv_app/terminal/text/pane_links.hpp"

#include "files_fixture.hpp"

namespace {

using namespace files_testing;
namespace rp = lorv_app::right_panel;
namespace ft = lorv_app::right_panel::file_tree;
namespace fs = std::filesystem;
namespace act = lorv_app::actions;
using lorv_app::terminal::view::TerminalView;
using lorv_core::config::RightPanelTab;

class RevealTest : public FilesWindowTest {
protected:
    fs::path deep = home / "a" / "b" / "c" / "deep.txt";
    Entity<TerminalView> pane;

    void SetUp() override {
        FilesWindowTest::SetUp();
        // Enough rows above the file that it starts out of view.
        for (int i = 0; i < 60; ++i) write(home / "a" / "b" / "c" / fmt::format("c{:02}.txt", i), "");
        write(deep, "deep\n");
        on_state([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(home.string(), sh("sleep 600"), cx); });
        ASSERT_TRUE(all_landed());
        pane = st().tabs.back().pane.terminals().front();
        window().focus(pane.read(app)->focus_handle);
        frame();
    }
    // The action on a file link kept by a secondary press on it.
    bool on_link(const std::string& path, const lorv::ui::Action& action) {
        pane.update(app, [&](TerminalView& v, auto&) {
            v.links->set_context_link(lorv_app::terminal::text::FileLink{path, std::nullopt, std::nullopt});
        });
        return dispatch(action);
    }
    ft::FileTreeState& tree() { return ft::tree_state_of(view(), app); }
    const ft::TabCode& code() { return tree().tabs.at(st().tabs[st().active].id); }
};

TEST_F(RevealTest, ALinkIsShownInTheFilesTabWithItsFoldersOpenAndItsRowInView) {
    ASSERT_FALSE(view().right_panel_visible);
    ASSERT_TRUE(on_link(deep.string(), act::RevealLinkUnderPointer{}));
    frame();
    EXPECT_TRUE(view().right_panel_visible);
    EXPECT_EQ(view().right_panel_tab, RightPanelTab::Files);
    EXPECT_EQ(config().right_panel_tab, RightPanelTab::Files);
    EXPECT_TRUE(config().right_panel_visible);
    // The reveal waits for the roots and the folders to be read, then ends.
    ASSERT_TRUE(until([&] { return drawn("deep.txt").has_value() && !tree().reveal; }));
    EXPECT_EQ(code().selected, deep.string());
    for (const auto& p : {home / "a", home / "a" / "b", home / "a" / "b" / "c"})
        EXPECT_TRUE(code().expanded.contains(p.string())) << p;
    EXPECT_GT(tree().index->list.scroll_offset(), 0.f) << "scrolled down to the row";
    EXPECT_TRUE(platform.revealed_paths().empty());
}

// Closing the folder the list was scrolled into brings the list back to
// what is left: the root row is in view again.
TEST_F(RevealTest, ClosingTheScrolledIntoFolderBringsTheRootRowBack) {
    ASSERT_TRUE(on_link(deep.string(), act::RevealLinkUnderPointer{}));
    frame();
    ASSERT_TRUE(until([&] { return drawn("deep.txt").has_value() && !tree().reveal; }));
    ASSERT_GT(tree().index->list.scroll_offset(), 0.f);
    on_root([&](rv::RootView& r, auto& cx) { ft::activate(r, (home / "a").string(), true, cx); });
    frame();
    frame();
    EXPECT_FALSE(code().expanded.contains((home / "a").string()));
    EXPECT_EQ(tree().index->list.scroll_offset(), 0.f);
    EXPECT_TRUE(drawn(home.filename().string()).has_value()) << "the root row";
}

TEST_F(RevealTest, APathOutsideTheTreeGoesToTheFileManagerOrGetsANotice) {
    on_root([](rv::RootView& r, auto& cx) { r.set_right_panel_tab(RightPanelTab::Files, cx); });
    ASSERT_TRUE(until([&] { return drawn("a").has_value(); }));
    lorv_testing::TempDir elsewhere;
    const std::string outside = (elsewhere.path() / "x.log").string();
    ASSERT_TRUE(on_link(outside, act::RevealLinkUnderPointer{}));
    ASSERT_EQ(platform.revealed_paths().size(), 1u);
    EXPECT_EQ(platform.revealed_paths()[0], outside);
    EXPECT_FALSE(tree().reveal);
    EXPECT_NE(code().selected, outside);

    // A pane of another machine: never the local file manager.
    pane.update(app, [](TerminalView& v, auto&) { v.host_id = 9; });
    ASSERT_TRUE(on_link("/srv/app/x.log", act::RevealLinkUnderPointer{}));
    EXPECT_EQ(platform.revealed_paths().size(), 1u);
    EXPECT_EQ(notices(), std::vector<std::string>{"/srv/app/x.log \u2014 on another machine, and outside every folder the Files panel has open"});
    EXPECT_FALSE(ft::reveal_from_pane(app, window_id, 9, deep.string())) << "the window shows this computer";
}

// Before the Files tab was first shown its tree has no folders yet; a path
// outside those it will open still goes to the file manager.
TEST_F(RevealTest, APathOutsideTheTreeBeforeTheTabWasShownGoesToTheFileManager) {
    ASSERT_FALSE(view().right_panel_visible);
    lorv_testing::TempDir elsewhere;
    const std::string outside = (elsewhere.path() / "x.log").string();
    ASSERT_TRUE(on_link(outside, act::RevealLinkUnderPointer{}));
    frame();
    ASSERT_EQ(platform.revealed_paths().size(), 1u);
    EXPECT_EQ(platform.revealed_paths()[0], outside);
    EXPECT_FALSE(view().right_panel_visible);
    EXPECT_FALSE(tree().reveal);

    // One under the pane's folder still opens the tab on it.
    ASSERT_TRUE(on_link(deep.string(), act::RevealLinkUnderPointer{}));
    frame();
    EXPECT_EQ(platform.revealed_paths().size(), 1u);
    EXPECT_EQ(view().right_panel_tab, RightPanelTab::Files);
    ASSERT_TRUE(until([&] { return code().selected == deep.string(); }));
}

TEST_F(RevealTest, TheLinksOtherActionsOpenItAndCopyItsPath) {
    ASSERT_TRUE(on_link(deep.string(), act::OpenLinkUnderPointer{}));
    ASSERT_EQ(platform.opened_paths().size(), 1u);
    EXPECT_EQ(platform.opened_paths()[0], deep);
    ASSERT_TRUE(on_link(deep.string(), act::CopyLinkPathUnderPointer{}));
    auto copied = platform.read_clipboard();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text(), deep.string());
    // Without a file link kept, nothing happens.
    pane.update(app, [](TerminalView& v, auto&) { v.links->set_context_link(std::nullopt); });
    dispatch(act::RevealLinkUnderPointer{});
    EXPECT_TRUE(platform.revealed_paths().empty());
    EXPECT_FALSE(view().right_panel_visible);
}

}  // namespace
