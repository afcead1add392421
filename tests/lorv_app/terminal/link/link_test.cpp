// Panes spawned and attached on the real lorv-server: locally, through the
// route relay to a second server, and with the server started on demand.

#include <fmt/format.h>

#include <algorithm>

#include "lorv_app/terminal/link/link_errors.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/server/scrollback.hpp"
#include "pane_fixture.hpp"

namespace {

using namespace pane_testing;
using pt::PaneRoute;
using pt::RemoteTerminal;
using pt::SpawnRequest;

// Returns a value, so it can't use gtest's ASSERT macros, which need a void function. The EXPECT
// records the error text, and the throw then ends the calling test before it touches a pane that
// doesn't exist.
std::pair<RemoteTerminal, std::uint64_t> spawn(const PaneRoute& route, SpawnRequest req) {
    auto r = RemoteTerminal::spawn_on(route, std::move(req));
    EXPECT_TRUE(r) << r.error().to_string();
    if (!r) throw std::runtime_error("spawn failed");
    return std::move(*r);
}

// An empty result means either that the list request failed or that no pane has this id. Callers
// that need the pane to be there poll this or assert on it before reading its fields.
std::optional<protocol::PaneInfo> listed(const PaneRoute& route, std::uint64_t id) {
    auto list = RemoteTerminal::try_list_panes_on(route);
    if (!list) return std::nullopt;
    for (auto& p : *list)
        if (p.pane_id == id) return p;
    return std::nullopt;
}

TEST(PaneLink, OutputReachesTheEmulatorInOrderAcrossBatches) {
    // Declared before the pane here and in the other tests: locals are destroyed in reverse order,
    // so the pane goes first and the server object after it.
    LocalServer server;
    // Far more output than one read or one batch holds.
    auto [rt, id] = spawn(PaneRoute::local(), {.shell = sh("seq 1 30000; echo done-marker; sleep 30")});
    EXPECT_GT(id, 0u);
    // The marker is echoed after seq has finished, so once it shows, the numbers before it have
    // been through the emulator. The sleep keeps the shell alive for the link check at the end.
    ASSERT_TRUE(shows(rt, "done-marker"));
    std::string text = screen(rt);
    // The scrollback keeps the newest lines, one after the other.
    auto at = [&](int n) { return text.find(fmt::format("\n{}\n", n)); };
    // The newline on each side makes a number match a whole line only, so 2500 is not found inside
    // 25000. Finding 25000 also means the scrollback reaches at least 5000 lines above the last
    // number.
    ASSERT_NE(at(25000), std::string::npos);
    EXPECT_LT(at(25000), at(25001));
    EXPECT_LT(at(29999), text.find("done-marker"));
    auto recent = rt.state->recent_output.get();
    // The newest output, at least as much as is promised and at most twice.
    EXPECT_GE(recent.size(), pt::PaneState::kRecentOutput);
    EXPECT_LE(recent.size(), 2 * pt::PaneState::kRecentOutput);
    // The marker and its line ending take 13 bytes at most, so the last 20 hold it whole as long
    // as nothing was printed after it. The range needs at least 20 bytes to be there.
    std::string tail(recent.end() - 20, recent.end());
    EXPECT_NE(tail.find("done-marker"), std::string::npos);
    EXPECT_FALSE(rt.state->link_lost->load());
}

TEST(PaneLink, InputGoesOutThroughTheWriterIncludingOneOversizedFrame) {
    LocalServer server;
    // Raw mode lets head read bytes that contain no newline; a terminal in line mode would hold
    // them back. With echo off, the 5 MiB do not come back as output, and tr strips any padding
    // from the count.
    auto [rt, id] = spawn(PaneRoute::local(),
                          {.shell = sh("stty raw -echo; head -c 5242880 | wc -c | tr -d ' '; sleep 30")});
    // Raw mode is on once the shell's first command ran; give it a prompt-free cue.
    ASSERT_TRUE(eventually([&] { return listed(PaneRoute::local(), id).has_value(); }));
    // Being listed shows that the pane exists, not that stty has run. The pause gives it time,
    // since input arriving earlier would still meet line mode.
    std::this_thread::sleep_for(300ms);
    protocol::Bytes big(5 * 1024 * 1024, 'x');
    // More than the queue's 4 MiB, into an empty queue: let through.
    rt.writer->send(ClientMsg::Input{big});
    // 5 * 1024 * 1024 is 5242880, the number head waits for. wc prints its count only once head
    // has finished, so this text appears only if no byte of the frame was dropped.
    ASSERT_TRUE(shows(rt, "5242880"));
    EXPECT_FALSE(rt.state->link_lost->load());
}

TEST(PaneLink, TypedInputIsEchoedBack) {
    LocalServer server;
    auto [rt, id] = spawn(PaneRoute::local(), {.shell = sh("read line; echo \"got:$line\"; sleep 30")});
    // The terminal's default input mode turns the carriage return into the newline that ends read.
    // The "got:" prefix tells the shell's answer from the terminal's own echo of the typed "hi".
    rt.writer->send(ClientMsg::Input{protocol::Bytes{'h', 'i', '\r'}});
    ASSERT_TRUE(shows(rt, "got:hi"));
}

TEST(PaneLink, ResizeIsEchoedBackInOrderAndReachesTheShell) {
    LocalServer server;
    // Checked up front so that a server without the feature fails here, by name, and not as a
    // timeout in the wait below.
    ASSERT_TRUE(lorv_core::server::spawn::local_daemon_supports(protocol::kFeatureResizeEcho));
    auto [rt, id] = spawn(PaneRoute::local(), {.shell = sh("read x; stty size; sleep 30")});
    rt.resize(100, 30, 8, 16);
    ASSERT_TRUE(eventually([&] {
        // The lock is held for one look only. It is released between polls, so whoever feeds the
        // emulator can apply the new size.
        auto t = rt.term->lock();
        return t->columns() == 100 && t->screen_lines() == 30;
    }));
    // The shell sits in read until this return arrives, so stty runs after the resize. stty prints
    // rows before columns: 100 columns by 30 rows reads "30 100".
    rt.writer->send(ClientMsg::Input{protocol::Bytes{'\r'}});
    ASSERT_TRUE(shows(rt, "30 100"));
}

TEST(PaneLink, AttachReplaysTheScreenAndDetachLeavesTheShellRunning) {
    LocalServer server;
    std::uint64_t id = 0;
    {
        auto [rt, pane] = spawn(PaneRoute::local(), {.shell = sh("echo first-screen; sleep 60")});
        id = pane;
        ASSERT_TRUE(shows(rt, "first-screen"));
    }  // detached
    ASSERT_TRUE(eventually([&] {
        auto p = listed(PaneRoute::local(), id);
        return p && p->alive;
    }));
    // The shell printed its line once, before this link existed, and now only sleeps. The text can
    // therefore reach the new terminal only through the replay.
    auto attached = RemoteTerminal::attach_on(PaneRoute::local(), id);
    ASSERT_TRUE(attached) << attached.error().to_string();
    EXPECT_TRUE(shows(*attached, "first-screen"));
}

TEST(PaneLink, ASpawnRestoresTheSavedScreenEvenBeforeTheServersFeaturesAreKnown) {
    LocalServer server;
    // Whether the server was asked for its version yet (a server that just
    // came back) must not decide whether the old screen comes back.
    for (const bool known : {true, false}) {
        // Each round has its own pane id, and the id is part of the saved text, so the second
        // round can't pass on the screen saved by the first.
        const std::uint64_t old_pane = known ? 424242 : 434343;
        const std::string saved = "kept-screen-" + std::to_string(old_pane) + "\r\n";
        ASSERT_TRUE(lorv_core::server::scrollback::save(
            old_pane, {{{80, 24, 8, 17}, protocol::Bytes(saved.begin(), saved.end())}}, std::nullopt));
        // Has to come after the server is up and before the spawn: it clears what is noted about
        // the local server, so this round spawns with its features unknown.
        if (!known) lorv_core::server::spawn::note_local_daemon(std::nullopt);
        auto [rt, id] = spawn(PaneRoute::local(), {.shell = sh("echo fresh-shell; sleep 30"),
                                                   .restore = protocol::RestoreFrom{old_pane, "restored screen"}});
        EXPECT_TRUE(shows(rt, "fresh-shell"));
        EXPECT_TRUE(shows(rt, "kept-screen-" + std::to_string(old_pane), 5s)) << "known=" << known << ": " << screen(rt);
        EXPECT_TRUE(shows(rt, "restored screen", 5s)) << screen(rt);
    }
}

TEST(PaneLink, AttachToAPaneThatIsNotThereIsRefused) {
    LocalServer server;
    auto attached = RemoteTerminal::attach_on(PaneRoute::local(), 987654);
    ASSERT_FALSE(attached);
    EXPECT_TRUE(pt::attach_refused(attached.error()));
    // A refusal is an answer, so the two predicates must not both hold for one error. The checks
    // below pin the server's bare message and the longer text built around it.
    EXPECT_FALSE(pt::attach_unanswered(attached.error()));
    EXPECT_EQ(attached.error().attach_refused()->message, "no such pane 987654");
    EXPECT_EQ(attached.error().to_string(), "daemon refused Attach: no such pane 987654");
}

TEST(PaneLink, ExitedShellMarksThePaneExitedAndEndsTheLink) {
    LocalServer server;
    auto [rt, id] = spawn(PaneRoute::local(), {.shell = sh("echo bye; exit 3")});
    ASSERT_TRUE(eventually([&] { return rt.state->exited.load(); }));
    // Read once, without polling, so the link must already be marked lost by the time the exited
    // flag can be seen as true.
    EXPECT_TRUE(rt.state->link_lost->load());
    bool exit_event = false;
    // try_recv takes events off the queue, so a poll can't see what an earlier one removed. The
    // flag lives outside the lambda and is only ever or-ed, which keeps an Exit once it has been
    // found.
    ASSERT_TRUE(eventually([&] {
        while (auto e = rt.events.try_recv()) exit_event |= std::holds_alternative<lorv_vt::event::Exit>(*e);
        return exit_event;
    }));
}

TEST(PaneLink, WorkspaceIdGoesOnlyToTheLocalServerAndKillEndsThePane) {
    LocalServer server;
    std::string ws = "4b1c1a8e-9a53-4c59-8a5e-1c6a9d0e2f10";
    auto [rt, id] = spawn(PaneRoute::local(), {.shell = sh("sleep 60"), .workspace = ws});
    auto p = listed(PaneRoute::local(), id);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->owner, std::optional<std::string>(ws));
    RemoteTerminal::kill_pane_on(PaneRoute::local(), id);
    // The kill reports no result, so its effect is polled for. A pane that has left the list and
    // one still listed as not alive both count as ended.
    EXPECT_TRUE(eventually([&] {
        auto q = listed(PaneRoute::local(), id);
        return !q || !q->alive;
    }));
}

