// The pane's status through its event handling and state tick: settled
// titles, colour queries, the bell, identity across SSH hops, agent read
// marks, follow-up commands and the git status cache.

#include "lorv_app/terminal/view/pane_status.hpp"

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/terminal/link/desktop_notifications.hpp"
#include "lorv_app/terminal/view/notices.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/window/model/tab.hpp"

#include <fmt/format.h>

#include "lorv_core/base/log_capture.hpp"
#include "lorv_kit/theme.hpp"
#include "view_fixture.hpp"
#include "testing/git_fixture.hpp"
#include "lorv_app/hooks/seams.hpp"

namespace {

using namespace view_testing;
using namespace std::chrono_literals;
using lorv_core::config::cli_agent::AgentStatus;

class PaneStatusTest : public TerminalViewTest {
protected:
    // Waits, moving the fake clock 10 ms at a time, until `done` holds.
    template <class F>
    bool until(F done) {
        return eventually([&] {
            settle();
            return done();
        });
    }
    void advance(std::chrono::milliseconds by) {
        for (auto left = by; left > 0ms; left -= 10ms) {
            platform.advance_clock(10ms);
            platform.run_until_parked();
        }
    }
};

TEST_F(PaneStatusTest, TitlesSettleOnTheLatestValueAndAFlickerChangesNothing) {
    output("\x1b]0;build\x07\x1b]0;lorv\x07z");
    ASSERT_TRUE(until([&] { return v().terminal.term->lock()->cursor().col == 1; }));
    settle();
    EXPECT_FALSE(v().pending_title);
    advance(500ms);
    EXPECT_EQ(v().title, "lorv");

    output("\x1b]0;B\x07\x1b]0;C\x07");
    ASSERT_TRUE(until([&] { return v().pending_title == "C"; }));
    EXPECT_EQ(v().title, "lorv");
    advance(400ms);
    EXPECT_EQ(v().title, "C");
    EXPECT_FALSE(v().pending_title);
}

TEST_F(PaneStatusTest, ColourQueriesAnswerFromThePaletteAndTheTheme) {
    const auto reply = [&](std::string_view query) {
        output(query);
        return pumped_input();
    };
    const auto palette_255 = reply("\x1b]4;255;?\x07");
    // An index past the table (the emulator never asks for one) counts as 255.
    app.update(view, [](tv::TerminalView& t, Context<tv::TerminalView>& cx) {
        t.handle_event(lorv_vt::event::ColorRequest{300, [](lorv_vt::Rgb c) {
                                                        return fmt::format("\x1b]4;255;rgb:{0:02x}{0:02x}/{1:02x}{1:02x}/{2:02x}{2:02x}\x07", c.r, c.g, c.b);
                                                    }},
                       cx);
    });
    EXPECT_EQ(pumped_input(), palette_255);
    const auto fg = lorv::kit::Theme::of(app).color(lorv::kit::Slot::Foreground).to_rgba();
    EXPECT_EQ(reply("\x1b]10;?\x07"), fmt::format("\x1b]10;rgb:{0:02x}{0:02x}/{1:02x}{1:02x}/{2:02x}{2:02x}\x07", fg.r, fg.g, fg.b));
}

TEST_F(PaneStatusTest, ABellWithBothBeepsAndFlashesUntil150msAfterTheLastBell) {
    lorv_app::config::Config cfg;
    cfg.bell = lorv_core::config::BellMode::Both;
    app.set_global(cfg);
    output("\x07");
    ASSERT_TRUE(until([&] { return v().bell_flash; }));
    EXPECT_EQ(platform.beeps(), 1);
    advance(100ms);
    output("\x07");
    ASSERT_TRUE(until([&] { return v().bell_generation == 2; }));
    advance(100ms);
    EXPECT_TRUE(v().bell_flash) << "the second bell extends the flash";
    advance(60ms);
    EXPECT_FALSE(v().bell_flash);
    EXPECT_EQ(platform.beeps(), 2);
}

TEST_F(PaneStatusTest, AnSshHopSetsTheIdentityAndItsEndBringsTheHomeOneBack) {
    app.update(view, [](tv::TerminalView& t, Context<tv::TerminalView>&) {
        t.identity = "me@home";
        t.home_identity = "me@home";
        t.git_cwd = "/src";
    });
    peer.send({DaemonMsg::RemoteContext{protocol::RemoteContext{protocol::RemoteKind::Ssh, {"ssh", "box"}, "box"}}});
    ASSERT_TRUE(until([&] { return v().terminal.remote_context().has_value(); }));
    output("x");
    ASSERT_TRUE(until([&] { return v().identity == "me@box"; })) << v().identity.value_or("-");
    EXPECT_FALSE(v().git_cwd) << "the directory belonged to the machine the pane left";
    EXPECT_EQ(v().home_identity, "me@home");
    EXPECT_NE(v().effective_host_id(), 0u);
    EXPECT_FALSE(v().spawnable_cwd());

    peer.send({DaemonMsg::RemoteContext{std::nullopt}});
    ASSERT_TRUE(until([&] { return !v().terminal.remote_context(); }));
    output("y");
    ASSERT_TRUE(until([&] { return v().identity == "me@home"; }));
    EXPECT_FALSE(v().hop_target);
}

TEST_F(PaneStatusTest, FocusMarksAnAgentResultReadUnlessItWasKeptUnreadOnce) {
    window().blur();
    settle();
    app.update(view, [](tv::TerminalView& t, Context<tv::TerminalView>& cx) {
        t.agent_result_unread = true;
        t.keep_unread_on_focus = true;
        t.record_agent_read_mark(3, cx.app());
    });
    const auto mark = [&] { return app.try_global<tv::AgentReadMarks>()->marks.at({0, 7}); };
    EXPECT_TRUE(mark().unread);
    window().focus(v().focus_handle);
    settle();
    EXPECT_TRUE(v().agent_result_unread);
    EXPECT_FALSE(v().keep_unread_on_focus);
    window().blur();
    settle();
    window().focus(v().focus_handle);
    settle();
    EXPECT_FALSE(v().agent_result_unread);
    EXPECT_FALSE(mark().unread);
    EXPECT_EQ(mark().seen_seq, 3u);
}

TEST_F(PaneStatusTest, FollowUpsWaitForAPromptLikeLineThatStaysPut) {
    app.update(view, [](tv::TerminalView& t, Context<tv::TerminalView>& cx) {
        t.queue_follow_up({std::nullopt, std::string(), std::string("cd /srv"), std::string("ls")},
                          tv::FollowUpWait{12s, std::nullopt, true}, cx);
    });
    ASSERT_EQ(v().follow_ups.size(), 2u);
    output("me@box's password: ");
    advance(1000ms);
    EXPECT_EQ(v().follow_ups.size(), 2u) << "a credential question is no prompt";
    output("\r\nme@box:~$ ");
    ASSERT_TRUE(until([&] { return v().follow_ups.empty(); }));
    EXPECT_EQ(next_input(), "cd /srv\r");
    EXPECT_EQ(next_input(), "ls\r");
}

// The last line with text on the screen, which the prompt reading looks
// at after every output: rows of blanks below it are passed over, and only
// they; a tab, a combining mark or another space character is text.
TEST_F(PaneStatusTest, TheLastVisibleLineIsTheLowestRowWithText) {
    struct Case {
        const char* output;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"me@box:~$ \r\n\r\n\r\n", "me@box:~$"},
        {"top\r\n\t\r\n", "top"},
        {"top\r\n \xcc\x81", " \xcc\x81"},
        {"top\r\n\xe3\x80\x80", "\xe3\x80\x80"},
        {"a\r\n\x1b[41m \x1b[0m\r\n", "a"},
        {"one\r\n\r\ntwo  \r\n\r\n", "two"},
    };
    for (const auto& c : cases) {
        output("\x1b[?2004l\x1b[H\x1b[2J");
        ASSERT_TRUE(until([&] { return (v().terminal.term->lock()->mode() & lorv_vt::BRACKETED_PASTE) == 0; }));
        output(c.output);
        // A mode set after the case's text: once it is on, the text is parsed.
        program_sets("\x1b[?2004h", lorv_vt::BRACKETED_PASTE);
        EXPECT_EQ(v().last_visible_line(), c.line) << c.output;
    }
}

