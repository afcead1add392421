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
    // The server writes its tree behind each change; a crash is to come
    // once the file holds the panes, as it would a moment after they opened.
    bool tree_file_names(const std::vector<std::uint64_t>& panes) {
        return until([&] {
            const auto text = lorv_testing::read_file(server.dir().path() / "machine.json");
            for (auto pane : panes) {
                const std::string id = std::to_string(pane);
                if (text.find("\"pane\":" + id) == std::string::npos && text.find("\"pane\": " + id) == std::string::npos)
                    return false;
            }
            return true;
        });
    }
    // Kills the server outright; every pane's link dies with it.
    void kill_server() {
        const pid_t pid = server.dir().recorded_pid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(until([&] { return every_view([](const tv::TerminalView& v) { return v.link_lost() && !v.relinking; }); }));
    }
    // Writes what the dead server's keeper last saved of each pane (`saved`
    // of its index), starts a new server and waits until every pane of the
    // first tab has a fresh shell in its place.
    void come_back(const std::vector<std::uint64_t>& old_panes, const std::function<std::string(std::size_t)>& saved) {
        for (std::size_t i = 0; i < old_panes.size(); ++i) {
            const std::string text = saved(i);
            ASSERT_TRUE(lorv_core::server::scrollback::save(
                old_panes[i], {{{80, 24, 8, 17}, lorv_core::wire::protocol::Bytes(text.begin(), text.end())}}, std::nullopt));
        }
        server.dir().start();
        link_up();
        ASSERT_TRUE(until([&] {
            if (state().tabs.empty() || !every_leaf_landed(state())) return false;
            const auto now = pane_ids(0);
            if (now.size() != old_panes.size()) return false;
            for (std::size_t i = 0; i < now.size(); ++i)
                if (now[i] == old_panes[i]) return false;
            return every_view([](const tv::TerminalView& v) { return !v.link_lost() && !v.gone && !v.relinking; });
        })) << "a pane stayed without a shell";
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
    ASSERT_TRUE(tree_file_names(old_panes));
    kill_server();
    // While the link is down the pane says so itself.
    EXPECT_EQ(view(0, 0).link_notice(app), std::optional<std::string>(kLinkDown));
    EXPECT_TRUE(view(0, 0).typing_gate_closed());
    // The dead server's keeper saved more of each pane than the window
    // shows (the window was opened on the pane late): that copy is shown.
    come_back(old_panes, [](std::size_t i) {
        std::string saved;
        for (int n = 1; n <= 40; ++n) saved += "saved-screen-of-" + std::to_string(i) + "-" + std::to_string(n) + "\r\n";
        return saved;
    });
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

TEST_F(WindowRelinkTest, APaneRespawnedAfterTheServerDiedKeepsEveryLineTheWindowShowed) {
    w::WindowRegistry::add(app, {window_id, root.downgrade(), state().workspace_id});
    link_up();
    const auto folder = server.dir().path();
    // The first shell prints 600 numbered lines; the fresh one only says it is there.
    const std::string printed = (folder / "printed").string();
    const auto shell = sh("if [ ! -e " + printed + " ]; then touch " + printed +
                          "; i=0; while [ $i -lt 600 ]; do i=$((i+1)); echo line-$i; done; echo printed-all; "
                          "else echo fresh-shell; fi; while read l; do echo got-$l; done");
    act([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(folder.string(), shell, cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_TRUE(shows(view(0, 0).terminal, "printed-all"));
    ASSERT_TRUE(until([&] { return pushed(1); }));
    const auto old_panes = pane_ids(0);
    ASSERT_TRUE(tree_file_names(old_panes));
    kill_server();
    // The keeper saves every 30 s: its last copy ended long before the crash.
    come_back(old_panes, [](std::size_t) {
        std::string saved;
        for (int n = 1; n <= 100; ++n) saved += "line-" + std::to_string(n) + "\r\n";
        return saved;
    });
    auto& t = view(0, 0).terminal;
    ASSERT_TRUE(shows(t, "fresh-shell")) << screen(t);
    const std::string text = screen(t);
    const auto banner = text.find("restored screen");
    ASSERT_NE(banner, std::string::npos) << text;
    EXPECT_EQ(count_of(text, "restored screen"), 1u) << text;
    for (int n = 1; n <= 600; ++n) {
        const std::string line = "\nline-" + std::to_string(n) + "\n";
        ASSERT_EQ(count_of("\n" + text, line), 1u) << "line " << n << " of: " << text.substr(0, 2000);
    }
    EXPECT_LT(text.find("printed-all"), banner);
    EXPECT_GT(text.find("fresh-shell"), banner);
    type(0, 0, "hello\r");
    EXPECT_TRUE(shows(t, "got-hello"));
}

TEST_F(WindowRelinkTest, ACodingAgentsPaneComesBackAsTheAgentInItsFolderAfterTheServerDied) {
    w::WindowRegistry::add(app, {window_id, root.downgrade(), state().workspace_id});
    link_up();
    lorv_testing::TempDir place;
    const auto bin = place.path() / "bin", prompt = place.path() / "prompt", agent_dir = place.path() / "agent";
    for (const auto& d : {bin, prompt, agent_dir}) std::filesystem::create_directories(d);
    // The agent on PATH: resumed, it notes where and how it was started.
    const auto resumed = place.path() / "resumed";
    lorv_testing::write_file(bin / "claude", "#!/bin/sh\necho \"$PWD $*\" >" + resumed.string() + "\necho resumed-agent\nexec cat\n");
    std::filesystem::permissions(bin / "claude", std::filesystem::perms::owner_all);
    // A stand-in of the agent reports its session as the agent's hooks do,
    // from its own folder, and waits.
    const auto stand_in = place.path() / "stand-in";
    lorv_testing::write_file(stand_in,
                             "printf '\\033]777;notify;lorv://cli-agent;{\"v\":1,\"event\":\"session-start\","
                             "\"agent\":\"claude\",\"session_id\":\"sess-42\",\"cwd\":\"%s\"}\\007' \"$PWD\"\n"
                             "echo agent-ready\nexec cat\n");
    // The pane's shell runs each line typed into it.
    const auto shell = sh("PATH=" + bin.string() + ":$PATH; export PATH; echo shell-ready; "
                                                   "while IFS= read -r l; do eval \"$l\"; done");
    act([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(prompt.string(), shell, cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_TRUE(shows(view(0, 0).terminal, "shell-ready"));
    type(0, 0, "(cd " + agent_dir.string() + " && exec /bin/sh " + stand_in.string() + ")\r");
    ASSERT_TRUE(shows(view(0, 0).terminal, "agent-ready"));
    ASSERT_TRUE(until([&] {
        const auto s = view(0, 0).terminal.agent_session();
        return view(0, 0).terminal.foreground_agent() && s && s->session_id == "sess-42";
    }));
    ASSERT_TRUE(until([&] { return pushed(1); }));
    const auto old_panes = pane_ids(0);
    ASSERT_TRUE(tree_file_names(old_panes));

    kill_server();
    come_back(old_panes, [](std::size_t) { return std::string("saved\r\n"); });
    // The agent is resumed with its session, in its own folder.
    ASSERT_TRUE(lorv_testing::eventually([&] { return std::filesystem::exists(resumed); }, 30s)) << screen(view(0, 0).terminal);
    ASSERT_TRUE(lorv_testing::eventually([&] { return lorv_testing::read_file(resumed).find('\n') != std::string::npos; }));
    EXPECT_EQ(lorv_testing::read_file(resumed), agent_dir.string() + " --resume sess-42\n");
    EXPECT_TRUE(shows(view(0, 0).terminal, "resumed-agent")) << screen(view(0, 0).terminal);
}

}  // namespace