TEST(PaneLink, SpawnStartsTheServerWhenNoneListens) {
    LocalServer server(false);
    ASSERT_FALSE(pt::local_daemon_answers());
    auto [rt, id] = spawn(PaneRoute::local(), {.cwd = server.path(), .shell = sh("echo started-on-demand; sleep 30")});
    EXPECT_TRUE(shows(rt, "started-on-demand"));
    EXPECT_TRUE(pt::local_daemon_answers());
    EXPECT_EQ(rt.cwd(), std::optional<std::filesystem::path>(server.path()));
    // This server was started by the spawn above and not by the fixture, so the test stops it
    // itself.
    lorv_core::server::spawn::stop();
}

// A pane asked for without a folder opens where the window was started
// when the settings leave it to lorv's launch folder, not in whatever
// folder the separate server process happened to be started from; a
// folder chosen in the settings still wins.
TEST(PaneLink, APaneWithoutAFolderOpensWhereTheWindowWasStarted) {
    LocalServer server;
    const auto started = server.path() / "started-here";
    const auto chosen = server.path() / "chosen";
    std::filesystem::create_directories(started);
    std::filesystem::create_directories(chosen);
    struct Case {
        std::string settings;
        std::filesystem::path opens_in;
    };
    const Case cases[] = {
        {R"({"working_directory": {"strategy": "inherit", "path": ""}})", started},
        {R"({"working_directory": {"strategy": "custom", "path": ")" + chosen.string() + R"("}})", chosen},
    };
    const auto before = std::filesystem::current_path();
    for (const auto& c : cases) {
        lorv_testing::write_file(server.path() / "config.json", c.settings);
        // The current folder belongs to the whole process, so it is changed just around the spawn
        // and put back before the ASSERT, which could otherwise leave the test in the wrong
        // folder. Both cases spawn from the same folder; seeing the chosen one in the second shows
        // that the setting wins.
        std::filesystem::current_path(started);
        auto r = RemoteTerminal::spawn_on(PaneRoute::local(), {.shell = sh("pwd; sleep 30")});
        std::filesystem::current_path(before);
        ASSERT_TRUE(r) << r.error().to_string();
        auto& [rt, id] = *r;
        EXPECT_TRUE(shows(rt, c.opens_in.string())) << c.settings << "\n"
                                                    << screen(rt);
        RemoteTerminal::kill_pane_on(PaneRoute::local(), id);
    }
}