TEST_F(PaneStatusTest, AQueueOfEmptyLinesStartsNothing) {
    app.update(view, [](tv::TerminalView& t, Context<tv::TerminalView>& cx) {
        t.queue_follow_up({std::string()}, tv::FollowUpWait{}, cx);
    });
    EXPECT_TRUE(v().follow_ups.empty());
}

// --- the shared git status cache ----------------------------------------------

TEST(GitStatusCache, ThrottledRefreshesOfOneRepositoryStartOneProbePer1500ms) {
    tv::GitStatusCache cache;
    const tv::HostId host{0};
    const lorv::ui::Instant t0{};
    ASSERT_TRUE(tv::begin_git_probe(cache, host, "/r/a", true, t0));
    lorv_core::git::RepoSnapshot snap{"/r", "/r", "main", std::pair{3u, 1u}};
    EXPECT_FALSE(tv::land_git_probe(cache, host, "/r/a", snap, t0));
    EXPECT_EQ(tv::cached_git_status(cache, host, "/r/a"), (lorv_core::git::GitStatus{"main", 3, 1}));
    // A sibling directory of the same repository shares its probe time once known.
    tv::land_git_probe(cache, host, "/r/b", snap, t0);
    EXPECT_FALSE(tv::begin_git_probe(cache, host, "/r/a", true, t0 + 1s));
    EXPECT_TRUE(tv::begin_git_probe(cache, host, "/r/a", true, t0 + 2s));
}

