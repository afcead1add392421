// A terminal pane's find bar and scroll bar painted through Qt in the light
// and the dark theme, as pictures to look at, with checks that the bar
// shows its count and the scroll bar reads the scrollback.

#include "lorv_app/pane_transport/peer.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/terminal/view/view_actions.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_qt/themed_app.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_qt/window.hpp"
#include "lorv_ui/recording_painter.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
namespace theme = lorv_app::ui::theme;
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
    // A 640x420 window showing the pane in the theme.
    ui::Window& show(ui::Entity<tv::TerminalView> view) {
        ui::WindowOptions o;
        o.size = {640, 420};
        ui::WindowId id = app->open_window(o, [&](ui::Window&, ui::App& a) {
            auto page = a.new_entity<OnBackground>([&](ui::Context<OnBackground>&) { return OnBackground{ui::AnyView(view)}; });
            return ui::AnyView(kit::Root::make(a, ui::AnyView(page)));
        });
        ui::Window& w = *app->window(id);
        theme::apply_theme(&w, *app);
        return w;
    }

    // A pane that got `output` from the peer, shown and drawn once.
    ui::Entity<tv::TerminalView> shown_with(pane_testing::Peer& peer, std::string_view output) {
        auto view = tv::TerminalView::with_terminal(*app, std::move(*peer.rt), 1);
        peer.rt.reset();
        peer.send({pane_testing::DaemonMsg::Output{pane_testing::bytes(output)}});
        auto& window = static_cast<QtWindow&>(show(view).platform_window());
        EXPECT_TRUE(testing::wait_until([&] { return window.frames_presented() > 0; }));
        return view;
    }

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
    start(GetParam());

    pane_testing::Peer peer;
    auto view = tv::TerminalView::with_terminal(*app, std::move(*peer.rt), 1);
    peer.rt.reset();
    std::string lines;
    for (int i = 1; i <= 120; ++i) lines += "line " + std::to_string(i) + (i % 10 == 0 ? " needle" : "") + "\r\n";
    peer.send({pane_testing::DaemonMsg::Output{pane_testing::bytes(lines)}});
    ui::Window& w = show(view);
    auto& window = static_cast<QtWindow&>(w.platform_window());
    ASSERT_TRUE(testing::wait_until([&] { return window.frames_presented() > 0; }));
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
    start(GetParam());

    pane_testing::Peer peer;
    auto view = shown_with(peer, "$ npm run dev\r\nready on localhost:5173\r\n");
    ui::Window& w = *app->window(view.read(*app)->window_id);
    app->update(view, [](tv::TerminalView& v, ui::Context<tv::TerminalView>& cx) {
        v.notice_text = "localhost:5173 lives on the pane's machine";
        cx.notify();
    });
    const std::string scene = photograph(w, "terminal_notice_pill_");
    EXPECT_NE(scene.find("lives on the pane's machine"), std::string::npos) << scene;
}

// A pane whose link died says so over its grid, and so does one whose
// session ended with its server.
TEST_P(TerminalBars, LinkDownNoticeOverTheGrid) {
    start(GetParam());

    pane_testing::Peer peer;
    auto view = shown_with(peer, "$ make -j4\r\n[ 42%] Building foo.o\r\n");
    ui::Window& w = *app->window(view.read(*app)->window_id);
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