TEST(PaneLink, KillAndListAgainstAStoppedServer) {
    LocalServer server(false);
    // Returns nothing to check; the call only has to come back when no server listens. The list
    // request below is the one that reports the error.
    RemoteTerminal::kill_pane_on(PaneRoute::local(), 1);  // says nothing
    auto list = RemoteTerminal::try_list_panes_on(PaneRoute::local());
    ASSERT_FALSE(list);
    EXPECT_TRUE(pt::daemon_not_listening(list.error())) << list.error().to_string();
    EXPECT_NE(list.error().to_string().find("connect to daemon at "), std::string::npos);
    EXPECT_FALSE(pt::local_daemon_answers());
}

// A second server reached through the first one's route relay (route_to).
TEST(PaneLink, RoutedSpawnAttachAndListReachTheFarServer) {
    LocalServer server;
    ServerDir far;
    PaneRoute route = route_to(far);
    ASSERT_TRUE(std::holds_alternative<PaneRoute::Routed>(route.kind));
    std::string ws = "4b1c1a8e-9a53-4c59-8a5e-1c6a9d0e2f10";
    auto [rt, id] = spawn(route, {.shell = sh("echo far-side; read x; stty size; sleep 60"), .workspace = ws});
    ASSERT_TRUE(shows(rt, "far-side"));
    EXPECT_EQ(rt.route, route);
    // The far server's pane, not the local one's, and without the workspace.
    auto far_list = RemoteTerminal::try_list_panes_on(route);
    ASSERT_TRUE(far_list) << far_list.error().to_string();
    // Looked up by id in the far server's own list, because listed() would hide the reason for a
    // failed request.
    auto mine = std::find_if(far_list->begin(), far_list->end(), [&](auto& p) { return p.pane_id == id; });
    ASSERT_NE(mine, far_list->end());
    EXPECT_EQ(mine->owner, std::nullopt);
    EXPECT_FALSE(listed(PaneRoute::local(), id).has_value());
    // The size goes out and comes back as the far server's echo.
    rt.resize(90, 20, 8, 16);
    rt.writer->send(ClientMsg::Input{protocol::Bytes{'\r'}});
    ASSERT_TRUE(shows(rt, "20 90"));
    {
        // The size is read without waiting, which relies on the echo having come down the link
        // before the stty output already seen. The block releases the lock before the relink is
        // opened.
        auto t = rt.term->lock();
        EXPECT_EQ(t->columns(), 90);
    }
    // Opened while the first link to the same pane is still up. The second half of the result is
    // what a pane passes to relink along with the new stream, and it must not be empty.
    auto relinked = RemoteTerminal::open_relink(route, id, protocol::WinSize{90, 20, 8, 16});
    ASSERT_TRUE(relinked) << relinked.error().to_string();
    EXPECT_FALSE(relinked->second.empty());
}

