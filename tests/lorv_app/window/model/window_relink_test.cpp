// A window whose server went away under it, against a real lorv-server: a
// server handed over to a new executable in place (as `lorv server restart`
// does) keeps the shells, and every pane of the window attaches to it again
// with its output once and takes typing; a server killed outright takes the
// shells with it, and once one answers again each pane gets a fresh shell
// in its place, under its last saved screen. While the link is down the
// pane says so itself.

#include <signal.h>

#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/window/model/pane_relink.hpp"
#include "lorv_app/window/model/registry.hpp"
#include "lorv_core/server/scrollback.hpp"
#include "window_fixture.hpp"

namespace {

using namespace window_testing;
namespace spawn = lorv_core::server::spawn;
namespace sync = lorv_app::layout_sync;

constexpr std::string_view kLinkDown = "Not connected to the server: what you type is kept and sent when this pane is back";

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
    EXPECT_FALSE(view(0, 0).link_notice(app));
    EXPECT_EQ(view(0, 0).title, view(0, 0).default_title);

    type(0, 0, "hello\r");
    EXPECT_TRUE(shows(view(0, 0).terminal, "got-hello"));
}

TEST_F(WindowRelinkTest, AfterTheServerDiedEachPaneComesBackInPlaceWithAFreshShellUnderItsSavedScreen) {
    w::WindowRegistry::add(app, {window_id, root.downgrade(), state().workspace_id});
    link_up();
    const std::string folder = server.dir().path().string();
    // Each shell prints what it was started as, so the fresh one says so
    // below the old screen.
    const auto shell = sh("echo shell-in-$(pwd); while read l; do echo got-$l; done");
    act([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(folder, shell, cx); });
    act([&](w::LorvApp& s, auto& cx) { s.split_into(lorv_app::pane_tree::Axis::Horizontal, shell, cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_TRUE(shows(view(0, 0).terminal, "shell-in-"));
    ASSERT_TRUE(until([&] { return pushed(1); }));
    const auto old_panes = pane_ids(0);
    ASSERT_EQ(old_panes.size(), 2u);
    // The server writes its tree behind each change; the crash comes once
    // the file holds both panes, as it would a moment after the split.
    ASSERT_TRUE(until([&] {
        const auto text = lorv_testing::read_file(server.dir().path() / "machine.json");
        const auto names = [&](std::uint64_t pane) {
            const std::string id = std::to_string(pane);
            return text.find("\"pane\":" + id) != std::string::npos || text.find("\"pane\": " + id) != std::string::npos;
        };
        return names(old_panes[0]) && names(old_panes[1]);
    }));

    const pid_t pid = server.dir().recorded_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(until([&] { return every_view([](const tv::TerminalView& v) { return v.link_lost() && !v.relinking; }); }));
    EXPECT_EQ(view(0, 0).link_notice(app), std::optional<std::string>(kLinkDown));
    EXPECT_TRUE(view(0, 0).typing_gate_closed());
    // What the dead server's keeper last wrote of each pane.
    for (std::size_t i = 0; i < old_panes.size(); ++i) {
        const std::string saved = "saved-screen-of-" + std::to_string(i) + "\r\n";
        ASSERT_TRUE(lorv_core::server::scrollback::save(
            old_panes[i], {{{80, 24, 8, 17}, lorv_core::wire::protocol::Bytes(saved.begin(), saved.end())}}, std::nullopt));
    }

    // A new server: the shells died with the old one.
    server.dir().start();
    link_up();
    ASSERT_TRUE(until([&] {
        return !state().tabs.empty() && every_leaf_landed(state()) && pane_ids(0).size() == 2 && pane_ids(0)[0] != old_panes[0] &&
               pane_ids(0)[1] != old_panes[1] && every_view([](const tv::TerminalView& v) { return !v.link_lost() && !v.gone; });
    })) << "a pane stayed without a shell";
    // In place: one tab, the same split, each leaf with its own old screen.
    ASSERT_EQ(state().tabs.size(), 1u);
    for (std::size_t i = 0; i < 2; ++i) {
        auto& t = view(0, i).terminal;
        ASSERT_TRUE(shows(t, "saved-screen-of-" + std::to_string(i))) << screen(t);
        ASSERT_TRUE(shows(t, "restored screen")) << screen(t);
        ASSERT_TRUE(shows(t, "shell-in-" + folder)) << screen(t);
        const auto text = screen(t);
        EXPECT_LT(text.find("saved-screen-of-"), text.find("restored screen")) << text;
        EXPECT_LT(text.find("restored screen"), text.rfind("shell-in-")) << text;
        EXPECT_FALSE(view(0, i).link_notice(app));
    }
    type(0, 1, "hello\r");
    EXPECT_TRUE(shows(view(0, 1).terminal, "got-hello"));
    // The server's tree names the new panes.
    ASSERT_TRUE(until([&] { return pushed(1); }));
    for (auto id : pane_ids(0)) EXPECT_TRUE(alive_on_server(id)) << id;
}

}  // namespace
