// A far pane at its shell's prompt resized while its workspace's link is
// down (the window's notice strip takes rows above the panes, the window
// is made smaller): its shell is not told, so nothing draws the prompt
// again; the prompt and the typed text stay where they were. Pictures in
// the dark and the light theme.

#include "lorv_app/terminal/link/pane_state.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_app_qt/terminal_screens.hpp"

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
namespace tv = lorv_app::terminal::view;

// The pane on the theme's background, as a window shows it.
struct OnBackground {
    ui::AnyView pane;
    ui::AnyElement render(ui::Window&, ui::Context<OnBackground>& cx) {
        return ui::AnyElement(
            ui::div().size_full().bg(kit::Theme::of(cx.app()).color(kit::Slot::Background)).child(ui::AnyView(pane)));
    }
};

class HeldSizeScreens : public testing::TerminalScreens {
protected:
    HeldSizeScreens() : TerminalScreens("held_size_") {}
};

TEST_F(HeldSizeScreens, APromptResizedWhileTheLinkIsDownKeepsItsRows) {
    in_both_themes([&] {
        terminal("ls\r\nbuild  src  tests\r\n");
        ui::WindowOptions o;
        o.size = {640, 240};
        auto view = views.back();
        id = app->open_window(o, [view](ui::Window&, ui::App& a) {
            return ui::AnyView(a.new_entity<OnBackground>([&](ui::Context<OnBackground>&) { return OnBackground{ui::AnyView(view)}; }));
        });
        ASSERT_TRUE(testing::wait_until([&] { return qt_window().frames_presented() > 0; }));
        tv::TerminalView& v = *const_cast<tv::TerminalView*>(view.read(*app));
        auto text = [&] { return pane_testing::screen(v.terminal); };
        ASSERT_TRUE(testing::wait_until([&] { return text().find("tests") != std::string::npos; }));
        settle();
        // The prompt comes once the pane has its size, as a shell's would.
        peers.back()->send({pane_testing::DaemonMsg::Output{pane_testing::bytes("\x1b]133;A\a$ \x1b]133;B\aecho kept")}});
        ASSERT_TRUE(testing::wait_until(
            [&] { return v.terminal.state->editing_command.load() && text().find("$ echo kept") != std::string::npos; }));
        settle();
        const std::size_t rows = v.terminal.last_rows;
        frame("up");

        view.update(*app, [](tv::TerminalView& t, ui::Context<tv::TerminalView>& cx) {
            t.set_remote_link_down(true);
            cx.notify();
        });
        settle();
        window().platform_window().resize({640, 180});
        ASSERT_TRUE(testing::wait_until([&] {
            testing::pump_for(20ms);
            return v.terminal.last_rows < rows;
        }));
        settle();
        frame("link_down");
        EXPECT_NE(text().find("$ echo kept"), std::string::npos) << text();
    });
}

}  // namespace
}  // namespace lorv::qt
