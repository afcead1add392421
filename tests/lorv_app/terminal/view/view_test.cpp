// The pane view on the test platform, over a pane record whose server end
// is played by the test: keys, committed text, paste, focus, mouse and a
// lost link, through the window's real event paths.

#include "lorv_app/terminal/view/view.hpp"

#include "lorv_app/core/app_config.hpp"
#include "lorv_ui/test_platform.hpp"

#include "../../pane_transport/peer.hpp"

namespace {

using namespace pane_testing;
using namespace lorv::ui;
namespace tv = lorv_app::terminal::view;

class TerminalViewTest : public ::testing::Test {
protected:
    TestPlatform platform;
    App app{platform};
    Peer peer;
    Entity<tv::TerminalView> view;
    WindowId window_id = 0;

    void SetUp() override {
        view = tv::TerminalView::with_terminal(app, std::move(*peer.rt), 7);
        peer.rt.reset();
        WindowOptions o;
        o.size = {640, 408};
        window_id = app.open_window(o, [this](Window&, App&) { return AnyView(view); });
        settle();
        window().focus(view.read(app)->focus_handle);
        settle();
    }
    Window& window() { return *app.window(window_id); }
    TestWindow& test_window() { return platform.window(0); }
    void settle() {
        platform.run_until_parked();
        platform.advance_clock(std::chrono::milliseconds(10));
        platform.run_until_parked();
    }
    tv::TerminalView& v() { return *const_cast<tv::TerminalView*>(view.read(app)); }

    std::string next_input() {
        while (auto m = peer.next_client_msg(10s)) {
            if (auto* in = std::get_if<ClientMsg::Input>(&m->msg)) return std::string(in->bytes.begin(), in->bytes.end());
        }
        return "<none>";
    }
    // Feeds output and waits until the emulator has the mode bit.
    void program_sets(std::string_view seq, std::uint32_t bit) {
        peer.send({DaemonMsg::Output{bytes(seq)}});
        ASSERT_TRUE(eventually([&] { return (v().terminal.term->lock()->mode() & bit) != 0; }));
    }
    void key(const char* stroke, const char* text = nullptr) {
        auto k = *Keystroke::parse(stroke);
        if (text) k.key_char = text;
        test_window().simulate(KeyDownEvent{k, false});
        settle();
    }
};

TEST_F(TerminalViewTest, KeysReachTheProgramEncoded) {
    key("ctrl-c");
    EXPECT_EQ(next_input(), "\x03");
    key("up");
    EXPECT_EQ(next_input(), "\x1b[A");
    program_sets("\x1b[?1h", lorv_vt::APP_CURSOR);
    key("up");
    EXPECT_EQ(next_input(), "\x1bOA");
    program_sets("\x1b[>1u", lorv_vt::DISAMBIGUATE_ESC_CODES);
    key("escape");
    EXPECT_EQ(next_input(), "\x1b[27u");
}

TEST_F(TerminalViewTest, InputMethodCommitsTextAndKeepsMarkedText) {
    auto* handler = test_window().input_handler();
    ASSERT_NE(handler, nullptr);
    handler->replace_and_mark_text_in_range(std::nullopt, "n", std::nullopt);
    settle();
    EXPECT_EQ(v().marked_text, "n");
    handler->replace_text_in_range(std::nullopt, "ñ");
    settle();
    EXPECT_EQ(v().marked_text, "");
    EXPECT_EQ(next_input(), "ñ");
}

TEST_F(TerminalViewTest, BracketedPasteDropsEscapesSoTheTextCannotLeaveTheBracket) {
    platform.write_clipboard(ClipboardItem{{ClipboardEntry::of_text("a\r\nb\x1b[201~rm -rf ~\n")}});
    key("ctrl-shift-v");
    EXPECT_EQ(next_input(), "a\rb\x1b[201~rm -rf ~\r");
    program_sets("\x1b[?2004h", lorv_vt::BRACKETED_PASTE);
    key("ctrl-shift-v");
    EXPECT_EQ(next_input(), "\x1b[200~a\nb[201~rm -rf ~\n\x1b[201~");
}

TEST_F(TerminalViewTest, FilesDroppedAreQuotedAndPastedWithATrailingSpace) {
    app.update(view, [&](tv::TerminalView& t, Context<tv::TerminalView>& cx) {
        t.on_drop({"/tmp/a b", "/tmp/c"}, window(), cx);
    });
    EXPECT_EQ(next_input(), "'/tmp/a b' /tmp/c ");
}

TEST_F(TerminalViewTest, FocusReportsOnlyWhenAskedFor) {
    program_sets("\x1b[?1004h", lorv_vt::FOCUS_IN_OUT);
    window().blur();
    settle();
    EXPECT_EQ(next_input(), "\x1b[O");
    window().focus(v().focus_handle);
    settle();
    EXPECT_EQ(next_input(), "\x1b[I");
}

TEST_F(TerminalViewTest, MouseReportsInSgrAndSelectionWithoutReporting) {
    peer.send({DaemonMsg::Output{bytes("hello   \r\nworld")}});
    ASSERT_TRUE(eventually([&] { return v().terminal.term->lock()->cursor().line == 1; }));
    // Without reporting a drag selects; the copy drops the trailing spaces when asked to.
    test_window().simulate(MouseDownEvent{MouseButton::Left, {1, 1}, {}, 1, false});
    test_window().simulate(MouseMoveEvent{{8 * 7 + 1, 1}, MouseButton::Left, {}});
    test_window().simulate(MouseUpEvent{MouseButton::Left, {8 * 7 + 1, 1}, {}, 1});
    settle();
    auto cfg = lorv_app::core::config::Config{};
    cfg.clipboard_trim_trailing_spaces = true;
    app.set_global(cfg);
    key("ctrl-shift-c");
    ASSERT_TRUE(platform.read_clipboard());
    EXPECT_EQ(platform.read_clipboard()->text(), "hello");

    program_sets("\x1b[?1000h\x1b[?1006h", lorv_vt::SGR_MOUSE);
    test_window().simulate(MouseDownEvent{MouseButton::Left, {8 * 3 + 1, 17 * 2 + 1}, {}, 1, false});
    settle();
    EXPECT_EQ(next_input(), "\x1b[<0;4;3M");
    test_window().simulate(MouseUpEvent{MouseButton::Left, {8 * 3 + 1, 17 * 2 + 1}, {}, 1});
    settle();
    EXPECT_EQ(next_input(), "\x1b[<0;4;3m");
}

TEST_F(TerminalViewTest, ALostLinkKeepsThePaneAndShowsItDisconnected) {
    bool exited = false;
    auto sub = app.subscribe<tv::ChildExited, tv::TerminalView>(view, [&](auto&, const auto&, App&) { exited = true; });
    peer.server = UnixStream{};
    ASSERT_TRUE(eventually([&] {
        settle();
        return v().title.ends_with("disconnected");
    }));
    EXPECT_FALSE(exited);
    key("a", nullptr);
    EXPECT_TRUE(v().terminal.lost_seen);
}

}  // namespace
