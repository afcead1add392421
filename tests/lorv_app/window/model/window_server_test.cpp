// A window's tabs and panes against the real server: panes start on the
// background pool behind placeholders, splits and closes change the tree
// and the server's panes, broadcast input reaches every included pane once,
// and a saved session comes back attached to the panes still alive.

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_app/window/model/live_cwd.hpp"
#include "window_fixture.hpp"

namespace {

using namespace window_testing;
using lorv_app::pane_tree::Axis;

TEST_F(WindowServerTest, TabsAndSplitsStartPanesThatClosingKills) {
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("echo one; sleep 60"), cx); });
    // A placeholder stands in at once; it has the focus, so its terminal takes it.
    ASSERT_EQ(state().tabs.size(), 1u);
    ASSERT_TRUE(all_landed());
    EXPECT_TRUE(view(0, 0).focus_handle.is_focused(window()));
    // Each split divides the focused leaf and moves the focus to the new one. Both are requested
    // before all_landed is awaited, so the second may divide a leaf that is still a placeholder,
    // and the third pane ends up as leaf 2.
    act([](w::LorvApp& s, auto& cx) { s.split_into(Axis::Horizontal, sh("echo two; sleep 60"), cx); });
    act([](w::LorvApp& s, auto& cx) { s.split_into(Axis::Vertical, sh("echo three; sleep 60"), cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_EQ(pane_ids(0).size(), 3u);
    EXPECT_TRUE(view(0, 2).focus_handle.is_focused(window()));
    EXPECT_TRUE(shows(view(0, 2).terminal, "three")) << screen(view(0, 2).terminal);
    // Kept for the rest of the test: the ids tell which panes must die at each close and show that
    // reopening doesn't bring an old one back.
    const auto ids = pane_ids(0);
    for (auto id : ids) EXPECT_TRUE(alive_on_server(id)) << id;

    // Closing the focused pane kills it and leaves the others.
    act([](w::LorvApp& s, auto& cx) { s.close_pane_inner(false, cx); });
    EXPECT_EQ(pane_ids(0), (std::vector<std::uint64_t>{ids[0], ids[1]}));
    // The tree changes at once, but the server ends the shell in its own time, so its side is
    // polled.
    EXPECT_TRUE(eventually([&] { return !alive_on_server(ids[2]); }));
    // Closing one pane of a tab leaves no record to reopen; only closing a whole tab does.
    EXPECT_TRUE(state().closed_tabs.empty());

    // A second tab; closing the first keeps a record and kills its panes.
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 60"), cx); });
    ASSERT_TRUE(all_landed());
    EXPECT_EQ(state().active, 1u);
    // The tab at index 0 goes while index 1 is active, so the active index must drop to 0 to stay
    // on the same tab.
    act([](w::LorvApp& s, auto& cx) { s.close_tab_inner(0, false, cx); });
    ASSERT_EQ(state().tabs.size(), 1u);
    EXPECT_EQ(state().active, 0u);
    ASSERT_EQ(state().closed_tabs.size(), 1u);
    EXPECT_TRUE(eventually([&] { return !alive_on_server(ids[0]) && !alive_on_server(ids[1]); }));

    // Reopening it starts fresh shells in a tab with a new id, back in the
    // place it was closed from.
    act([](w::LorvApp& s, auto& cx) { s.reopen_closed_tab(cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_EQ(state().tabs.size(), 2u);
    EXPECT_EQ(state().active, 0u);
    EXPECT_EQ(pane_ids(0).size(), 2u);
    EXPECT_NE(pane_ids(0)[0], ids[0]);
}

// Each closed tab remembers the index it had when it was closed. Undoing the closes in reverse
// order makes those indices valid again, which is why the newest record has to come back first.
TEST_F(WindowServerTest, ReopenedTabsGoBackToTheirPlacesNewestFirst) {
    for (const char* name : {"a", "b", "c", "d"}) {
        act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 60"), cx); });
        state().tabs.back().name = name;
    }
    ASSERT_TRUE(all_landed());
    const auto names = [&] {
        std::string out;
        // A tab that lost its name shows up as "?", so it fails the comparison instead of
        // vanishing from the string.
        for (const auto& t : state().tabs) out += t.name.value_or("?");
        return out;
    };
    ASSERT_EQ(names(), "abcd");
    // The second index counts in the row left by the first close: removing 1 from "abcd" gives
    // "acd", where 2 is d, leaving "ac".
    act([](w::LorvApp& s, auto& cx) { s.close_tab_inner(1, false, cx); });
    act([](w::LorvApp& s, auto& cx) { s.close_tab_inner(2, false, cx); });
    ASSERT_EQ(names(), "ac");
    struct Step {
        const char* order;
        std::size_t active;
    };
    // The last closed tab, d, returns to index 2 and gives "acd"; then b returns to index 1 and
    // gives "abcd". Each reopened tab also becomes the active one.
    for (const Step& step : {Step{"acd", 2}, Step{"abcd", 1}}) {
        act([](w::LorvApp& s, auto& cx) { s.reopen_closed_tab(cx); });
        EXPECT_EQ(names(), step.order);
        EXPECT_EQ(state().active, step.active) << step.order;
    }
}

TEST_F(WindowServerTest, ANewTabNextToARunningCommandStartsWhereItsProcessIs) {
    const auto started = server.dir().path();
    const auto moved = started / "deeper";
    std::filesystem::create_directories(moved);
    // The command changes folder after the pane last heard of one.
    act([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(started.string(), sh("cd deeper && sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    // The view still knows only the folder it was started in, so a new tab relying on cwd() would
    // open in the wrong place. LiveCwd has to find the folder the command moved to.
    EXPECT_EQ(view(0, 0).cwd(), std::optional(started));
    const auto beside = [&] { return w::LiveCwd::of(view(0, 0)).resolve(); };
    // The cd runs whenever the shell gets to it, so the answer is polled until it changes; opening
    // the tab sooner could catch the starting folder.
    ASSERT_TRUE(until([&] { return beside() == std::optional(moved.string()); }))
        << "the new tab would start in " << beside().value_or("(none)");
    // No folder is given, so the new tab has to take it from the pane that is active now.
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_shell(std::nullopt, cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_EQ(state().tabs.size(), 2u);
    EXPECT_EQ(view(1, 0).cwd(), std::optional(moved));
}

TEST_F(WindowServerTest, BroadcastReachesEveryIncludedPaneOnce) {
    // Terminal echo is turned off so that typed text doesn't appear by itself; each line a shell
    // receives then shows as a single "got:" line that can be counted.
    const auto counter = sh("stty -echo 2>/dev/null; while read l; do echo \"got:$l\"; done");
    act([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, counter, cx); });
    act([&](w::LorvApp& s, auto& cx) { s.split_into(Axis::Horizontal, counter, cx); });
    act([&](w::LorvApp& s, auto& cx) { s.split_into(Axis::Horizontal, counter, cx); });
    ASSERT_TRUE(all_landed());
    act([](w::LorvApp& s, auto& cx) { s.toggle_broadcast_input(cx); });
    // The middle pane is left out.
    act([&](w::LorvApp& s, auto& cx) { s.focus_leaf(s.tabs[0].pane.leaves()[1], cx); });
    act([](w::LorvApp& s, auto& cx) { s.toggle_broadcast_pane(cx); });
    EXPECT_EQ(state().broadcast_roles[state().tabs[0].pane.terminals()[1].id()], w::BroadcastRole::Excluded);
    act([&](w::LorvApp& s, auto& cx) { s.focus_leaf(s.tabs[0].pane.leaves()[0], cx); });
    // Roles follow the focus: after the sync the focused pane is the source, the other included
    // pane a target, and the middle one stays excluded.
    act([](w::LorvApp& s, auto& cx) { s.sync_broadcast_roles(cx); });
    EXPECT_EQ(state().broadcast_roles[state().tabs[0].pane.terminals()[0].id()], w::BroadcastRole::Source);
    EXPECT_EQ(state().broadcast_roles[state().tabs[0].pane.terminals()[2].id()], w::BroadcastRole::Target);

    // Input goes in through the source's view as typing would; the copy to the third pane has to
    // come from the broadcast.
    state().tabs[0].pane.terminals()[0].update(app, [](tv::TerminalView& v, Context<tv::TerminalView>& cx) {
        v.write_user_to_pty("ping\r", cx);
    });
    platform.run_until_parked();
    EXPECT_TRUE(shows(view(0, 0).terminal, "got:ping"));
    EXPECT_TRUE(shows(view(0, 2).terminal, "got:ping"));
    // Give a duplicate or a leak to the left-out pane time to show.
    state().tabs[0].pane.terminals()[0].update(app, [](tv::TerminalView& v, Context<tv::TerminalView>& cx) {
        // The third pane reads its lines in order, so once it answers "done", a second copy of
        // "ping" sent before it would already be on its screen.
        v.write_user_to_pty("done\r", cx);
    });
    platform.run_until_parked();
    ASSERT_TRUE(shows(view(0, 2).terminal, "got:done"));
    auto count = [](const std::string& text, const std::string& needle) {
        std::size_t n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(screen(view(0, 2).terminal), "got:ping"), 1u) << screen(view(0, 2).terminal);
    // Searching for the bare "got:" covers both lines, so neither "ping" nor "done" may have
    // reached the excluded pane.
    EXPECT_EQ(count(screen(view(0, 1).terminal), "got:"), 0u) << screen(view(0, 1).terminal);
}

// A workspace on another machine takes no copies while its link is down.
TEST_F(WindowServerTest, BroadcastSkipsThePanesOfARemoteWorkspaceWhileItsLinkIsDown) {
    namespace rw = lorv_app::servers;
    using namespace lorv_core::config::session;
    // Both panes run on the local server. Only the window's workspace is made remote later, so no
    // second machine is needed.
    const auto counter = sh("stty -echo 2>/dev/null; while read l; do echo \"got:$l\"; done");
    act([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, counter, cx); });
    act([&](w::LorvApp& s, auto& cx) { s.split_into(Axis::Horizontal, counter, cx); });
    ASSERT_TRUE(all_landed());
    act([](w::LorvApp& s, auto& cx) { s.toggle_broadcast_input(cx); });
    act([&](w::LorvApp& s, auto& cx) { s.focus_leaf(s.tabs[0].pane.leaves()[0], cx); });

    const RemoteTarget far{RemoteTarget::Direct{"me", "far", 22}};
    WindowViews views;
    views.views.push_back(WindowView::on_remote(RemoteRef{far, WorkspaceId::new_v4(), std::nullopt}));
    lorv_app::workspaces::WorkspaceStore::install(app, views);
    // Pointing the window at the installed remote view is what makes its panes count as belonging
    // to the far host.
    act([&](w::LorvApp& s, auto&) { s.workspace_id = views.views[0].id; });
    // Held by reference, so setting the state further down changes the very link the window looks
    // up.
    auto& link = rw::RemoteLinks::get(app).links[far.host_id()];
    link.state = rw::LinkState::Reconnecting;
    const auto type = [&](const char* text) {
        state().tabs[0].pane.terminals()[0].update(app, [&](tv::TerminalView& v, Context<tv::TerminalView>& cx) {
            v.write_user_to_pty(text, cx);
        });
        platform.run_until_parked();
    };
    type("ping\r");
    // The pane typed into still gets its own input while the link is down; only the copies are
    // held back.
    ASSERT_TRUE(shows(view(0, 0).terminal, "got:ping"));

    link.state = rw::LinkState::Up;
    type("pong\r");
    ASSERT_TRUE(shows(view(0, 1).terminal, "got:pong"));
    // The "pong" copy has arrived by now, so a missing "ping" shows that the earlier copy was
    // skipped and not queued until the link came up.
    EXPECT_EQ(screen(view(0, 1).terminal).find("got:ping"), std::string::npos) << screen(view(0, 1).terminal);
}

TEST_F(WindowServerTest, ASavedSessionReattachesLivePanesAndReplacesGoneOnes) {
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("echo keep-me; sleep 60"), cx); });
    act([](w::LorvApp& s, auto& cx) { s.split_into(Axis::Vertical, sh("sleep 60"), cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_TRUE(shows(view(0, 0).terminal, "keep-me"));
    // Saved while both panes are alive, so the session names both ids, including the one about to
    // be killed.
    w::Session saved = state().session_now(app);
    const auto ids = pane_ids(0);
    // The second pane ends on the server; the window lets go of its tabs
    // without ending the shells.
    pt::RemoteTerminal::kill_pane_on(pt::PaneRoute::local(), ids[1]);
    // Restoring before the server has ended this pane could attach to it again instead of
    // replacing it.
    ASSERT_TRUE(eventually([&] { return !alive_on_server(ids[1]); }));
    act([](w::LorvApp& s, auto&) { s.tabs.clear(); });

    // Starts at a value the restore shouldn't return, so the 0 checked below must come from the
    // call. A dead pane is replaced and doesn't count as dropped.
    std::size_t dropped = 99;
    act([&](w::LorvApp& s, auto& cx) { dropped = s.restore_session(saved, cx); });
    EXPECT_EQ(dropped, 0u);
    ASSERT_TRUE(all_landed());
    const auto back = pane_ids(0);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], ids[0]);
    EXPECT_NE(back[1], ids[1]);
    EXPECT_TRUE(shows(view(0, 0).terminal, "keep-me"));
    // Unlike a reopened tab, a restored one keeps its saved id.
    EXPECT_EQ(state().tabs[0].id, *saved.tabs[0].id);
}

}  // namespace
