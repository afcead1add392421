// The pane view over a real server: clearing the scrollback reaches the
// server's replay and gives a program reading keys one form feed, and a
// server that dies leaves the pane shown disconnected.

#include <csignal>

#include "lorv_app/terminal/view/view_actions.hpp"
#include "server_view_fixture.hpp"

namespace {

using namespace pane_testing;
using namespace lorv::ui;
namespace tv = lorv_app::terminal::view;

using ServerLinkTest = view_testing::ServerViewTest;

TEST_F(ServerLinkTest, ClearedScrollbackStaysClearedForAPaneAttachedAgain) {
    open("seq 1 200; echo numbers-done; exec /bin/sh");
    ASSERT_TRUE(shows(v().terminal, "numbers-done")) << screen(v().terminal);
    ASSERT_GT(v().terminal.term->lock()->history_size(), 100);

    ASSERT_TRUE(window().dispatch_action(tv::terminal_actions::ClearScrollback{}));
    EXPECT_EQ(v().terminal.term->lock()->history_size(), 0);
    EXPECT_NE(screen(v().terminal).find("numbers-done"), std::string::npos) << "the screen itself stays";
    // The server reads the pane's messages in order: once this echo shows,
    // the clear before it has been handled.
    type("echo after-$((40+2))");
    ASSERT_TRUE(shows(v().terminal, "after-42")) << screen(v().terminal);
    EXPECT_EQ(screen(v().terminal).find("\n150\n"), std::string::npos);

    auto again = pt::RemoteTerminal::attach_on(pt::PaneRoute::local(), v().pane_id);
    ASSERT_TRUE(again) << again.error().to_string();
    ASSERT_TRUE(shows(*again, "after-42")) << screen(*again);
    const auto replayed = screen(*again);
    EXPECT_NE(replayed.find("numbers-done"), std::string::npos) << replayed;
    EXPECT_EQ(replayed.find("\n150\n"), std::string::npos) << replayed;
    EXPECT_LT(again->term->lock()->history_size(), 10);
}

// Clears the scrollback of a pane whose terminal is in `mode`, types
// `typed` and Enter, and finds what the program read (two bytes, in hex).
class ClearFormFeed : public view_testing::ServerViewTest {
protected:
    void clear_then_type(const std::string& mode, std::string_view typed, const std::string& read) {
        open("stty " + mode + "; echo reading; dd bs=1 count=2 2>/dev/null | od -An -tx1; echo read-$((40+2)); exec sleep 600");
        ASSERT_TRUE(shows(v().terminal, "reading")) << screen(v().terminal);
        ASSERT_TRUE(window().dispatch_action(tv::terminal_actions::ClearScrollback{}));
        type(typed);
        ASSERT_TRUE(shows(v().terminal, "read-42")) << screen(v().terminal);
        EXPECT_NE(screen(v().terminal).find(read), std::string::npos) << screen(v().terminal);
    }
};

// A program that reads keys itself (as a line editor does, the terminal
// out of canonical mode) gets exactly one form feed, before the key typed
// next, and draws itself again.
TEST_F(ClearFormFeed, AProgramReadingKeysGetsOneFormFeed) { clear_then_type("raw -echo", "x", "0c 78"); }

// One reading whole lines gets none: it would be the start of its next line.
TEST_F(ClearFormFeed, AProgramReadingLinesGetsNone) { clear_then_type("icanon echo", "x", "78 0a"); }

TEST_F(ServerLinkTest, AKilledServerLeavesThePaneShownDisconnected) {
    open("echo pane-up; exec /bin/sh");
    ASSERT_TRUE(shows(v().terminal, "pane-up")) << screen(v().terminal);
    bool exited = false;
    auto sub = app.subscribe<tv::ChildExited, tv::TerminalView>(view, [&](auto&, const auto&, App&) { exited = true; });

    const pid_t pid = server.dir().recorded_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(eventually([&] {
        settle();
        return v().title.ends_with("disconnected");
    })) << v().title;
    EXPECT_FALSE(exited);
    EXPECT_TRUE(v().terminal.lost_seen);
    // The pane keeps its screen and takes no more input.
    type("echo never");
    EXPECT_NE(screen(v().terminal).find("pane-up"), std::string::npos);
    EXPECT_EQ(screen(v().terminal).find("never"), std::string::npos);
    EXPECT_TRUE(view.read(app) != nullptr);
}

}  // namespace