TEST(GitStatusCache, AnUnthrottledRefreshDuringAProbeRepeatsItOnceItLands) {
    tv::GitStatusCache cache;
    const tv::HostId host{0};
    ASSERT_TRUE(tv::begin_git_probe(cache, host, "/x", false, {}));
    EXPECT_FALSE(tv::begin_git_probe(cache, host, "/x", false, {}));
    EXPECT_FALSE(tv::begin_git_probe(cache, host, "/x", false, {}));
    EXPECT_TRUE(tv::land_git_probe(cache, host, "/x", std::nullopt, {})) << "asked again while running";
    EXPECT_FALSE(tv::cached_git_status(cache, host, "/x")) << "outside any repository";
    ASSERT_TRUE(tv::begin_git_probe(cache, host, "/x", false, {}));
    EXPECT_FALSE(tv::land_git_probe(cache, host, "/x", std::nullopt, {}));
}

}  // namespace

namespace {

TEST_F(PaneStatusTest, ARelinkMovesThePaneOntoTheNewLinkAndDropsTheOldWrite) {
    output("old screen");
    ASSERT_TRUE(until([&] { return screen(v().terminal).find("old screen") != std::string::npos; }));
    peer.server = UnixStream{};
    ASSERT_TRUE(until([&] { return v().title.ends_with("disconnected"); }));

    auto pair = UnixStream::pair();
    ASSERT_TRUE(pair);
    UnixStream server = std::move(pair->second);
    app.update(view, [&](tv::TerminalView& t, Context<tv::TerminalView>& cx) {
        t.clipboard_write_in_flight = true;
        auto r = t.adopt_relink(std::move(pair->first), {}, pt::PaneRoute::local(), protocol::WinSize{100, 30, 8, 17}, cx);
        ASSERT_TRUE(r) << r.error().to_string();
    });
    EXPECT_EQ(v().title, "lorv");
    EXPECT_FALSE(v().terminal.lost_seen);
    EXPECT_FALSE(v().clipboard_write_in_flight);
    EXPECT_EQ(v().link_generation, 1u);
    EXPECT_EQ(screen(v().terminal).find("old screen"), std::string::npos) << "reset for the replay";

    ASSERT_TRUE(server.write_all(wire({DaemonMsg::Output{bytes("replayed")}})));
    ASSERT_TRUE(until([&] { return screen(v().terminal).find("replayed") != std::string::npos; }));
    // The size goes out again on the new link, then typing does.
    peer.server = std::move(server);
    auto first = peer.next_client_msg(10s);
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::holds_alternative<ClientMsg::Resize>(first->msg)) << first->debug();
    key("x", "x");
    EXPECT_EQ(next_input(), "x");
}

// --- notices and history ------------------------------------------------------

class PaneNoticeTest : public PaneStatusTest {
protected:
    pt::DesktopNotificationBridge bridge{platform};