TEST(PaneLink, UnroutableWorkspacesFailWithoutTouchingASocket) {
    LocalServer server(false);
    // A host name that ssh would read as an option is never routed.
    pt::PaneWorkspace ssh;
    ssh.target.kind = lorv_core::config::session::RemoteTarget::Alias{"-oProxyCommand=true"};
    PaneRoute none = PaneRoute::for_workspace(ssh);
    ASSERT_TRUE(std::holds_alternative<PaneRoute::Unroutable>(none.kind));
    auto s = pt::connect_routed(none);
    ASSERT_FALSE(s);
    EXPECT_FALSE(s.error().to_string().empty());
    ssh.label = "box";
    // The route is built again because the earlier one was made before the label was set. The
    // error has to start with that label, "box".
    auto r = RemoteTerminal::spawn_on(PaneRoute::for_workspace(ssh), {});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().to_string().starts_with("box cannot be routed")) << r.error().to_string();
}

TEST(PaneLink, RouteHeaderAddsPaneOnceWhereItBelongs) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> want;
    };
    // The flag goes after the existing arguments, so an empty list becomes just "--pane". If it is
    // already present, even in front as in the last case, the arguments stay as they are.
    std::vector<Case> cases = {
        {{}, {"--pane"}},
        {{"box", "lorv-server"}, {"box", "lorv-server", "--pane"}},
        {{"--pane", "box"}, {"--pane", "box"}},
    };
    for (const auto& c : cases) {
        pt::PaneWorkspace ws;
        ws.target.kind = lorv_core::config::session::RemoteTarget::LocalStdio{"ssh", c.args};
        auto h = ws.route_header();
        ASSERT_TRUE(h);
        const auto& target = std::get<lorv_core::wire::router::LocalStdio>(h->target);
        EXPECT_EQ(target.program, "ssh");
        EXPECT_EQ(target.args, c.want);
        EXPECT_EQ(h->channel, lorv_core::wire::router::RouteChannel::Pane);
        EXPECT_EQ(h->action, lorv_core::wire::router::RouteAction::Forward);
    }
}

}  // namespace
