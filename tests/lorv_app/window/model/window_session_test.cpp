// A window built from a saved session against the real server: its panes
// come back attached to the shells still running, a session whose panes
// died gets fresh shells in the same places, and a window without a
// session starts one first terminal.

#include "window_fixture.hpp"

namespace {

using namespace window_testing;
using lorv_app::pane_tree::Axis;

class WindowSessionTest : public WindowServerTest {
protected:
    Entity<w::LorvApp> open_from(std::optional<w::Session> session, std::optional<std::string> cwd = std::nullopt) {
        return open_window_from(app, platform, state().workspace_id, std::move(session), std::move(cwd));
    }
    static const w::LorvApp& of(App& a, const Entity<w::LorvApp>& e) { return *e.read(a); }
    bool landed(const Entity<w::LorvApp>& e) {
        return until([&] { return every_leaf_landed(of(app, e)); });
    }
    std::vector<std::uint64_t> ids_of(const Entity<w::LorvApp>& e, std::size_t tab) { return pane_ids_in(of(app, e), tab, app); }
    tv::TerminalView& view_of(const Entity<w::LorvApp>& e, std::size_t tab, std::size_t leaf) {
        return *const_cast<tv::TerminalView*>(of(app, e).tabs.at(tab).pane.terminals().at(leaf).read(app));
    }
    // Closes a window without ending its shells, as closing one does.
    void drop_window(Entity<w::LorvApp>& e) {
        e.update(app, [](w::LorvApp& s, auto&) { s.tabs.clear(); });
        platform.run_until_parked();
    }
};

TEST_F(WindowSessionTest, ASavedSessionReattachesLivePanesAndStartsFreshOnesWhereTheyDied) {
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("echo first-tab; sleep 120"), cx); });
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("echo second-tab; sleep 120"), cx); });
    act([](w::LorvApp& s, auto& cx) { s.split_into(Axis::Vertical, sh("echo beside; sleep 120"), cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_TRUE(shows(view(1, 1).terminal, "beside"));
    const w::Session saved = state().session_now(app);
    const auto first = pane_ids(0), second = pane_ids(1);
    act([](w::LorvApp& s, auto&) { s.tabs.clear(); });

    // Every pane is alive: the new window attaches to each, in its place.
    auto again = open_from(saved);
    ASSERT_TRUE(landed(again));
    ASSERT_EQ(of(app, again).tabs.size(), 2u);
    EXPECT_EQ(of(app, again).active, 1u);
    EXPECT_EQ(ids_of(again, 0), first);
    EXPECT_EQ(ids_of(again, 1), second);
    EXPECT_EQ(of(app, again).tabs[1].id, *saved.tabs[1].id);
    EXPECT_TRUE(shows(view_of(again, 1, 1).terminal, "beside"));
    EXPECT_FALSE(of(app, again).notice);
    drop_window(again);

    // The shells die on the server: the same session gives fresh ones in
    // the same tree, each showing what its old pane last held.
    for (auto id : first) pt::RemoteTerminal::kill_pane_on(pt::PaneRoute::local(), id);
    for (auto id : second) pt::RemoteTerminal::kill_pane_on(pt::PaneRoute::local(), id);
    ASSERT_TRUE(eventually([&] {
        for (auto id : first)
            if (alive_on_server(id)) return false;
        for (auto id : second)
            if (alive_on_server(id)) return false;
        return true;
    }));
    auto fresh = open_from(saved);
    ASSERT_TRUE(landed(fresh));
    ASSERT_EQ(of(app, fresh).tabs.size(), 2u);
    const auto renewed = ids_of(fresh, 1);
    ASSERT_EQ(renewed.size(), 2u);
    for (std::size_t i = 0; i < renewed.size(); ++i) {
        EXPECT_NE(renewed[i], second[i]);
        EXPECT_TRUE(alive_on_server(renewed[i]));
    }
    EXPECT_TRUE(shows(view_of(fresh, 1, 1).terminal, "beside"));
    EXPECT_EQ(of(app, fresh).tabs[0].id, *saved.tabs[0].id);
}

TEST_F(WindowSessionTest, WithoutASessionOneFirstTerminalStartsAndAnEmptySessionWaits) {
    auto first = open_from(std::nullopt, server.path().string());
    ASSERT_TRUE(landed(first));
    ASSERT_EQ(of(app, first).tabs.size(), 1u);
    EXPECT_EQ(ids_of(first, 0).size(), 1u);
    EXPECT_TRUE(alive_on_server(ids_of(first, 0)[0]));

    auto waiting = open_from(w::Session{});
    EXPECT_TRUE(of(app, waiting).tabs.empty());
    EXPECT_FALSE(of(app, waiting).notice);
}

}  // namespace