    std::vector<DesktopNotification> notices() {
        settle();
        std::vector<DesktopNotification> out;
        for (auto& n : platform.notifications_) out.push_back(n.notification);
        platform.notifications_.clear();
        return out;
    }
    void prompt(bool at) { peer.send({DaemonMsg::Prompt{true, at, std::nullopt}}); }
    void agent_turn(AgentStatus status, std::optional<std::string> message = std::nullopt) {
        lorv_core::config::cli_agent::AgentSessionState s;
        s.status = status;
        s.rich = true;
        s.session_id = "s1";
        s.message = std::move(message);
        peer.send({DaemonMsg::AgentStatus{s}});
        ASSERT_TRUE(until([&] { return v().agent_status_seen == status; }));
    }
};

TEST_F(PaneNoticeTest, ALongCommandIsAnnouncedByItsCommandLineWhileTheWindowIsNotActive) {
    // The shell sits at its prompt before the commands start.
    prompt(true);
    ASSERT_TRUE(until([&] { return v().terminal.at_prompt() && !v().poll.command_started; }));
    // The title names the pane, not the command.
    output("\x1b]0;root@vm: ~\x07");
    ASSERT_TRUE(until([&] { return v().title == "root@vm: ~"; }));
    notices();
    struct Case {
        std::chrono::seconds runs;
        bool active;
        std::string reported;  // the command line as the shell integration writes it
        std::vector<std::string> bodies;
    };
    const std::vector<Case> cases = {
        {12s, false, "make -j4", {"make -j4 \u2014 finished after 12s"}},
        {12s, false, "printf '100%25'%0Adone", {"printf '100%' done \u2014 finished after 12s"}},
        {12s, false, "", {"Command finished after 12s"}},
        {12s, true, "make", {}},
        {9s, false, "make", {}},
    };
    for (const auto& c : cases) {
        test_window().simulate_active(c.active);
        output("\x1b]133;B\x07");
        if (!c.reported.empty()) output("\x1b]133;C;" + c.reported + "\x07");
        prompt(false);
        ASSERT_TRUE(until([&] { return v().poll.command_started.has_value(); }));
        platform.advance_clock(c.runs);
        // The next prompt clears what the shell reported before the poll sees it.
        output("\x1b]133;B\x07");
        prompt(true);
        ASSERT_TRUE(until([&] { return !v().poll.command_started; }));
        std::vector<std::string> bodies;
        for (const auto& n : notices()) {
            EXPECT_EQ(n.title, "lorv");
            bodies.push_back(n.body);
        }
        EXPECT_EQ(bodies, c.bodies) << c.runs.count() << "s, active " << c.active << ", " << c.reported;
    }
}

// The state tick follows the pane's events: a still pane arms no timer
// for it, and the next event is taken without the clock moving on more
// than the fixture's step.
TEST_F(PaneNoticeTest, AStillPaneWaitsForNothingAndItsNextEventTicksAtOnce) {
    window().blur();  // no cursor blink either
    prompt(true);
    ASSERT_TRUE(until([&] { return v().poll.at_prompt_seen; }));
    advance(1000ms);
    EXPECT_EQ(platform.test_dispatcher().pending_timers(), 0u);
    prompt(false);
    ASSERT_TRUE(eventually([&] {
        platform.run_until_parked();
        return v().poll.command_started.has_value();
    }));
    EXPECT_FALSE(v().poll.at_prompt_seen);
    // Events closer together than the tick's interval ride on one tick at
    // its end.
    prompt(true);
    ASSERT_TRUE(eventually([&] {
        platform.run_until_parked();
        return v().terminal.at_prompt();
    }));
    EXPECT_TRUE(v().poll.command_started.has_value()) << "ticked before the interval was over";
    ASSERT_TRUE(until([&] { return !v().poll.command_started; }));
}

