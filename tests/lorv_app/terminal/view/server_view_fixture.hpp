/*
 * Spawns a shell through the local server, wraps its terminal in a view and shows that view
 * focused in a window; typed text then goes in through the window's input handler. One of the open
 * calls has to come before the accessors and typing, which use the view and window it stores.
 */
#pragma once
// The pane view on the test platform over a real server in a configuration
// directory of the test's own: a shell script runs in the pane, the test
// types into it through the window.

#include "lorv_app/terminal/view/view.hpp"
#include "lorv_ui/test_platform.hpp"

#include "lorv_app/terminal/link/pane_fixture.hpp"

namespace view_testing {

using namespace pane_testing;
using namespace lorv::ui;
namespace tv = lorv_app::terminal::view;

class ServerViewTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the view handle goes before the app, and the
    // server outlives both.
    LocalServer server;
    TestPlatform platform;
    App app{platform};
    Entity<tv::TerminalView> view;
    WindowId window_id = 0;

    void open(std::string script, std::optional<std::filesystem::path> cwd = std::nullopt) {
        open_shell(sh(std::move(script)), std::move(cwd));
    }
    void open_shell(protocol::ShellSpec shell, std::optional<std::filesystem::path> cwd = std::nullopt) {
        auto spawned = pt::RemoteTerminal::spawn_on(pt::PaneRoute::local(), {.cwd = cwd, .shell = std::move(shell)});
        // A failed assertion returns from this helper only; the calling test runs on with no
        // window open.
        ASSERT_TRUE(spawned) << spawned.error().to_string();
        view = tv::TerminalView::with_terminal(app, std::move(spawned->first), spawned->second);
        WindowOptions o;
        o.size = {640, 408};
        window_id = app.open_window(o, [this](Window&, App&) { return AnyView(view); });
        settle();
        window().focus(v().focus_handle);
        settle();
    }
    Window& window() { return *app.window(window_id); }
    tv::TerminalView& v() { return *const_cast<tv::TerminalView*>(view.read(app)); }
    void settle() {
        platform.run_until_parked();
        // Fires timers due within 10 ms; the second run then handles the work they queued.
        platform.advance_clock(std::chrono::milliseconds(10));
        platform.run_until_parked();
    }
    void type(std::string_view text) {
        auto* handler = platform.window(0).input_handler();
        ASSERT_NE(handler, nullptr);
        handler->replace_text_in_range(std::nullopt, std::string(text));
        platform.window(0).simulate(KeyDownEvent{*Keystroke::parse("enter"), false});
        settle();
    }
};

}  // namespace view_testing
