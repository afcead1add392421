// A terminal pane's find bar and scroll bar painted through Qt in the light
// and the dark theme, as pictures to look at, with checks that the bar
// shows its count and the scroll bar reads the scrollback.

#include "lorv_app/terminal/link/peer.hpp"
#include "lorv_app/terminal/text/link_resolve.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/terminal/view/view_actions.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_app_qt/themed_app.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_qt/window.hpp"
#include "lorv_ui/recording_painter.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
namespace theme = lorv_app::theme;
namespace tv = lorv_app::terminal::view;

// The pane on the theme's background, as a window shows it.
struct OnBackground {
    ui::AnyView pane;
    ui::AnyElement render(ui::Window&, ui::Context<OnBackground>& cx) {
        return ui::AnyElement(ui::div().size_full().bg(kit::Theme::of(cx.app()).color(kit::Slot::Background)).child(ui::AnyView(pane)));
    }
};

class TerminalBars : public testing::ThemedApp, public ::testing::WithParamInterface<const char*> {
protected:
    // A window showing the pane in the theme, 640x420 unless asked.
    ui::Window& show(ui::Entity<tv::TerminalView> view, ui::Size size = {640, 420}) {
        ui::WindowOptions o;
        o.size = size;
        ui::WindowId id = app->open_window(o, [&](ui::Window&, ui::App& a) {
            auto page = a.new_entity<OnBackground>([&](ui::Context<OnBackground>&) { return OnBackground{ui::AnyView(view)}; });
            return ui::AnyView(kit::Root::make(a, ui::AnyView(page)));
        });
        ui::Window& w = *app->window(id);
        theme::apply_theme(&w, *app);
        return w;
    }

    // The pane, fed `output`, in a window of `size`, drawn once.
    ui::Window& show_output(const std::string& output, ui::Size size = {640, 420}) {
        start(GetParam());
        view = tv::TerminalView::with_terminal(*app, std::move(*peer.rt), 1);
        peer.rt.reset();
        peer.send({pane_testing::DaemonMsg::Output{pane_testing::bytes(output)}});
        ui::Window& w = show(view, size);
        auto& window = static_cast<QtWindow&>(w.platform_window());
        EXPECT_TRUE(testing::wait_until([&] { return window.frames_presented() > 0; }));
        return w;
    }

    // The pane goes with the application, before the platform: a handle
    // kept here past that would keep its link writer running, and a write
    // failing then would post its wake to a dispatcher already gone.
    void TearDown() override {
        view = {};
        peer.rt.reset();
        ThemedApp::TearDown();
    }

    pane_testing::Peer peer;
    ui::Entity<tv::TerminalView> view;

    // Draws the window once more, keeps its picture under `name` and the
    // theme, and returns the frame's recorded scene.
    std::string photograph(ui::Window& w, const std::string& name) {
        auto& window = static_cast<QtWindow&>(w.platform_window());
        w.refresh();
        const auto before = window.frames_presented();
        EXPECT_TRUE(testing::wait_until([&] { return window.frames_presented() > before; }));
        testing::pump_for(300ms);
        testing::keep_screenshot(window.snapshot(), name + GetParam());
        std::string scene;
        for (const auto& l : ui::record(w.last_scene())) scene += l + "\n";
        return scene;
    }
};

TEST_P(TerminalBars, FindBarAndScrollBarInTheTheme) {
    std::string lines;
    for (int i = 1; i <= 120; ++i) lines += "line " + std::to_string(i) + (i % 10 == 0 ? " needle" : "") + "\r\n";
    ui::Window& w = show_output(lines);
    ASSERT_TRUE(testing::wait_until([&] { return view.read(*app)->terminal.term->lock()->history_size() > 90; }));
    w.focus(view.read(*app)->focus_handle);
    ASSERT_TRUE(w.dispatch_action(tv::terminal_actions::FindInTerminal{}));
    app->update(view, [](tv::TerminalView& v, ui::Context<tv::TerminalView>& cx) {
        if (v.search_field) v.search_field->update(cx.app(), [](kit::TextInput& t, ui::Context<kit::TextInput>& c) { t.set_value("needle", c); });
        // The match-case switch on, to show a selected switch.
        v.search.toggle_match_case(*v.terminal.term->lock(), 0);
    });
    const std::string scene = photograph(w, "terminal_bars_");
    EXPECT_NE(scene.find("12/12"), std::string::npos) << scene;
    EXPECT_NE(scene.find("Aa"), std::string::npos) << scene;
    const auto m = view.read(*app)->scroll_handle->metrics();
    EXPECT_GT(m.history, 90);
    EXPECT_EQ(m.display_offset, 0);
}

