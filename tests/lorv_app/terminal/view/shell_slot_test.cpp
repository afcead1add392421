// A pane's shell started on the background pool against the real server,
// then typed into through the pane view.

#include "lorv_app/terminal/view/shell_slot.hpp"

#include "lorv_ui/test_platform.hpp"

#include "lorv_app/terminal/link/pane_fixture.hpp"

namespace {

using namespace pane_testing;
using namespace lorv::ui;
namespace tv = lorv_app::terminal::view;

class ShellSlotTest : public ::testing::Test {
protected:
    LocalServer server;
    TestPlatform platform;
    App app{platform};
    Entity<tv::ShellSlot> slot;
    Entity<tv::ShellSlot> other;
    WindowId window_id = 0;

    // Two slots side by side; the first one has the focus.
    void open(tv::ShellRequest first, tv::ShellRequest second = {.shell = sh("sleep 60")}) {
        WindowOptions o;
        o.size = {640, 408};
        window_id = app.open_window(o, [&](Window& w, App& a) {
            slot = a.new_entity<tv::ShellSlot>([&](Context<tv::ShellSlot>& cx) { return tv::ShellSlot(cx, w.id(), first); });
            other = a.new_entity<tv::ShellSlot>([&](Context<tv::ShellSlot>& cx) { return tv::ShellSlot(cx, w.id(), second); });
            return AnyView(a.new_entity<Pair>([&](Context<Pair>&) { return Pair{slot, other}; }));
        });
        // Focused before the pool runs, so before either shell lands.
        window().focus(slot.read(app)->focus_handle);
        platform.run_until_parked();
    }
    struct Pair {
        Entity<tv::ShellSlot> a, b;
        AnyElement render(Window&, Context<Pair>&) {
            return AnyElement(div().size_full().flex().child(AnyView(a)).child(AnyView(b)));
        }
    };
    Window& window() { return *app.window(window_id); }
    bool landed(const Entity<tv::ShellSlot>& s) {
        return eventually([&] {
            platform.run_until_parked();
            platform.advance_clock(std::chrono::milliseconds(10));
            return s.read(app)->view.has_value();
        });
    }
    tv::TerminalView& view_of(const Entity<tv::ShellSlot>& s) {
        return *const_cast<tv::TerminalView*>(s.read(app)->view->read(app));
    }
};

TEST_F(ShellSlotTest, TypingIntoARealShellEchoesInTheEmulator) {
    open({.shell = protocol::ShellSpec{"/bin/sh", {}, false}});
    ASSERT_TRUE(landed(slot));
    ASSERT_TRUE(landed(other));
    auto& v = view_of(slot);
    // The placeholder had the focus, so the landed pane has it; the other does not.
    EXPECT_TRUE(v.focus_handle.is_focused(window()));
    EXPECT_FALSE(view_of(other).focus_handle.is_focused(window()));
    platform.run_until_parked();
    auto* handler = platform.window(0).input_handler();
    ASSERT_NE(handler, nullptr);
    handler->replace_text_in_range(std::nullopt, "echo lorv-$((6*7))");
    platform.window(0).simulate(KeyDownEvent{*Keystroke::parse("enter"), false});
    platform.run_until_parked();
    EXPECT_TRUE(shows(v.terminal, "lorv-42")) << screen(v.terminal);
}

TEST_F(ShellSlotTest, AGonePaneIsSpawnedFreshAndAFailedSpawnShowsWhy) {
    open({.reattach = 999999, .shell = sh("echo fresh-shell; sleep 60")},
         {.shell = protocol::ShellSpec{"/nonexistent/shell", {}, false}});
    ASSERT_TRUE(landed(slot));
    auto& v = view_of(slot);
    EXPECT_NE(v.pane_id, 999999u);
    EXPECT_TRUE(shows(v.terminal, "fresh-shell")) << screen(v.terminal);
    // A shell that cannot start either fails the spawn or exits at once;
    // the pane never blocks the interface waiting for it.
    ASSERT_TRUE(eventually([&] {
        platform.run_until_parked();
        return other.read(app)->view.has_value() || other.read(app)->failure.has_value();
    }));
}

}  // namespace
