// The key map the application builds over the widget kit's: Tab and
// Shift+Tab reach the program in a terminal pane, step through a form's
// controls, and do nothing elsewhere; the extra Alt+Enter follows a
// Shift+Enter newline binding; a rebuild starts again from the base.

#include "lorv_app/launch/keymap.hpp"

#include <gtest/gtest.h>

#include "lorv_app/launch/startup.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_kit/kit_fixture.hpp"
#include "lorv_kit/text_input.hpp"

#include "lorv_app/terminal/view/view_fixture.hpp"

namespace {

using namespace lorv::ui;
namespace st = lorv_app::launch;

std::vector<KeyContext> stack_of(std::initializer_list<const char*> contexts) {
    std::vector<KeyContext> out;
    for (const char* c : contexts) out.push_back(KeyContext::parse(c));
    return out;
}

// The action the key map gives the stroke in that stack; "-" for none.
std::string action_for(App& app, const char* stroke, const std::vector<KeyContext>& stack) {
    auto m = app.keymap().match({*Keystroke::parse(stroke)}, stack);
    return m.bindings.empty() ? "-" : std::string(m.bindings.front()->action->name());
}

class KeymapTest : public ::testing::Test {
protected:
    TestPlatform platform;
    App app{platform};
    void SetUp() override {
        lorv::kit::init(app);
        st::rebuild_keymap(app);
    }
};

TEST_F(KeymapTest, TabGoesToThePaneTheSwitcherAFormOrNowhere) {
    struct Case {
        std::vector<KeyContext> stack;
        const char* tab;
        const char* back_tab;
    };
    const Case cases[] = {
        {stack_of({"Terminal"}), "lorv::SendTab", "lorv::SendBackTab"},
        {stack_of({"Terminal alt_screen"}), "lorv::SendTab", "lorv::SendBackTab"},
        {stack_of({"Switcher"}), "lorv::SwitcherAcross", "lorv::SwitcherAcrossBack"},
        // A field inside a pane (its find bar) steps through the controls.
        {stack_of({"Terminal", "TextInput TabStop"}), "kit::FocusNext", "kit::FocusPrevious"},
        {stack_of({"Popover", "TabStop"}), "kit::FocusNext", "kit::FocusPrevious"},
        {stack_of({}), "-", "-"},
        {stack_of({"Popover"}), "-", "-"},
        {stack_of({"Menu"}), "-", "-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(action_for(app, "tab", c.stack), c.tab);
        EXPECT_EQ(action_for(app, "shift-tab", c.stack), c.back_tab);
    }
    EXPECT_EQ(action_for(app, "secondary-+", {}), "lorv::IncreaseFontSize");
}

TEST_F(KeymapTest, ARebuildKeepsTheBaseAndDropsWhatWasBoundSince) {
    const auto count = app.keymap().bindings().size();
    app.bind_keys({*KeyBinding::make("ctrl-shift-t", "lorv::NewTab")});
    st::rebuild_keymap(app);
    EXPECT_EQ(app.keymap().bindings().size(), count);
    EXPECT_EQ(action_for(app, "ctrl-shift-t", {}), "-");
    EXPECT_EQ(action_for(app, "escape", stack_of({"Menu"})), "kit::Cancel");
}

TEST(KeymapExtras, AltEnterFollowsShiftEnterForANewline) {
    using B = std::vector<st::EffectiveBinding>;
    EXPECT_EQ(st::extra_keystrokes({}), B{});
    EXPECT_EQ(st::extra_keystrokes({{"InsertNewline", "shift-enter"}}), (B{{"InsertNewline", "alt-enter"}}));
    EXPECT_EQ(st::extra_keystrokes({{"InsertNewline", "ctrl-enter"}}), B{});
    EXPECT_EQ(st::extra_keystrokes({{"NewTab", "shift-enter"}}), B{});
}

// The pane in a window with the kit's and the application's key maps.
class PaneKeys : public view_testing::TerminalViewTest {
protected:
    void SetUp() override {
        lorv::kit::init(app);
        st::rebuild_keymap(app);
        TerminalViewTest::SetUp();
    }
};

TEST_F(PaneKeys, TabAndShiftTabReachTheProgramAndTheFocusStays) {
    key("tab");
    EXPECT_EQ(next_input(), "\t");
    EXPECT_TRUE(v().focus_handle.is_focused(window()));
    key("shift-tab");
    EXPECT_EQ(next_input(), "\x1b[Z");
    key("a", "a");
    EXPECT_EQ(next_input(), "a");
}

// Tab still steps from one text field to the next.
class FieldKeys : public lorv::kit::testing::KitTest {};

TEST_F(FieldKeys, TabStepsBetweenTextFields) {
    st::rebuild_keymap(app);
    auto make = [&] {
        return app.new_entity<lorv::kit::TextInput>([](Context<lorv::kit::TextInput>& cx) { return lorv::kit::TextInput(cx); });
    };
    auto first = make(), second = make();
    open([&](Window&, Context<lorv::ui::testing::FnView>&) {
        return AnyElement(div().flex_col().w(px(200)).child(AnyView(first)).child(AnyView(second)));
    });
    first.read(app)->focus(window());
    redraw();
    key("tab");
    EXPECT_TRUE(second.read(app)->focus_handle().is_focused(window()));
    key("shift-tab");
    EXPECT_TRUE(first.read(app)->focus_handle().is_focused(window()));
}

}  // namespace
