// The supervisor tells the panes of a remote workspace's window whether
// they may take input: while the machine's link is down, keys, committed
// text and pastes typed into a pane are held, and sent whole, ahead of
// anything typed later, once the link is back. Driven through the window's
// real key and input-method paths on the test platform.

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/layout_sync/sync_env.hpp"
#include "lorv_app/servers/remote_links.hpp"

#include "lorv_app/terminal/view/view_fixture.hpp"

namespace {

using namespace view_testing;
using namespace std::chrono_literals;
namespace rw = lorv_app::servers;
namespace sync = lorv_app::layout_sync;
using lorv_app::workspaces::WorkspaceStore;
using lorv_core::config::session::RemoteRef;
using lorv_core::config::session::RemoteTarget;
using lorv_core::config::session::WindowView;
using lorv_core::config::session::WindowViews;
using lorv_core::config::session::WorkspaceId;

// The window of the workspace, holding the fixture's one pane.
class OnePaneWindow : public sync::SyncedWindow {
public:
    using SyncedWindow::SyncedWindow;
    lorv_core::base::Result<sync::PaneSlot> attach(App&, sync::PaneId, const sync::machine::PaneRecord*) override {
        return lorv_core::base::fail(lorv_core::base::ErrorKind::Other, "no new panes here");
    }
};

class RemoteGate : public TerminalViewTest {
protected:
    bool up = false;
    WorkspaceId ws;
    std::shared_ptr<OnePaneWindow> shown;

    void SetUp() override {
        TerminalViewTest::SetUp();
        WindowView stored = WindowView::on_remote(
            RemoteRef{RemoteTarget{RemoteTarget::Direct{"me", "far", 22}}, WorkspaceId::new_v4(), std::nullopt});
        ws = stored.id;
        WindowViews views;
        views.views.push_back(stored);
        WorkspaceStore::install(app, views);
        shown = std::make_shared<OnePaneWindow>(ws);
        shown->tabs.push_back(sync::WindowTab{sync::TabId::new_v4(), std::nullopt, std::nullopt,
                                              sync::Pane::leaf(sync::PaneSlot::terminal(view))});
        sync::register_window(app, shown);
        // The real pane gate; the link itself is the test's.
        rw::LinkHooks hooks = rw::LinkHooks::defaults();
        hooks.connected = [this](App&, rw::HostId) { return up; };
        hooks.has_link = [](App&, rw::HostId) { return false; };
        hooks.drop_link = [](App&, rw::HostId) {};
        hooks.launch = [](App&, rw::LaunchRequest) {};
        hooks.link_up = [](App&, rw::HostId) {};
        app.set_global(std::move(hooks));
    }
    // The pane knows its machine, as a pane the window opened there does.
    void on_far() {
        app.update(view, [](tv::TerminalView& t, Context<tv::TerminalView>&) { t.remote_target = RemoteTarget{RemoteTarget::Direct{"me", "far", 22}}; });
    }
    void tick() {
        platform.advance_clock(300ms);
        settle();
    }
    bool typed(const char* stroke) {
        const bool handled = test_window().simulate(KeyDownEvent{*Keystroke::parse(stroke), false});
        settle();
        return handled;
    }
};

TEST_F(RemoteGate, WhatIsTypedWhileItsWorkspacesLinkIsDownGoesWholeWhenItIsBack) {
    on_far();
    up = true;
    rw::RemoteLinks::supervise(app, ws);
    settle();
    EXPECT_EQ(rw::RemoteLinks::status_of(app, ws), rw::RemoteStatus(rw::status::Online{}));
    EXPECT_TRUE(typed("ctrl-c"));
    EXPECT_EQ(next_input(), "\x03");

    // The link drops: the next pass of the supervisor closes the pane's
    // gate, and keys, committed text and a paste are held in order.
    up = false;
    tick();
    ASSERT_TRUE(std::holds_alternative<rw::status::Reconnecting>(*rw::RemoteLinks::status_of(app, ws)));
    EXPECT_TRUE(v().remote_link_down);
    EXPECT_TRUE(typed("ctrl-d"));
    test_window().input_handler()->replace_and_mark_text_in_range(std::nullopt, "l", std::nullopt);
    test_window().input_handler()->replace_text_in_range(std::nullopt, "ls");
    settle();
    EXPECT_EQ(v().marked_text, "");  // the composition ends all the same
    platform.write_clipboard(ClipboardItem{{ClipboardEntry::of_text("cat a > b")}});
    EXPECT_TRUE(typed("ctrl-shift-v"));
    EXPECT_TRUE(window().dispatch_action(tv::terminal_actions::InsertNewlineFallback{}));
    EXPECT_EQ(v().held_input.keys(), 4u);
    EXPECT_EQ(v().link_notice(app), "4 keys held — sent when me@far is back");

    // Back up: all of it goes first, in one piece, then what is typed next.
    up = true;
    tick();
    EXPECT_FALSE(v().remote_link_down);
    EXPECT_EQ(next_input(), "\x04lscat a > b\n");
    EXPECT_TRUE(typed("ctrl-e"));
    EXPECT_EQ(next_input(), "\x05");
    EXPECT_EQ(v().link_notice(app), std::nullopt);
}

TEST_F(RemoteGate, DiscardedOrTooMuchHeldTypingIsNeverSent) {
    on_far();
    up = true;
    rw::RemoteLinks::supervise(app, ws);
    settle();
    up = false;
    tick();
    ASSERT_TRUE(v().remote_link_down);
    EXPECT_TRUE(typed("ctrl-d"));
    app.update(view, [](tv::TerminalView& t, Context<tv::TerminalView>& c) { t.discard_held_input(c); });
    EXPECT_EQ(v().link_notice(app), "Not connected to the server: what you type is kept and sent when this pane is back");
    // Past the bound nothing is kept, and the keys after are refused: the
    // program never gets a line without its head.
    platform.write_clipboard(ClipboardItem{{ClipboardEntry::of_text(std::string(tv::HeldInput::kLimit, 'x'))}});
    EXPECT_TRUE(typed("ctrl-d"));
    EXPECT_TRUE(typed("ctrl-shift-v"));
    EXPECT_TRUE(typed("ctrl-f"));
    EXPECT_EQ(v().link_notice(app), "More than 64 KiB typed while me@far was away: none of it was sent");
    up = true;
    tick();
    EXPECT_TRUE(typed("ctrl-e"));
    EXPECT_EQ(next_input(), "\x05");
}

// The client frames up to the next input, the sizes sent on the way.
std::vector<protocol::WinSize> sizes_before_input(Peer& peer) {
    std::vector<protocol::WinSize> out;
    while (auto m = peer.next_client_msg(10s)) {
        if (auto* r = std::get_if<ClientMsg::Resize>(&m->msg)) out.push_back(r->size);
        if (std::holds_alternative<ClientMsg::Input>(m->msg)) break;
    }
    return out;
}

TEST_F(RemoteGate, APaneKeepsItsServersSizeWhileItsWorkspacesLinkIsDown) {
    up = true;
    rw::RemoteLinks::supervise(app, ws);
    settle();
    EXPECT_TRUE(typed("ctrl-c"));
    (void)sizes_before_input(peer);
    const std::size_t rows = v().terminal.last_rows;

    // The notice above the panes takes a row and gives it back while the
    // link is down: the pane follows, its program is not told.
    up = false;
    tick();
    ASSERT_TRUE(v().remote_link_down);
    test_window().simulate_resize({640, 360});
    settle();
    ASSERT_LT(v().terminal.last_rows, rows);
    EXPECT_EQ(std::size_t(v().terminal.term->lock()->screen_lines()), v().terminal.last_rows);
    test_window().simulate_resize({640, 408});
    settle();
    up = true;
    tick();
    settle();
    EXPECT_TRUE(typed("ctrl-e"));
    EXPECT_TRUE(sizes_before_input(peer).empty()) << "a size went out for a row that came and went";

    // A size that stays changed goes out once the link is back, the last one only.
    up = false;
    tick();
    test_window().simulate_resize({640, 360});
    settle();
    test_window().simulate_resize({640, 300});
    settle();
    const std::size_t shrunk = v().terminal.last_rows;
    up = true;
    tick();
    settle();
    EXPECT_TRUE(typed("ctrl-e"));
    const auto sent = sizes_before_input(peer);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rows, shrunk);
}