TEST_P(TerminalBars, NoticePillOverTheGrid) {
    ui::Window& w = show_output("$ npm run dev\r\nready on localhost:5173\r\n");
    app->update(view, [](tv::TerminalView& v, ui::Context<tv::TerminalView>& cx) {
        v.notice_text = "localhost:5173 lives on the pane's machine";
        cx.notify();
    });
    const std::string scene = photograph(w, "terminal_notice_pill_");
    EXPECT_NE(scene.find("lives on the pane's machine"), std::string::npos) << scene;
}

// A password prompt inside an ssh hop: the one-key offer over the grid.
TEST_P(TerminalBars, PasswordOfferOverTheGrid) {
    start(GetParam(), [](ui::App&, lorv_app::config::Config& c) {
        lorv_core::config::PasswordTrigger rule;
        rule.pattern = "Password:";
        rule.credential = "box";
        c.password_triggers = {rule};
    });
    view = tv::TerminalView::with_terminal(*app, std::move(*peer.rt), 1);
    peer.rt.reset();
    lorv_core::wire::protocol::RemoteContext hop;
    hop.argv = {"ssh", "me@box"};
    hop.target = "me@box";
    peer.send({pane_testing::DaemonMsg::RemoteContext{hop}});
    peer.send({pane_testing::DaemonMsg::Output{pane_testing::bytes("me@box:~$ sudo apt update\r\n[sudo] Password: ")}});
    ui::Window& w = show(view);
    auto& window = static_cast<QtWindow&>(w.platform_window());
    ASSERT_TRUE(testing::wait_until([&] { return window.frames_presented() > 0; }));
    ASSERT_TRUE(testing::wait_until([&] { return view.read(*app)->password_offer().has_value(); }));
    const std::string scene = photograph(w, "terminal_password_offer_");
    EXPECT_NE(scene.find("Enter the password for me@box?"), std::string::npos) << scene;
}

// The pane's menu, opened on a pane where nothing is selected: Copy and Cut
// are greyed, and Copy, Paste and Select All show the pane's own keys.
TEST_P(TerminalBars, ContextMenuWithThePanesKeys) {
    ui::Window& w = show_output("$ ls\r\nnotes.md  src\r\n$ ");
    // A plain click leaves an empty selection: still nothing to copy.
    const ui::Point at{120, 60};
    w.dispatch_event(ui::MouseDownEvent{ui::MouseButton::Left, at, {}, 1, false});
    w.dispatch_event(ui::MouseUpEvent{ui::MouseButton::Left, at, {}, 1});
    w.dispatch_event(ui::MouseDownEvent{ui::MouseButton::Right, at, {}, 1, false});
    w.dispatch_event(ui::MouseUpEvent{ui::MouseButton::Right, at, {}, 1});
    const std::string scene = photograph(w, "terminal_context_menu_");
    for (const char* keys : {"\"Ctrl+Shift+C\"", "\"Ctrl+Shift+V\"", "\"Ctrl+Shift+A\""})
        EXPECT_NE(scene.find(keys), std::string::npos) << keys << "\n"
                                                       << scene;
    EXPECT_EQ(scene.find("Ctrl+Shift+X"), std::string::npos);
    const auto line_of = [&](const std::string& text) {
        const auto at = scene.find("\"" + text + "\"");
        if (at == std::string::npos) return std::string();
        return scene.substr(at, scene.find('\n', at) - at);
    };
    EXPECT_NE(line_of("Copy").find("opacity=0.45"), std::string::npos) << line_of("Copy");
    EXPECT_NE(line_of("Cut").find("opacity=0.45"), std::string::npos) << line_of("Cut");
    EXPECT_EQ(line_of("Paste").find("opacity"), std::string::npos) << line_of("Paste");
}

