// The pane typed into is read by the interface loop: its echo is taken in
// the loop's own turn, shown before the pane reads what it says, and the
// link goes back to the reader thread when the pane loses the focus, with
// nothing lost on the way.

#include "lorv_app/terminal/link/peer.hpp"
#include "server_view_fixture.hpp"

namespace {

using namespace pane_testing;
using namespace lorv::ui;

class LoopViewTest : public view_testing::ServerViewTest {
protected:
    // Reads the loop's watches until `done`.
    bool until(const std::function<bool()>& done) {
        return eventually([&] {
            settle();
            return done();
        });
    }
};

TEST_F(LoopViewTest, TheFocusedPaneIsReadByTheLoopAndHandedBackWhenItLosesTheFocus) {
    platform.test_dispatcher().enable_fd_watches();
    open("stty -echo; while read -r line; do echo \"got-$line\"; done");
    ASSERT_TRUE(until([&] { return v().terminal.reads_on_loop(); }));
    EXPECT_EQ(platform.test_dispatcher().watches(), 1u);

    type("one");
    ASSERT_TRUE(until([&] { return screen(v().terminal).find("got-one") != std::string::npos; })) << screen(v().terminal);

    window().blur();
    settle();
    EXPECT_FALSE(v().terminal.reads_on_loop());
    EXPECT_EQ(platform.test_dispatcher().watches(), 0u);
    // The thread reads it now, without the loop.
    v().terminal.writer->send(protocol::ClientMsg::Input{bytes("two\n")});
    ASSERT_TRUE(shows(v().terminal, "got-two")) << screen(v().terminal);

    window().focus(v().focus_handle);
    ASSERT_TRUE(until([&] { return v().terminal.reads_on_loop(); }));
    type("three");
    ASSERT_TRUE(until([&] { return screen(v().terminal).find("got-three") != std::string::npos; })) << screen(v().terminal);
    const auto text = screen(v().terminal);
    EXPECT_LT(text.find("got-one"), text.find("got-two"));
    EXPECT_LT(text.find("got-two"), text.find("got-three"));
}

// The output read on the loop goes out in its frame first; the prompt on
// it is read straight after, still in the turn that read it.
TEST_F(LoopViewTest, AnEchoGoesOutBeforeThePromptOnItIsReadInTheSameTurn) {
    platform.test_dispatcher().enable_fd_watches();
    open("stty -echo; while read -r line; do printf 'got-%s\\r\\nme@box:~$ ' \"$line\"; done");
    // The pane at the size it is laid out at, and a frame drawn at that
    // size: output after a resize rightly asks for a whole frame.
    ASSERT_TRUE(until([&] {
        const auto drawn = v().scroll_handle->metrics();
        const auto rows = int(v().terminal.last_rows);
        return v().terminal.reads_on_loop() && int(v().terminal.term->lock()->screen_lines()) == rows &&
               drawn.screen_lines == rows;
    }));
    ASSERT_NE(v().identity, "me@box");
    std::vector<std::string> known_at_present;
    platform.window(0).on_present([&] { known_at_present.push_back(v().identity.value_or("-")); });

    v().terminal.writer->send(protocol::ClientMsg::Input{bytes("one\n")});
    // A turn of the loop at a time, the test's frames not drawn in between.
    ASSERT_TRUE(eventually([&] {
        platform.test_dispatcher().run_ready();
        return screen(v().terminal).find("got-one") != std::string::npos;
    })) << screen(v().terminal);
    EXPECT_EQ(v().identity, "me@box") << "read in the turn that read the prompt";
    ASSERT_EQ(known_at_present.size(), 1u) << "the output's strip, in the same turn";
    EXPECT_NE(known_at_present[0], "me@box") << "the strip went out before the prompt was read";

    // The next line's echo and prompt the same way, in order.
    v().terminal.writer->send(protocol::ClientMsg::Input{bytes("two\n")});
    ASSERT_TRUE(eventually([&] {
        platform.test_dispatcher().run_ready();
        return screen(v().terminal).find("got-two") != std::string::npos;
    })) << screen(v().terminal);
    const auto text = screen(v().terminal);
    EXPECT_LT(text.find("got-one"), text.find("got-two"));
    EXPECT_EQ(v().identity, "me@box");
}

}  // namespace
