/*
 * SetUp opens one window and keeps handles to its state and root entities, which the helpers then
 * drive in two ways: as simulated platform events, or as direct updates of an entity. Both kinds
 * of helper end in frame(), so a test sees settled state as soon as the call returns. Painted
 * output is read back as recorded text, and work that depends on the server is polled with until()
 * while the fake clock moves.
 */
#pragma once
// A window whose root view owns a `LorvApp`, on the test platform, with
// the configuration and the workspace store in a temporary directory; the
// server-backed fixture starts a real lorv-server for the panes.

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_ui/recording_painter.hpp"
#include "lorv_ui/test_platform.hpp"

#include "lorv_app/terminal/link/pane_fixture.hpp"

namespace root_testing {

using namespace pane_testing;
using namespace lorv::ui;
namespace rv = lorv_app::window::view;
namespace w = lorv_app::window::model;

class RootWindowTest : public ::testing::Test {
protected:
    explicit RootWindowTest(bool with_server = false) : server(with_server) {}

    // Declaration order matters: App holds on to the platform, so it comes after it, and the
    // entity handles come after App. Destruction runs in reverse, releasing the handles first and
    // the server last.
    LocalServer server;
    TestPlatform platform;
    App app{platform};
    Entity<w::LorvApp> state;
    Entity<rv::RootView> root;
    WindowId window_id = 0;

    void SetUp() override {
        lorv::kit::init(app);
        app.set_global(lorv_app::config::Config{});
        // Must precede open_window, whose builder claims a workspace from this store.
        lorv_app::workspaces::WorkspaceStore::install(app, std::nullopt);
        WindowOptions o;
        o.size = {800, 500};
        o.client_side_title = true;
        window_id = app.open_window(o, [this](Window& win, App& a) {
            const auto ws = lorv_app::workspaces::WorkspaceStore::claim(a, std::nullopt);
            // The state comes first because the root view's constructor takes its handle. The id
            // is read from win, since window_id is assigned only when open_window returns.
            state = a.new_entity<w::LorvApp>(
                [&](Context<w::LorvApp>& cx) { return w::LorvApp(cx, win.id(), ws, std::nullopt, 14); });
            root = a.new_entity<rv::RootView>([&](Context<rv::RootView>& cx) { return rv::RootView(cx, win.id(), state); });
            win.focus(state.read(a)->focus_handle);
            return AnyView(lorv::kit::Root::make(a, AnyView(root)));
        });
        frame();
    }
    lorv_app::config::Config& config() { return *app.try_global<lorv_app::config::Config>(); }
    // Writing through this reference bypasses update(), so nothing is notified; call
    // window().refresh() and frame() afterwards, or use on_state.
    w::LorvApp& st() { return *const_cast<w::LorvApp*>(state.read(app)); }
    rv::RootView& view() { return *const_cast<rv::RootView*>(root.read(app)); }
    Window& window() { return *app.window(window_id); }
    TestWindow& tw() { return platform.window(0); }
    // Runs what is ready and draws the frames the window asked for.
    void frame() { platform.run_until_parked(); }
    template <class F>
    void on_root(F&& f) {
        root.update(app, [&](rv::RootView& r, Context<rv::RootView>& cx) { f(r, cx); });
        frame();
    }
    template <class F>
    void on_state(F&& f) {
        state.update(app, [&](w::LorvApp& s, Context<w::LorvApp>& cx) { f(s, cx); });
        frame();
    }

public:
    // Pointer and keyboard input through the platform window.
    void input(const InputEvent& e) {
        tw().simulate(e);
        frame();
    }
    void press(Point p, MouseButton b = MouseButton::Left, int count = 1) {
        input(MouseDownEvent{b, p, {}, count, false});
    }
    void release(Point p, MouseButton b = MouseButton::Left, int count = 1) { input(MouseUpEvent{b, p, {}, count}); }
    // A count of 2 sends a single press and release marked as a double click, not two pairs.
    void click(Point p, int count = 1) {
        press(p, MouseButton::Left, count);
        release(p, MouseButton::Left, count);
    }
    void move(Point p, std::optional<MouseButton> held = std::nullopt) { input(MouseMoveEvent{p, held, {}}); }
    void key(const char* stroke, std::optional<std::string> text = std::nullopt) {
        // The stroke must parse, as the result is dereferenced unchecked. Without text, key_char
        // is cleared.
        auto ks = *Keystroke::parse(stroke);
        ks.key_char = std::move(text);
        input(KeyDownEvent{ks, false});
    }

protected:
    // Dispatches from the focused element; true when a listener stopped it.
    bool dispatch(const Action& a) {
        const bool stopped = window().dispatch_action(a);
        frame();
        return stopped;
    }
    // Waits, moving the fake clock along, until `done` holds.
    template <class F>
    bool until(F done) {
        return eventually([&] {
            platform.run_until_parked();
            // Each poll adds 50 ms of fake time, so a 600 ms timer comes due after about twelve
            // polls; frame() then runs what came due before done() is asked.
            platform.advance_clock(std::chrono::milliseconds(50));
            frame();
            return done();
        });
    }
    // The window drawn anew, as recorded lines.
    std::vector<std::string> scene() {
        // Forces a redraw, so changes made without a notification show up too.
        window().refresh();
        frame();
        return record(window().last_scene());
    }
    // Where a run of exactly this text starts (its baseline), if drawn.
    std::optional<Point> drawn(const std::string& text) {
        // The quotes make the match exact: build does not find a run reading rebuild.
        const std::string quoted = "\"" + text + "\"";
        for (const auto& l : scene()) {
            if (l.find(quoted) == std::string::npos) continue;
            float x = 0, y = 0;
            if (std::sscanf(l.c_str(), "text %f,%f", &x, &y) == 2) return Point{x, y};
        }
        return std::nullopt;
    }
    bool all_landed() {
        // With no tabs this holds at the first poll.
        return until([&] {
            for (const auto& t : st().tabs)
                for (const auto& l : t.pane.leaves())
                    if (!l.is_terminal()) return false;
            return true;
        });
    }
    void open_tabs(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            on_state([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 600"), cx); });
        // A failed assertion here leaves only open_tabs; the calling test carries on.
        ASSERT_TRUE(all_landed());
    }
};

class RootServerTest : public RootWindowTest {
protected:
    // The flag goes through the base constructor because the server member is built there, before
    // SetUp opens the window.
    RootServerTest() : RootWindowTest(true) {}
};

}  // namespace root_testing