TEST_F(PaneNoticeTest, ARichAgentsTurnsAreAnnouncedUnderItsName) {
    test_window().simulate_active(false);
    // A result in a pane without the focus is unread.
    window().blur();
    peer.send({DaemonMsg::Agent{lorv_core::config::cli_agent::CLIAgent::Codex}});
    ASSERT_TRUE(until([&] { return v().terminal.foreground_agent().has_value(); }));
    const std::string name(lorv_core::config::cli_agent::label(lorv_core::config::cli_agent::CLIAgent::Codex));
    // Done straight from no status says nothing.
    agent_turn(AgentStatus::Done);
    EXPECT_TRUE(notices().empty());

    agent_turn(AgentStatus::Working);
    platform.advance_clock(7s);
    agent_turn(AgentStatus::Done);
    auto got = notices();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].title, name);
    EXPECT_EQ(got[0].body, "Finished after 7s");
    EXPECT_TRUE(v().agent_result_unread);

    agent_turn(AgentStatus::Waiting);
    got = notices();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, "Waiting for your input");
    agent_turn(AgentStatus::Done);
    got = notices();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, "Turn finished") << "no turn start was seen";
}

TEST_F(PaneNoticeTest, AFinishedCommandIsRecordedInTheHistoryAtTheNextPrompt) {
    prompt(true);
    output("\x1b]133;C;make test\x07");
    ASSERT_TRUE(until([&] { return v().terminal.running_command() == "make test"; }));
    prompt(false);
    ASSERT_TRUE(until([&] { return v().history && v().history->pending(); }));
    EXPECT_EQ(v().history->pending()->command, "make test");
    peer.send({DaemonMsg::Prompt{true, true, 2}});
    ASSERT_TRUE(until([&] { return !v().history->pending(); }));
    const auto store = lorv_testing::read_file(config_dir.path() / "history.d" / "global");
    EXPECT_NE(store.find("\tmake test\n"), std::string::npos) << store;
    EXPECT_NE(store.find("\t2\t"), std::string::npos) << "with its exit status: " << store;
}

// A notice of a pane on another machine says which machine (the route's
// name) and which workspace it comes from.
TEST_F(PaneNoticeTest, ANoticeNamesThePanesMachineAndWorkspace) {
    namespace session = lorv_core::config::session;
    namespace machine = lorv_core::layout::machine;
    const session::RemoteTarget target{session::RemoteTarget::Direct{"me", "box", 22}};
    const session::WorkspaceId remote_ws = session::WorkspaceId::new_v4();
    session::WindowView shown = session::WindowView::on_remote(
        session::RemoteRef{target, remote_ws, session::RouteSnapshot{"Build box", "me", "box", 22}});
    lorv_app::workspaces::WorkspaceStore::install(app, session::WindowViews{{shown}, std::nullopt});
    machine::Machine tree;
    machine::Workspace api;
    api.id = remote_ws;
    api.name = "api";
    api.tabs.push_back(machine::Tab{lorv_core::base::Uuid::new_v4(), {}, {}, machine::PaneNode::leaf(4)});
    tree.workspaces.push_back(api);
    lorv_app::layout_sync::MachineMirrors::store(app, target.host_id(), tree);
    const auto notify = [&] {
        view.update(app, [](tv::TerminalView& v, Context<tv::TerminalView>& cx) { v.notify_pane(std::nullopt, "done", cx); });
        auto got = notices();
        return got.size() == 1 ? got[0].title : "<" + std::to_string(got.size()) + " notices>";
    };
    EXPECT_EQ(notify(), "lorv");
    v().remote_target = target;
    EXPECT_EQ(notify(), "Build box");
    v().workspace_id = shown.id;
    EXPECT_EQ(notify(), "Build box \u00b7 api");
}

