// The pane's status through its event handling and state poll: settled
// titles, colour queries, the bell, identity across SSH hops, agent read
// marks, follow-up commands and the git status cache.

#include "lorv_app/terminal/view/pane_status.hpp"

#include <fmt/format.h>

#include "lorv_kit/theme.hpp"
#include "view_fixture.hpp"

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
    lorv_app::core::config::Config cfg;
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

}  // namespace
