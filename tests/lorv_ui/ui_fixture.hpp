/*
 * Runs an App on a TestPlatform so that a test can open a window, send it input and read back what
 * it last painted. Call open() first: it creates the view and sets the window id that window(),
 * scene() and redraw() look up. The input helpers simulate an event on the test window and then
 * run the platform until it is parked, so the work the event set off is done before the test's
 * next check.
 */
#pragma once
// A window on the test platform whose root view renders with a lambda.

#include "lorv_ui/lorv_ui.hpp"
#include "lorv_ui/recording_painter.hpp"
#include "lorv_ui/test_platform.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lorv::ui::testing {

struct FnView {
    std::function<AnyElement(Window&, Context<FnView>&)> fn;
    AnyElement render(Window& w, Context<FnView>& cx) { return fn(w, cx); }
};

class UiTest : public ::testing::Test {
protected:
    TestPlatform platform;
    // Holds on to `platform`, so it must stay declared after it: members are built in this order
    // and destroyed in reverse.
    App app{platform};
    Entity<FnView> view;
    WindowId window_id = 0;

    void open(std::function<AnyElement(Window&, Context<FnView>&)> fn, Size size = {400, 300}) {
        view = app.new_entity<FnView>([&](Context<FnView>&) { return FnView{std::move(fn)}; });
        WindowOptions o;
        o.size = size;
        // Reads `view` through `this`, which is why the entity is assigned before the window is
        // opened.
        window_id = app.open_window(o, [this](Window&, App&) { return AnyView(view); });
        platform.run_until_parked();
    }
    Window& window() { return *app.window(window_id); }
    TestWindow& test_window() { return platform.window(0); }
    std::vector<std::string> scene() { return record(window().last_scene()); }
    std::string scene_text() {
        std::string out;
        for (auto& l : scene()) out += l + "\n";
        return out;
    }
    void redraw() {
        window().refresh();
        platform.run_until_parked();
    }
    void move_to(Point p) {
        test_window().simulate(MouseMoveEvent{p, std::nullopt, {}});
        platform.run_until_parked();
    }
    void press(Point p, MouseButton b = MouseButton::Left, int clicks = 1) {
        test_window().simulate(MouseDownEvent{b, p, {}, clicks, false});
        platform.run_until_parked();
    }
    void release(Point p, MouseButton b = MouseButton::Left, int clicks = 1) {
        test_window().simulate(MouseUpEvent{b, p, {}, clicks});
        platform.run_until_parked();
    }
    void click(Point p, int clicks = 1) {
        press(p, MouseButton::Left, clicks);
        release(p, MouseButton::Left, clicks);
    }
    // Sends only the move with the left button held; a whole drag needs press() before it and
    // release() after it.
    void drag_to(Point p) {
        test_window().simulate(MouseMoveEvent{p, MouseButton::Left, {}});
        platform.run_until_parked();
    }
    bool key(const std::string& stroke, std::optional<std::string> text = std::nullopt) {
        auto ks = Keystroke::parse(stroke);
        EXPECT_TRUE(ks) << stroke;
        // Replaces whatever character the parse left, so a stroke given without text carries none.
        ks->key_char = std::move(text);
        bool handled = test_window().simulate(KeyDownEvent{*ks, false});
        platform.run_until_parked();
        return handled;
    }
};

}  // namespace lorv::ui::testing