// Tab rows and the sidebar read the title the pane states, never the
// product name or a blank one; a plain shell states its user@host.
TEST_F(PaneStatusTest, TheStatedTitle) {
    struct Case {
        std::string title;
        std::optional<std::string> identity;
        bool agent;
        std::optional<std::string> stated;
    };
    const std::vector<Case> cases = {
        {"  vim notes  ", std::nullopt, false, "vim notes"},
        {"lorv", std::nullopt, false, std::nullopt},
        {"   ", std::nullopt, false, std::nullopt},
        {"vim", "me@box", false, "me@box"},
        {"Fixing tests", "me@box", true, "Fixing tests"},
        {" lorv ", "me@box", true, "me@box"},
        {"lorv", std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        peer.send({DaemonMsg::Agent{c.agent ? std::optional(lorv_core::config::cli_agent::CLIAgent::Claude) : std::nullopt}});
        ASSERT_TRUE(until([&] { return v().terminal.foreground_agent().has_value() == c.agent; }));
        v().title = c.title;
        v().identity = c.identity;
        const auto stated = v().stated_title();
        EXPECT_EQ(stated ? std::optional<std::string>(*stated) : std::nullopt, c.stated) << c.title;
    }
    // The tab's label view takes the stated title.
    v().title = "lorv";
    v().identity = "me@box";
    const lorv_app::window::model::Tab tab(lorv_app::pane_tree::Pane(lorv_app::pane_tree::PaneSlot::terminal(view)));
    EXPECT_EQ(tab.label_view(&window(), app).title, "me@box");
}

// The tab strip, the sidebar and the switcher read a tab's agent and its
// status from the label view: an agent whose hooks never reported is idle,
// a reported session gives its status, and without an agent in the
// foreground there is no status even when a session state lingers.
TEST_F(PaneStatusTest, TheTabsAgentStatus) {
    using lorv_core::config::cli_agent::CLIAgent;
    struct Case {
        std::optional<CLIAgent> agent;
        std::optional<AgentStatus> reported;  // none: no session state
        std::optional<AgentStatus> shown;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {CLIAgent::Codex, std::nullopt, AgentStatus::Idle},
        {CLIAgent::Codex, AgentStatus::Working, AgentStatus::Working},
        {CLIAgent::Gemini, AgentStatus::Done, AgentStatus::Done},
        {std::nullopt, AgentStatus::Waiting, std::nullopt},
    };
    const lorv_app::window::model::Tab tab(lorv_app::pane_tree::Pane(lorv_app::pane_tree::PaneSlot::terminal(view)));
    for (const auto& c : cases) {
        std::optional<lorv_core::config::cli_agent::AgentSessionState> state;
        if (c.reported) {
            state.emplace();
            state->status = *c.reported;
        }
        peer.send({DaemonMsg::Agent{c.agent}});
        peer.send({DaemonMsg::AgentStatus{state}});
        ASSERT_TRUE(until([&] {
            const auto s = v().terminal.agent_session();
            // The status too: the previous case's session state is still there
            // until this case's arrives.
            return v().terminal.foreground_agent() == c.agent && s.has_value() == c.reported.has_value() &&
                   (!s || s->status == *c.reported);
        }));
        for (lorv::ui::Window* w : {&window(), static_cast<lorv::ui::Window*>(nullptr)}) {
            const auto label = tab.label_view(w, app);
            EXPECT_EQ(label.agent, c.agent);
            EXPECT_EQ(label.agent_status, c.shown) << (c.agent ? int(*c.agent) : -1);
        }
    }
}

TEST_F(PaneStatusTest, TheDisplayHome) {
    lorv_testing::ScopedEnv home("HOME", "");
    lorv_testing::ScopedEnv profile("USERPROFILE", "/users/me");
    EXPECT_EQ(v().display_home(app), "/users/me");
    {
        lorv_testing::ScopedEnv set("HOME", "/home/me");
        EXPECT_EQ(v().display_home(app), "/home/me");
    }
    // Another machine's pane: the home its server reported, when known.
    v().host_id = 9;
    EXPECT_EQ(v().display_home(app), std::nullopt);
    lorv_app::hosts::HostLinks::insert(app, lorv_core::config::HostId{9}, nullptr, "/srv/me");
    EXPECT_EQ(v().display_home(app), "/srv/me");
    // While the link is down its paths still read from that home ("~"
    // stays "~" in its tabs' labels).
    lorv_app::hosts::HostLinks::remove(app, lorv_core::config::HostId{9});
    EXPECT_EQ(v().display_home(app), "/srv/me");
}

TEST(NoticeTexts, TitlesAndBodies) {
    EXPECT_EQ(tv::notice_title(std::nullopt, std::nullopt, std::nullopt), "lorv");
    EXPECT_EQ(tv::notice_title("Codex", std::nullopt, "api"), "Codex \u00b7 api");
    EXPECT_EQ(tv::notice_title(std::nullopt, "box", "api"), "box \u00b7 api");
    EXPECT_EQ(tv::notice_title(std::nullopt, std::nullopt, "api"), "api");
    EXPECT_EQ(tv::command_finished_body("   ", 12), "Command finished after 12s");
    EXPECT_EQ(tv::command_finished_body(" make ", 3), "make \u2014 finished after 3s");
}

TEST_F(PaneStatusTest, LoopbackLinksAreForwardedOnlyForARoutedPane) {
    lorv_testing::LogCapture log;
    const auto plan = [&](pt::PaneRoute route, bool forward) {
        lorv_core::config::Config c;
        c.ssh_loopback_forward = forward;
        app.set_global(lorv_app::config::Config(c));
        v().terminal.route = std::move(route);
        return v().loopback_plan(app);
    };
    const pt::PaneRoute routed{pt::PaneRoute::Routed{}};
    const pt::PaneRoute unroutable{pt::PaneRoute::Unroutable{"no program"}};
    EXPECT_FALSE(plan(pt::PaneRoute::local(), true));
    EXPECT_TRUE(plan(routed, true));
    EXPECT_FALSE(plan(routed, false));
    const std::string warning = "lorv_app::terminal::view | remote workspace has no connection spec; not forwarding localhost links";
    EXPECT_EQ(std::ranges::count(log.lines(), warning), 0);
    EXPECT_FALSE(plan(unroutable, true));
    EXPECT_EQ(std::ranges::count(log.lines(), warning), 1);
}

// A development server's address printed in a pane of another machine
// reached through a local program: with forwarding on it opens here; with it
// off it is not opened (the pane says where it lives).
TEST_F(PaneStatusTest, ARoutedPanesLocalhostAddressOpensHereWhileForwardingIsOn) {
    v().terminal.route = pt::PaneRoute{pt::PaneRoute::Routed{}};
    v().host_id = 5;
    output("serving at localhost:5173/app\r\n");
    ASSERT_TRUE(until([&] { return v().last_visible_line() == "serving at localhost:5173/app"; }));
    for (bool forward : {false, true}) {
        lorv_core::config::Config c;
        c.ssh_loopback_forward = forward;
        app.set_global(lorv_app::config::Config(c));
        platform.opened_urls_.clear();
        v().open_link_at({14, 0}, window(), app);
        EXPECT_EQ(platform.opened_urls_, forward ? std::vector<std::string>{"http://localhost:5173/app"}
                                                 : std::vector<std::string>{});
    }
}

// A command quicker than the state poll is never seen running; its prompt
// still makes the pane read its repository again, and the repository's
// other readers hear of it.
TEST_F(PaneNoticeTest, APromptAfterAQuickCommandReadsTheRepositoryAgain) {
    lorv_testing::GitRepo repo;
    repo.write("a.txt", "one\n");
    repo.commit_all("first");
    std::vector<std::filesystem::path> told;
    lorv_app::hooks::Seams::of(app).git.pane_read_repository = [&](App&, tv::HostId, const std::filesystem::path& root) {
        told.push_back(root);
    };
    const auto counts = [&]() -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
        const auto* cache = app.try_global<tv::GitStatusCache>();
        const auto st = cache ? tv::cached_git_status(*cache, tv::HostId{0}, repo.dir()) : std::nullopt;
        if (!st) return std::nullopt;
        return std::pair{st->added, st->deleted};
    };
    peer.send({DaemonMsg::Cwd{repo.path()}, DaemonMsg::Prompt{true, true, std::nullopt}});
    ASSERT_TRUE(until([&] { return counts() == std::pair{0u, 0u}; }));
    ASSERT_TRUE(until([&] { return !told.empty(); }));
    EXPECT_EQ(told.back(), std::filesystem::canonical(repo.dir()));

    // `echo two >> a.txt`, run and done between two ticks of the poll.
    repo.write("a.txt", "one\ntwo\n");
    told.clear();
    peer.send({DaemonMsg::Prompt{true, false, std::nullopt}, DaemonMsg::Prompt{true, true, 0}});
    ASSERT_TRUE(until([&] { return counts() == std::pair{1u, 0u}; })) << "the counts stayed as they were";
    EXPECT_FALSE(v().poll.command_started);
    ASSERT_TRUE(until([&] { return !told.empty(); }));
    EXPECT_EQ(told.back(), std::filesystem::canonical(repo.dir()));
}

}  // namespace
