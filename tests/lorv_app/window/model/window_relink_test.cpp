// A window whose server went away under it, against a real lorv-server: a
// server handed over to a new executable in place (as `lorv server restart`
// does) keeps the shells, and every pane of the window attaches to it again
// with its output once and takes typing; a server killed outright takes the
// shells with it, and once one answers again the panes say that their
// session ended. While the link is down the pane says so itself.

#include <signal.h>

#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/window/model/pane_relink.hpp"
#include "window_fixture.hpp"

namespace {

using namespace window_testing;
namespace spawn = lorv_core::server::spawn;
namespace sync = lorv_app::layout_sync;

constexpr std::string_view kLinkDown = "Not connected to the server: typing is paused until this pane is back";
constexpr std::string_view kEnded = "This pane's session has ended: the server no longer has its shell";

std::size_t count_of(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

class WindowRelinkTest : public WindowServerTest {
protected:
    // The local control link (re)connecting, as the interface's link does.
    void link_up() { link_local_server(app, platform); }
    bool pushed(std::size_t tabs) {
        auto* st = sync::find_state(app, state().workspace_id);
        return st && st->mirror && st->mirror->tabs.size() == tabs && st->unsent.empty() && !st->in_flight;
    }
    std::vector<lorv::ui::EntityId> view_ids() {
        std::vector<lorv::ui::EntityId> out;
        for (const auto& t : state().tabs)
            for (const auto& v : t.pane.terminals()) out.push_back(v.id());
        return out;
    }
    bool every_view(const std::function<bool(const tv::TerminalView&)>& test) {
        if (state().tabs.empty()) return false;
        for (const auto& t : state().tabs)
            for (const auto& v : t.pane.terminals())
                if (!v.read(app) || !test(*v.read(app))) return false;
        return true;
    }
    void type(std::size_t tab, std::size_t leaf, std::string text) {
        state().tabs.at(tab).pane.terminals().at(leaf).update(
            app, [&](tv::TerminalView& v, Context<tv::TerminalView>& cx) { v.send_to_pty(text, cx); });
        platform.run_until_parked();
    }
};

TEST_F(WindowRelinkTest, AfterAHandOffEveryPaneAttachesAgainWithItsOutputOnceAndTakesTyping) {
    link_up();
    act([](w::LorvApp& s, auto& cx) {
        s.new_tab_with_cwd(std::nullopt, sh("echo first-line; echo second-line; while read l; do echo got-$l; done"), cx);
    });
    act([](w::LorvApp& s, auto& cx) { s.split_into(lorv_app::pane_tree::Axis::Horizontal, sh("echo other-pane; sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_TRUE(shows(view(0, 0).terminal, "second-line"));
    ASSERT_TRUE(shows(view(0, 1).terminal, "other-pane"));
    ASSERT_TRUE(until([&] { return pushed(1); }));
    const auto views = view_ids();
    const auto panes = pane_ids(0);

    // The server becomes a new executable in place; every link to it ends.
    ASSERT_TRUE(spawn::local_daemon_supports("handoff"));
    ASSERT_TRUE(spawn::hand_off_to(spawn::server_executable().string()));
    // The interface's control link finds a new server process and the
    // window rebuilds from its tree, keeping its views.
    link_up();
    ASSERT_TRUE(until([&] { return every_view([](const tv::TerminalView& v) { return !v.link_lost() && !v.relinking; }); }))
        << "a pane stayed on its dead link";
    EXPECT_EQ(view_ids(), views);
    EXPECT_EQ(pane_ids(0), panes);
    ASSERT_TRUE(shows(view(0, 0).terminal, "second-line"));
    ASSERT_TRUE(shows(view(0, 1).terminal, "other-pane"));
    // The replay rebuilt the screen from scratch: nothing doubled.
    EXPECT_EQ(count_of(screen(view(0, 0).terminal), "first-line"), 1u) << screen(view(0, 0).terminal);
    EXPECT_EQ(count_of(screen(view(0, 1).terminal), "other-pane"), 1u) << screen(view(0, 1).terminal);
    EXPECT_FALSE(view(0, 0).link_notice());
    EXPECT_EQ(view(0, 0).title, view(0, 0).default_title);

    type(0, 0, "hello\r");
    EXPECT_TRUE(shows(view(0, 0).terminal, "got-hello"));
}

TEST_F(WindowRelinkTest, AfterTheServerDiedThePaneSaysSoAndOnceOneAnswersItsSessionHasEnded) {
    link_up();
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("echo alive; sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_TRUE(shows(view(0, 0).terminal, "alive"));
    ASSERT_TRUE(until([&] { return pushed(1); }));
    const auto views = view_ids();

    const pid_t pid = server.dir().recorded_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(until([&] { return view(0, 0).link_lost() && !view(0, 0).relinking; }));
    EXPECT_EQ(view(0, 0).link_notice(), std::optional<std::string>(kLinkDown));
    EXPECT_TRUE(view(0, 0).typing_gate_closed());
    EXPECT_FALSE(view(0, 0).gone);

    // A new server: the shell died with the old one.
    server.dir().start();
    link_up();
    // The tree still names the pane, so the window keeps its view, which
    // now says that its session ended.
    ASSERT_TRUE(until([&] { return every_view([](const tv::TerminalView& v) { return v.gone; }); }))
        << "the pane stayed on its dead link";
    EXPECT_EQ(view_ids(), views);
    EXPECT_EQ(view(0, 0).link_notice(), std::optional<std::string>(kEnded));
    EXPECT_TRUE(view(0, 0).title.ends_with("— process exited")) << view(0, 0).title;
    EXPECT_TRUE(view(0, 0).typing_gate_closed());
    // It is never asked for again.
    w::relink_if_lost(app, state().tabs[0].pane.terminals()[0]);
    EXPECT_FALSE(view(0, 0).relinking);
}

}  // namespace