// At its prompt a shell draws its prompt and typed text again after a
// resize; while the link is down it is never told of one, so the rows it
// drew stay where they are.
TEST_F(RemoteGate, APromptKeepsItsRowsWhenThePaneIsResizedWhileTheLinkIsDown) {
    up = true;
    rw::RemoteLinks::supervise(app, ws);
    settle();
    output("\x1b]133;A\a$ \x1b]133;B\aecho kept");
    ASSERT_TRUE(eventually([&] {
        return v().terminal.state->editing_command.load() &&
               v().terminal.term->lock()->full_text().find("$ echo kept") != std::string::npos;
    }));

    up = false;
    tick();
    ASSERT_TRUE(v().remote_link_down);
    test_window().simulate_resize({640, 300});
    settle();
    const auto t = v().terminal.term->lock();
    ASSERT_EQ(std::size_t(t->screen_lines()), v().terminal.last_rows);
    EXPECT_NE(t->full_text().find("$ echo kept"), std::string::npos) << t->full_text();
}

TEST_F(RemoteGate, APaneOfThisComputerIsNeverClosed) {
    // A workspace of this computer has no link status: its panes stay open
    // even when the supervisor's pass finds them marked.
    app.update(view, [](tv::TerminalView& t, Context<tv::TerminalView>&) { t.remote_link_down = true; });
    shown->workspace = WorkspaceId::new_v4();
    rw::RemoteLinks::gate_panes(app);
    EXPECT_FALSE(v().remote_link_down);
}

}  // namespace