// The pane's menu at its fullest (a file link under the pointer and an
// agent that can be forked), in a window of 760 px: every row whole, the
// last one ("Close Pane / Tab") included.
struct FullestMenuPage {
    ui::AnyElement render(ui::Window&, ui::Context<FullestMenuPage>& cx) {
        return ui::AnyElement(ui::div().size_full().bg(kit::Theme::of(cx.app()).color(kit::Slot::Background)).child(kit::ContextMenu("pane-menu").area_style([](ui::Div& d) { d.size_full(); }).menu([](kit::PopupMenu m, ui::Window&, ui::App&) {
            tv::MenuFacts f;
            f.agent_can_fork = true;
            f.context_link = lorv_app::terminal::text::FileLink{"/srv/notes.txt", 3, std::nullopt};
            return tv::build_pane_menu(std::move(m), f);
        })));
    }
};

TEST_P(TerminalBars, TheFullestPaneMenuShowsEveryRow) {
    start(GetParam());
    ui::WindowOptions o;
    o.size = {640, 760};
    ui::WindowId id = app->open_window(o, [](ui::Window&, ui::App& a) {
        auto page = a.new_entity<FullestMenuPage>([](ui::Context<FullestMenuPage>&) { return FullestMenuPage{}; });
        return ui::AnyView(kit::Root::make(a, ui::AnyView(page)));
    });
    ui::Window& w = *app->window(id);
    theme::apply_theme(&w, *app);
    auto& window = static_cast<QtWindow&>(w.platform_window());
    ASSERT_TRUE(testing::wait_until([&] { return window.frames_presented() > 0; }));
    const ui::Point at{40, 30};
    w.dispatch_event(ui::MouseDownEvent{ui::MouseButton::Right, at, {}, 1, false});
    w.dispatch_event(ui::MouseUpEvent{ui::MouseButton::Right, at, {}, 1});
    const std::string scene = photograph(w, "terminal_fullest_menu_");
    for (const char* row : {"\"notes.txt\"", "\"Fork Session\"", "\"Broadcast Input to Tab Panes\"", "\"Close Pane / Tab\""})
        EXPECT_NE(scene.find(row), std::string::npos) << row << "\n"
                                                      << scene;
}

// A narrow pane with scrollback: its columns end before the scroll bar.
TEST_P(TerminalBars, TheScrollBarLeavesTheLastColumnFree) {
    std::string lines;
    for (int i = 1; i <= 60; ++i) lines += std::string(40, char('a' + i % 26)) + "\r\n";
    ui::Window& w = show_output(lines, {163, 300});
    ASSERT_TRUE(testing::wait_until([&] { return view.read(*app)->terminal.term->lock()->history_size() > 20; }));
    photograph(w, "terminal_narrow_scrollbar_");
    const auto* v = view.read(*app);
    const float grid_right = v->origin.x + float(v->terminal.last_cols) * v->cell_width;
    EXPECT_LE(grid_right, 163 - tv::TerminalView::kScrollbarWidth) << v->terminal.last_cols << " columns of " << v->cell_width;
}

// A pane whose link died says so over its grid, and so does one whose
// session ended with its server.
TEST_P(TerminalBars, LinkDownNoticeOverTheGrid) {
    ui::Window& w = show_output("$ make -j4\r\n[ 42%] Building foo.o\r\n");
    ::shutdown(peer.server.fd(), SHUT_RDWR);
    ASSERT_TRUE(testing::wait_until([&] { return view.read(*app)->terminal.lost_seen; }));
    std::string scene = photograph(w, "terminal_link_down_");
    EXPECT_NE(scene.find("Not connected to the server"), std::string::npos) << scene;
    EXPECT_NE(scene.find("Building foo.o"), std::string::npos) << "the last output stays under it";

    app->update(view, [](tv::TerminalView& v, ui::Context<tv::TerminalView>& cx) { v.mark_gone(cx); });
    scene = photograph(w, "terminal_session_ended_");
    EXPECT_NE(scene.find("This pane's session has ended"), std::string::npos) << scene;
    EXPECT_EQ(scene.find("Not connected to the server"), std::string::npos) << scene;
}

INSTANTIATE_TEST_SUITE_P(Themes, TerminalBars, ::testing::Values("light", "dark"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace lorv::qt
