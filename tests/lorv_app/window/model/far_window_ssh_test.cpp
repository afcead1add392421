// A window on a workspace of another machine over ssh, end to end: leaving
// it for a workspace of this computer and coming back soon keeps its panes'
// links and the focused pane, a longer absence lets the links go; a link
// dropped under a dozen panes (the ssh master killed) brings every one back
// with what its shell wrote meanwhile.

#include "lorv_app/window/model/parked_tabs.hpp"
#include "far_window_fixture.hpp"

namespace {

using namespace window_testing;
using namespace std::chrono_literals;
using w::ParkedTabs;

std::size_t count_of(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

using FarWindow = FarWindowOverSsh;

TEST_F(FarWindow, ComingBackSoonKeepsTheLinksAndTheFocusedPaneALongerAbsenceDropsThem) {
    open_far_panes(1, 3, "echo far-$N; exec cat");
    ASSERT_EQ(state().tabs.size(), 1u);
    ASSERT_TRUE(until([&] { return screen(view(0, 2).terminal).find("far-2") != std::string::npos; }));
    act([&](w::LorvApp& s, auto& cx) { s.focus_leaf(s.tabs[0].pane.leaves()[1], cx); });
    const auto second = state().tabs[0].pane.leaves()[1].id();
    ASSERT_EQ(focused(), second);
    const auto views = view_ids();
    const auto panes = far_pane_ids();
    const std::size_t opened = routes_opened();
    const auto carrying = route_sshes();
    ASSERT_TRUE(state().remote.has_value());
    ASSERT_GE(carrying.size(), 3u) << "the panes are not the far machine's";
    ParkedTabs::keep_for(app, 10s);

    act([](w::LorvApp& s, auto& cx) { s.switch_workspace(std::nullopt, cx); });
    ASSERT_NE(state().workspace_id, far_view);
    EXPECT_EQ(ParkedTabs::count(app), 1u);
    platform.advance_clock(5s);
    platform.run_until_parked();
    act([&](w::LorvApp& s, auto& cx) { s.switch_workspace(far_view, cx); });
    ASSERT_EQ(state().workspace_id, far_view);
    ASSERT_TRUE(until([&] { return online(); }));

    // The same views on the same links: no route was opened again.
    EXPECT_EQ(view_ids(), views);
    EXPECT_EQ(far_pane_ids(), panes);
    EXPECT_EQ(focused(), second);
    EXPECT_EQ(routes_opened(), opened);
    EXPECT_EQ(route_sshes(), carrying);
    state().tabs[0].pane.terminals()[1].update(
        app, [](tv::TerminalView& v, Context<tv::TerminalView>& cx) { v.send_to_pty("still here\r", cx); });
    EXPECT_TRUE(until([&] { return screen(view(0, 1).terminal).find("still here") != std::string::npos; }));

    // Away past the bound: the parked panes' links end, their shells stay.
    act([](w::LorvApp& s, auto& cx) { s.switch_workspace(std::nullopt, cx); });
    platform.advance_clock(11s);
    platform.run_until_parked();
    EXPECT_EQ(ParkedTabs::count(app), 0u);
    EXPECT_TRUE(until([&] { return route_sshes().size() + 3 <= carrying.size(); }))
        << route_sshes().size() << " of " << carrying.size();
    act([&](w::LorvApp& s, auto& cx) { s.switch_workspace(far_view, cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_TRUE(until([&] { return online() && far_pane_ids().size() == 3; }));
    EXPECT_EQ(far_pane_ids(), panes);
    EXPECT_GE(routes_opened(), opened + 3);
}

TEST_F(FarWindow, ADroppedLinkBringsBackEveryPaneOfADozenWithItsOutputMeanwhile) {
    lorv_testing::TempDir marks;
    const std::string flag = (marks.path() / "go").string();
    open_far_panes(4, 3,
                   "echo start-$N; while [ ! -e " + flag + " ]; do sleep 0.1; done; echo meanwhile-$N; touch " +
                       (marks.path() / "done-").string() + "$N; exec cat");
    const auto panes = far_pane_ids();
    ASSERT_EQ(panes.size(), 12u);
    ASSERT_TRUE(state().remote.has_value());
    const std::size_t opened = routes_opened();
    ASSERT_GE(opened, 12u) << "the panes are not the far machine's";
    auto text_of = [&](std::size_t i) { return screen(view(i / 3, i % 3).terminal); };
    ASSERT_TRUE(until([&] {
        for (std::size_t i = 0; i < 12; ++i)
            if (text_of(i).find("start-" + std::to_string(i)) == std::string::npos) return false;
        return true;
    }));

    const auto master = masters();
    ASSERT_FALSE(master.empty());
    for (pid_t pid : master) ::kill(pid, SIGKILL);
    ASSERT_TRUE(until([&] { return !online(); }));
    // The shells write while the link is down; the fake clock stands, so no
    // attempt to link again starts before they are done.
    lorv_testing::write_file(flag, "");
    ASSERT_TRUE(lorv_testing::wait_until([&] {
        platform.run_until_parked();
        for (std::size_t i = 0; i < 12; ++i)
            if (!std::filesystem::exists(marks.path() / ("done-" + std::to_string(i)))) return false;
        return true;
    }));

    ASSERT_TRUE(until([&] {
        if (!online()) return false;
        for (std::size_t i = 0; i < 12; ++i)
            if (text_of(i).find("meanwhile-" + std::to_string(i)) == std::string::npos) return false;
        return true;
    }));
    EXPECT_EQ(far_pane_ids(), panes);
    EXPECT_GE(routes_opened(), opened + 12) << "a pane was not linked again";
    for (std::size_t i = 0; i < 12; ++i) {
        const std::string text = text_of(i);
        EXPECT_EQ(count_of(text, "start-" + std::to_string(i)), 1u) << i << ": " << text;
        EXPECT_EQ(count_of(text, "meanwhile-" + std::to_string(i)), 1u) << i << ": " << text;
    }
    // And each takes typing again.
    for (std::size_t i = 0; i < 12; ++i)
        state().tabs[i / 3].pane.terminals()[i % 3].update(
            app, [](tv::TerminalView& v, Context<tv::TerminalView>& cx) { v.send_to_pty("typed\r", cx); });
    EXPECT_TRUE(until([&] {
        for (std::size_t i = 0; i < 12; ++i)
            if (text_of(i).find("typed") == std::string::npos) return false;
        return true;
    }));
}

TEST_F(FarWindow, AFarServerThatDiedGivesEachPaneAFreshShellInItsFolderUnderItsScreen) {
    lorv_testing::TempDir place;
    // Each shell says where it started; only the first one of a pane prints
    // its numbered lines.
    auto shell_for = [&](int n) {
        const std::string mark = (place.path() / ("printed-" + std::to_string(n))).string();
        return sh("echo shell-in-$(pwd); if [ ! -e " + mark + " ]; then touch " + mark + "; i=0; while [ $i -lt 50 ]; do i=$((i+1)); echo far-" +
                  std::to_string(n) + "-line-$i; done; fi; while read l; do echo got-$l; done");
    };
    std::vector<std::filesystem::path> dirs;
    for (int n = 0; n < 2; ++n) {
        dirs.push_back(place.path() / ("dir-" + std::to_string(n)));
        std::filesystem::create_directories(dirs.back());
        act([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(dirs.back().string(), shell_for(n), cx); });
        ASSERT_TRUE(all_landed());
    }
    for (std::size_t n = 0; n < 2; ++n)
        ASSERT_TRUE(until([&] { return screen(view(n, 0).terminal).find("far-" + std::to_string(n) + "-line-50") != std::string::npos; }));
    const auto panes = far_pane_ids();
    ASSERT_EQ(panes.size(), 2u);
    // Its server writes its tree behind each change: the reboot comes once
    // the file holds both panes.
    ASSERT_TRUE(until([&] {
        const auto text = lorv_testing::read_file(far_.path() / "machine.json");
        for (auto pane : panes)
            if (text.find("\"pane\":" + std::to_string(pane)) == std::string::npos &&
                text.find("\"pane\": " + std::to_string(pane)) == std::string::npos)
                return false;
        return true;
    }));

    // The far machine reboots: its server dies with every shell.
    const std::string pid_text = lorv_testing::read_file(far_.path() / "daemon.pid");
    ASSERT_FALSE(pid_text.empty());
    ASSERT_EQ(::kill(pid_t(std::stoi(pid_text)), SIGKILL), 0);

    // A far server started afresh numbers its panes from the start again:
    // the views' screens tell the fresh shells.
    ASSERT_TRUE(until([&] {
        if (state().tabs.size() != 2) return false;
        for (std::size_t n = 0; n < 2; ++n)
            if (view(n, 0).gone || view(n, 0).link_lost() || view(n, 0).relinking ||
                count_of(screen(view(n, 0).terminal), "shell-in-" + dirs[n].string()) != 2)
                return false;
        return far_pane_ids().size() == 2;
    })) << "a pane did not get a fresh shell: "
        << screen(view(0, 0).terminal) << "\n"
        << screen(view(1, 0).terminal);
    for (std::size_t n = 0; n < 2; ++n) {
        auto& t = view(n, 0).terminal;
        const std::string started = "shell-in-" + dirs[n].string();
        const std::string text = screen(t);
        const auto banner = text.find("restored screen");
        ASSERT_NE(banner, std::string::npos) << text;
        EXPECT_LT(text.find("far-" + std::to_string(n) + "-line-50"), banner) << text;
        EXPECT_GT(text.rfind(started), banner) << text;
        EXPECT_FALSE(view(n, 0).link_notice(app)) << *view(n, 0).link_notice(app);
        state().tabs[n].pane.terminals()[0].update(
            app, [](tv::TerminalView& v, Context<tv::TerminalView>& cx) { v.send_to_pty("typed\r", cx); });
        EXPECT_TRUE(until([&] { return screen(t).find("got-typed") != std::string::npos; })) << screen(t);
    }
}

}  // namespace
