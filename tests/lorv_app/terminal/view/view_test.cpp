// The pane view on the test platform, over a pane record whose server end
// is played by the test: keys, committed text, paste, focus, mouse and a
// lost link, through the window's real event paths.

#include <sys/socket.h>

#include <cstring>

#include "lorv_app/terminal/view/view_actions.hpp"

#include "view_fixture.hpp"

namespace {

using namespace view_testing;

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
    const float cw = v().cell_width, ch = v().cell_height;
    test_window().simulate(MouseMoveEvent{{cw * 7 + 1, 1}, MouseButton::Left, {}});
    test_window().simulate(MouseUpEvent{MouseButton::Left, {cw * 7 + 1, 1}, {}, 1});
    settle();
    auto cfg = lorv_app::config::Config{};
    cfg.clipboard_trim_trailing_spaces = true;
    app.set_global(cfg);
    key("ctrl-shift-c");
    ASSERT_TRUE(platform.read_clipboard());
    EXPECT_EQ(platform.read_clipboard()->text(), "hello");

    program_sets("\x1b[?1000h\x1b[?1006h", lorv_vt::SGR_MOUSE);
    test_window().simulate(MouseDownEvent{MouseButton::Left, {cw * 3 + 1, ch * 2 + 1}, {}, 1, false});
    settle();
    EXPECT_EQ(next_input(), "\x1b[<0;4;3M");
    test_window().simulate(MouseUpEvent{MouseButton::Left, {cw * 3 + 1, ch * 2 + 1}, {}, 1});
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

TEST_F(TerminalViewTest, NothingIsTypedIntoALinkItsReaderFoundDeadBeforeTheInterfaceHeardOfIt) {
    // Another window has the focus: the pane's link is read on its own thread.
    window().blur();
    settle();
    // The server stops sending but still reads, so whatever the pane let
    // through would arrive.
    ASSERT_EQ(::shutdown(peer.server.fd(), SHUT_WR), 0);
    ASSERT_TRUE(eventually([&] { return v().terminal.state->link_lost->load(); }));
    // The interface has not run since: the reader's events wait for it.
    EXPECT_TRUE(v().typing_gate_closed());
    app.update(view, [&](tv::TerminalView& t, Context<tv::TerminalView>& cx) { t.on_drop({"/tmp/dropped"}, window(), cx); });
    app.update(view, [&](tv::TerminalView& t, Context<tv::TerminalView>& cx) { t.send_to_pty("typed", cx); });
    // A command line the window runs itself passes no typing gate: the first
    // input to arrive shows whether the drop or the typing got through.
    v().run_command_line("marker");
    EXPECT_EQ(next_input(), "marker\r");
}

TEST_F(TerminalViewTest, OutputIsDrawnAsSoonAsItArrivesWithoutTheClockMoving) {
    platform.advance_clock(1s);
    const auto before = window().frames_drawn();
    peer.send({DaemonMsg::Output{bytes("echo")}});
    // The reader's wake-up posts the pump to the interface thread; no timer is involved.
    ASSERT_TRUE(eventually([&] {
        platform.run_until_parked();
        return window().frames_drawn() > before;
    }));
    EXPECT_EQ(v().terminal.term->lock()->cursor().col, 4);
}

TEST_F(TerminalViewTest, AHiddenPaneKeepsNoTimersAndTakesItsOutputAtMostOncePerPoll) {
    auto& timers = platform.test_dispatcher();
    platform.advance_clock(1s);
    EXPECT_GT(timers.pending_timers(), 0u);  // on screen and focused: the poll and the blink
    // Its tab is no longer shown: once their next turn has passed, nothing
    // is left, however long it waits.
    v().displayed->store(false);
    platform.advance_clock(1s);
    platform.advance_clock(1s);
    for (int second = 0; second < 60; ++second) {
        EXPECT_EQ(timers.pending_timers(), 0u) << second;
        platform.advance_clock(1s);
    }

    // Its output comes without a frame; the view looks at it once, then
    // not again before a poll interval has passed. Once the view has looked
    // at a pane off screen, its plain text waits unparsed until it is shown.
    const auto frames = window().frames_drawn();
    const auto recent = [&] { return v().terminal.state->recent_output.get().size(); };
    output("one");
    ASSERT_TRUE(eventually([&] { return screen(v().terminal).find("one") != std::string::npos; }));
    ASSERT_TRUE(eventually([&] {
        platform.run_until_parked();
        return recent() == 0;
    }));
    output("two");
    ASSERT_TRUE(eventually([&] { return recent() == 3u; }));
    platform.run_until_parked();
    EXPECT_EQ(recent(), 3u);  // put off
    platform.advance_clock(300ms);
    EXPECT_EQ(recent(), 0u);
    EXPECT_EQ(window().frames_drawn(), frames);
    EXPECT_EQ(screen(v().terminal).find("two"), std::string::npos);

    // Shown again, it takes up its timers, and what waited is on its screen.
    v().displayed->store(true);
    app.update(view, [](tv::TerminalView& t, Context<tv::TerminalView>& cx) { t.came_on_screen(cx); });
    EXPECT_GT(timers.pending_timers(), 0u);
    EXPECT_TRUE(eventually([&] { return screen(v().terminal).find("onetwo") != std::string::npos; }));
}

TEST_F(TerminalViewTest, OutputThatKeepsComingSharesOneFramePerInterval) {
    platform.advance_clock(1s);
    auto wake = [&](const char* text) {
        if (*text) v().terminal.term->lock()->print_ascii(text, std::strlen(text));
        app.update(view, [](tv::TerminalView& t, Context<tv::TerminalView>& cx) { t.handle_event(lorv_vt::event::Wakeup{}, cx); });
        platform.run_until_parked();
        return window().frames_drawn();
    };
    const auto frames = window().frames_drawn();
    // Output on a still pane, and the next right after it, are drawn at once.
    EXPECT_EQ(wake("a"), frames + 1);
    EXPECT_EQ(wake("b"), frames + 2);
    // Then it keeps coming: one frame per interval shows all of it.
    for (const char* more : {"c", "d", "e"}) EXPECT_EQ(wake(more), frames + 2);
    platform.advance_clock(lorv::ui::FramePacer::kInterval);
    EXPECT_EQ(window().frames_drawn(), frames + 3);
    // A wake-up whose output changed nothing on screen draws nothing.
    platform.advance_clock(1s);
    const auto still = window().frames_drawn();
    EXPECT_EQ(wake(""), still);
}

TEST_F(TerminalViewTest, OutputThatStopsIsDrawnAPauseAfterItStops) {
    using lorv::ui::FramePacer;
    using namespace std::chrono_literals;
    auto wake = [&](const char* text) {
        v().terminal.term->lock()->print_ascii(text, std::strlen(text));
        app.update(view, [](tv::TerminalView& t, Context<tv::TerminalView>& cx) { t.handle_event(lorv_vt::event::Wakeup{}, cx); });
        platform.run_until_parked();
    };
    struct Case {
        const char* what;
        lorv::ui::Duration after_last_frame;  // when the output that stops comes
        bool more_within_the_pause;           // and whether more follows it
        bool drawn_after_the_pause;
    };
    const Case cases[] = {
        {"the end of a stream, half an interval on", 5ms, false, true},
        {"output that goes on", 5ms, true, false},
        {"right after a frame: the interval holds", 0ms, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform.advance_clock(1s);
        // Two frames at once use up the pacer's credit.
        wake("a");
        wake("b");
        const auto frames = window().frames_drawn();
        platform.advance_clock(c.after_last_frame);
        wake("c");
        EXPECT_EQ(window().frames_drawn(), frames);
        if (c.more_within_the_pause) {
            platform.advance_clock(FramePacer::kPause / 2);
            wake("d");
            platform.advance_clock(FramePacer::kPause / 2);
        } else {
            platform.advance_clock(FramePacer::kPause);
        }
        EXPECT_EQ(window().frames_drawn(), frames + (c.drawn_after_the_pause ? 1 : 0));
        // Otherwise the frame comes when the interval is over, and once.
        platform.advance_clock(FramePacer::kInterval);
        EXPECT_EQ(window().frames_drawn(), frames + 1);
    }
}

TEST_F(TerminalViewTest, TypingDrawsAFrameOfItsOwnOnlyWhenItChangesWhatIsShown) {
    auto frames = window().frames_drawn();
    key("x", "x");
    EXPECT_EQ(next_input(), "x");
    // Nothing on screen changed: the echo will draw the key.
    EXPECT_EQ(window().frames_drawn(), frames);

    peer.send({DaemonMsg::Output{bytes("one two")}});
    ASSERT_TRUE(eventually([&] {
        settle();
        return v().terminal.term->lock()->cursor().col == 7;
    }));
    EXPECT_TRUE(window().dispatch_action(tv::terminal_actions::SelectAll{}));
    settle();
    frames = window().frames_drawn();
    key("y", "y");
    EXPECT_EQ(next_input(), "y");
    // Typing cleared the selection: that is drawn at once.
    EXPECT_EQ(window().frames_drawn(), frames + 1);
    EXPECT_FALSE(v().terminal.term->lock()->selection.has_value());
}


// --- actions and the context menu -------------------------------------------------

namespace ta = tv::terminal_actions;

TEST_F(TerminalViewTest, PaneActionsConsumeOrPassOnAsThePaneStateSays) {
    // Nothing selected: copying consumes the action and copies nothing.
    EXPECT_TRUE(window().dispatch_action(ta::CopyText{}));
    EXPECT_FALSE(platform.read_clipboard());
    // With the find bar closed, stepping reaches the next handler.
    EXPECT_FALSE(window().dispatch_action(ta::FindNext{}));
    EXPECT_FALSE(window().dispatch_action(ta::FindPrevious{}));
    EXPECT_FALSE(window().dispatch_action(ta::InsertNewline{}));
    EXPECT_TRUE(window().dispatch_action(ta::CutText{}));
    // A plain shell gets a line feed from the fallback.
    EXPECT_TRUE(window().dispatch_action(ta::InsertNewlineFallback{}));
    settle();
    EXPECT_EQ(next_input(), "\n");
    // Paste types the clipboard outside a full-screen program and leaves
    // the keystroke to one.
    platform.write_clipboard(ClipboardItem{{ClipboardEntry::of_text("ls")}});
    EXPECT_TRUE(window().dispatch_action(ta::AlternatePaste{}));
    settle();
    EXPECT_EQ(next_input(), "ls");
    program_sets("\x1b[?1049h", lorv_vt::ALT_SCREEN);
    EXPECT_FALSE(window().dispatch_action(ta::AlternatePaste{}));
    // Under the kitty flags the keystroke is the key-down handling's.
    program_sets("\x1b[>1u", lorv_vt::DISAMBIGUATE_ESC_CODES);
    EXPECT_FALSE(window().dispatch_action(ta::InsertNewlineFallback{}));
    key("x", "x");
    EXPECT_EQ(next_input(), "x");
}

TEST_F(TerminalViewTest, FindOpensTheBarAndThenStepsThroughMatches) {
    peer.send({DaemonMsg::Output{bytes("foo bar foo")}});
    ASSERT_TRUE(eventually([&] { return v().terminal.term->lock()->cursor().col == 11; }));
    EXPECT_TRUE(window().dispatch_action(ta::FindInTerminal{}));
    settle();
    ASSERT_TRUE(v().search.is_open());
    EXPECT_TRUE(v().search.focused());
    app.update(view, [&](tv::TerminalView& t, Context<tv::TerminalView>&) {
        t.search.set_query(*t.terminal.term->lock(), "foo", 0);
    });
    ASSERT_EQ(v().search.matches().size(), 2u);
    const auto before = v().search.current();
    EXPECT_TRUE(window().dispatch_action(ta::FindNext{}));
    EXPECT_NE(v().search.current(), before);
    // The focused find field keeps Shift+Enter for itself.
    EXPECT_FALSE(window().dispatch_action(ta::InsertNewlineFallback{}));
}

TEST_F(TerminalViewTest, SelectAllThenCopyAndClearScrollbackThroughActions) {
    peer.send({DaemonMsg::Output{bytes("one\r\ntwo")}});
    ASSERT_TRUE(eventually([&] { return v().terminal.term->lock()->cursor().line == 1; }));
    EXPECT_TRUE(window().dispatch_action(ta::SelectAll{}));
    EXPECT_TRUE(window().dispatch_action(ta::CopyText{}));
    ASSERT_TRUE(platform.read_clipboard());
    EXPECT_TRUE(platform.read_clipboard()->text()->starts_with("one\ntwo"));

    std::string many;
    for (int i = 0; i < 60; ++i) many += "line\r\n";
    peer.send({DaemonMsg::Output{bytes(many)}});
    ASSERT_TRUE(eventually([&] { return v().terminal.term->lock()->history_size() > 0; }));
    // A server that predates the message is not sent it: it would end the link.
    namespace spawn = lorv_core::server::spawn;
    spawn::note_local_daemon(protocol::DaemonVersion{.protocol = 6, .features = {}});
    EXPECT_TRUE(window().dispatch_action(ta::ClearScrollback{}));
    EXPECT_EQ(v().terminal.term->lock()->history_size(), 0);
    spawn::note_local_daemon(protocol::DaemonVersion::current());
    peer.send({DaemonMsg::Output{bytes(many)}});
    ASSERT_TRUE(eventually([&] { return v().terminal.term->lock()->history_size() > 0; }));
    EXPECT_TRUE(window().dispatch_action(ta::ClearScrollback{}));
    spawn::note_local_daemon(std::nullopt);
    // The server is told once; the program gets no keystroke for it.
    int told = 0;
    bool typed = false;
    while (auto m = peer.next_client_msg(300ms)) {
        typed = typed || std::holds_alternative<ClientMsg::Input>(m->msg);
        told += std::holds_alternative<ClientMsg::ClearScrollback>(m->msg);
    }
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(typed);
}

TEST_F(TerminalViewTest, ARightPressReportedToTheProgramLeavesTheMenuEmpty) {
    program_sets("\x1b[?1000h", lorv_vt::MOUSE_MODE);
    test_window().simulate(MouseDownEvent{MouseButton::Right, {5, 5}, {}, 1, false});
    settle();
    EXPECT_TRUE(tv::build_pane_menu({}, v().menu_facts()).empty());
    Modifiers shift;
    shift.shift = true;
    test_window().simulate(MouseDownEvent{MouseButton::Right, {5, 5}, shift, 1, false});
    settle();
    EXPECT_FALSE(tv::build_pane_menu({}, v().menu_facts()).empty());
}

// The menu as text: headings "#", separators "-", disabled rows "(...)".
std::string menu_text(const lorv::kit::PopupMenu& menu) {
    std::string out;
    for (const auto& e : menu.entries()) {
        if (!out.empty()) out += '|';
        if (e.kind == lorv::kit::MenuEntry::Kind::Separator)
            out += '-';
        else if (e.kind == lorv::kit::MenuEntry::Kind::Heading)
            out += "#" + e.heading;
        else
            out += e.item.disabled ? "(" + e.item.label + ")" : e.item.label;
    }
    return out;
}

TEST(PaneMenu, GroupsFollowTheLinkTheSelectionTheAgentAndBroadcast) {
    const std::string tail =
        "-|Split Right|Split Down|Zoom Pane|-|Broadcast Input to Tab Panes|Exclude Pane from Broadcast|-|New Tab|Close Pane / Tab";
    const std::string edit = "(Copy)|(Cut)|Paste|Select All|-|Find…|Clear Scrollback|";
    struct Case {
        const char* name;
        tv::MenuFacts facts;
        std::string expected;
    };
    using lorv_app::terminal::text::FileLink;
    using lorv_app::terminal::text::UrlLink;
    tv::MenuFacts remote_file;
    remote_file.context_link = FileLink{"/srv/notes.txt", 3, std::nullopt};
    remote_file.host_id = 2;
    tv::MenuFacts web;
    web.context_link = UrlLink{"https://example.org/x"};
    tv::MenuFacts selected_excluded;
    selected_excluded.has_selection = true;
    selected_excluded.broadcast_excluded = true;
    tv::MenuFacts agent;
    agent.agent_can_fork = true;
    tv::MenuFacts reported;
    reported.local_right_press = false;
    const std::vector<Case> cases = {
        {"remote file link", remote_file, "#notes.txt|Open|(Show in Files)|Copy Path|-|" + edit + tail},
        {"web address", web, edit + tail},
        {"selection, excluded", selected_excluded,
         "Copy|Cut|Paste|Select All|-|Find…|Clear Scrollback|-|Split Right|Split Down|Zoom Pane|-|"
         "Broadcast Input to Tab Panes|Include Pane in Broadcast|-|New Tab|Close Pane / Tab"},
        {"agent", agent, edit + "-|Fork Session|" + tail},
        {"reported press", reported, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(menu_text(tv::build_pane_menu({}, c.facts)), c.expected) << c.name;
    // The fullest menu (a file link and an agent) fits its height whole:
    // rows of 28 px, separators of 9 px and the list's 8 px of padding.
    tv::MenuFacts fullest = agent;
    fullest.context_link = FileLink{"/srv/notes.txt", 3, std::nullopt};
    const auto menu = tv::build_pane_menu({}, fullest);
    float height = 8;
    for (const auto& e : menu.entries()) height += e.kind == lorv::kit::MenuEntry::Kind::Separator ? 9 : 28;
    EXPECT_GE(menu.max_height(), height);
    EXPECT_EQ(tv::link_label("/"), "/");
    EXPECT_EQ(tv::link_label("/a/b/.."), "/a/b/..");
}

TEST_F(TerminalViewTest, AWheelNotchScrollsSmoothlyOverFramesOfTheTestClock) {
    std::string many;
    for (int i = 0; i < 80; ++i) many += "line\r\n";
    peer.send({DaemonMsg::Output{bytes(many)}});
    ASSERT_TRUE(eventually([&] { return v().terminal.term->lock()->history_size() > 10; }));
    test_window().simulate(ScrollWheelEvent{{5, 5}, ScrollDelta{ScrollDelta::Unit::Lines, {0, 3}}, {}});
    std::vector<int> offsets;
    for (int frame = 0; frame < 40 && v().anim_last_frame; ++frame) {
        platform.advance_clock(std::chrono::milliseconds(16));
        platform.run_until_parked();
        offsets.push_back(v().terminal.term->lock()->display_offset());
    }
    ASSERT_FALSE(v().anim_last_frame) << "the animation never ended";
    ASSERT_GE(offsets.size(), 3u) << "the notch jumped instead of easing";
    EXPECT_LT(offsets.front(), 3);
    EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end()));
    EXPECT_EQ(offsets.back(), 3);
    // Typing brings the prompt back and stops any scrolling.
    key("a", "a");
    EXPECT_EQ(next_input(), "a");
    EXPECT_EQ(v().terminal.term->lock()->display_offset(), 0);
}

TEST_F(TerminalViewTest, DraggingPastTheTopScrollsBackEachTickByTheOvershoot) {
    std::string many;
    for (int i = 0; i < 80; ++i) many += "line\r\n";
    peer.send({DaemonMsg::Output{bytes(many)}});
    ASSERT_TRUE(eventually([&] { return v().terminal.term->lock()->history_size() > 40; }));
    const auto offset = [&] { return v().terminal.term->lock()->display_offset(); };
    const float ch = v().cell_height;
    // The pointer leaves the grid over its top edge: the view's handler
    // gets the moves wherever the pointer is.
    const auto move = [&](float y) { test_window().simulate(MouseMoveEvent{{20, y}, MouseButton::Left, {}}); };
    test_window().simulate(MouseDownEvent{MouseButton::Left, {20, ch * 2}, {}, 1, false});
    settle();
    // A fifth of a line above the top: one line a tick.
    move(-ch * 0.18f);
    platform.run_until_parked();
    const int start = offset();
    platform.advance_clock(std::chrono::milliseconds(50));
    platform.run_until_parked();
    EXPECT_EQ(offset(), start + 1);
    // Nearly twelve lines above: at most eight a tick.
    move(-ch * 11.8f);
    platform.advance_clock(std::chrono::milliseconds(50));
    platform.run_until_parked();
    EXPECT_EQ(offset(), start + 9);
    EXPECT_TRUE(v().terminal.term->lock()->selection.has_value());
    // Letting go ends the ticks.
    test_window().simulate(MouseUpEvent{MouseButton::Left, {20, 0}, {}, 1});
    platform.advance_clock(std::chrono::milliseconds(200));
    platform.run_until_parked();
    EXPECT_EQ(offset(), start + 9);
}

}  // namespace
