// The key map the application builds over the widget kit's: Tab and
// Shift+Tab reach the program in a terminal pane, step through a form's
// controls, and do nothing elsewhere; the extra Alt+Enter follows a
// Shift+Enter newline binding; a rebuild starts again from the base.

#include "lorv_app/launch/keymap.hpp"

#include <gtest/gtest.h>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/launch/startup.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_kit/kit_fixture.hpp"
#include "lorv_kit/text_input.hpp"

#include "lorv_app/terminal/view/view_fixture.hpp"

namespace {

using namespace lorv::ui;
namespace st = lorv_app::launch;

// Exercises the live key map by asking it which action a keystroke triggers in a given stack of
// contexts, then by sending real keys to a terminal pane and to text fields. KeymapTest installs
// the kit's bindings and has rebuild_keymap build the application's over them. OverrideKeys adds a
// config global and a log sink, so that a rebuild can be judged by both its bindings and its
// warnings. PaneKeys and FieldKeys check that the same map acts properly in a window. The order
// matters throughout: the kit and the config must be in place before the rebuild that uses them.
std::vector<KeyContext> stack_of(std::initializer_list<const char*> contexts) {
    std::vector<KeyContext> out;
    for (const char* c : contexts) out.push_back(KeyContext::parse(c));
    return out;
}

// The action the key map gives the stroke in that stack; "-" for none.
std::string action_for(App& app, const char* stroke, const std::vector<KeyContext>& stack) {
    // The stroke must parse, as the result is dereferenced unchecked. Only the first match is
    // reported, so a test that cares about lower-ranked bindings has to call match itself.
    auto m = app.keymap().match({*Keystroke::parse(stroke)}, stack);
    return m.bindings.empty() ? "-" : std::string(m.bindings.front()->action->name());
}

class KeymapTest : public ::testing::Test {
protected:
    TestPlatform platform;
    App app{platform};
    void SetUp() override {
        // The kit's bindings have to be there first, because the rebuild keeps them as its base;
        // the Menu's escape is still kit::Cancel after a second rebuild.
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
    // Stacks run from the outermost context to the innermost. With {"Terminal", "TextInput
    // TabStop"} the field's TabStop therefore beats the pane's Terminal, and Tab moves the focus
    // instead of going to the program.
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
    // An empty stack still matches here, so this binding needs no context.
    EXPECT_EQ(action_for(app, "secondary-+", {}), "lorv::IncreaseFontSize");
}

TEST_F(KeymapTest, ARebuildKeepsTheBaseAndDropsWhatWasBoundSince) {
    const auto count = app.keymap().bindings().size();
    app.bind_keys({*KeyBinding::make("alt-f12", "lorv::NewTab")});
    st::rebuild_keymap(app);
    // An equal count shows that the rebuild neither kept alt-f12 nor added a second copy of the
    // defaults.
    EXPECT_EQ(app.keymap().bindings().size(), count);
    EXPECT_EQ(action_for(app, "alt-f12", {}), "-");
    EXPECT_EQ(action_for(app, "escape", stack_of({"Menu"})), "kit::Cancel");
}

TEST(KeymapExtras, AltEnterFollowsShiftEnterForANewline) {
    using B = std::vector<st::EffectiveBinding>;
    EXPECT_EQ(st::extra_keystrokes({}), B{});
    // Both the action and the keystroke must match: InsertNewline on ctrl-enter adds nothing, and
    // neither does NewTab on shift-enter.
    EXPECT_EQ(st::extra_keystrokes({{"InsertNewline", "shift-enter"}}), (B{{"InsertNewline", "alt-enter"}}));
    EXPECT_EQ(st::extra_keystrokes({{"InsertNewline", "ctrl-enter"}}), B{});
    EXPECT_EQ(st::extra_keystrokes({{"NewTab", "shift-enter"}}), B{});
}

// The defaults and the user's overrides in the live key map.
class OverrideKeys : public KeymapTest {
protected:
    std::vector<std::string> warnings;
    // The sink installed by rebuild_with captures this, so it must be replaced before the fixture
    // is destroyed, or a later warning would write to a dead vector.
    void TearDown() override { lorv_core::base::log::install({}, lorv_core::base::log::Level::Warn); }
    void rebuild_with(std::map<std::string, lorv_core::config::KeybindingOverride> overrides) {
        lorv_core::config::Config c;
        c.keybindings = std::move(overrides);
        // rebuild_keymap receives only the app, so the overrides reach it through this global,
        // which must be set before the call.
        app.set_global(lorv_app::config::Config(std::move(c)));
        // Cleared so that a test which rebuilds more than once sees the warnings of the last
        // rebuild alone.
        warnings.clear();
        lorv_core::base::log::install(
            [this](lorv_core::base::log::Level, std::string_view target, std::string_view m) {
                // Other parts of the program may log as well; only messages with the launch target
                // are kept, which lets the tests compare the whole list.
                if (target == "lorv_app::launch") warnings.emplace_back(m);
            },
            lorv_core::base::log::Level::Warn);
        st::rebuild_keymap(app);
    }
};

TEST_F(OverrideKeys, DefaultsActWhereTheirContextHolds) {
    rebuild_with({});
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(action_for(app, "ctrl-shift-t", {}), "lorv::NewTab");
    EXPECT_EQ(action_for(app, "ctrl-alt-shift-t", {}), "lorv::ReopenClosedTab");
    EXPECT_EQ(action_for(app, "ctrl-shift-d", {}), "lorv::SplitRight");
    EXPECT_EQ(action_for(app, "ctrl-alt-shift-d", {}), "lorv::SplitDown");
    EXPECT_EQ(action_for(app, "ctrl-shift-=", {}), "lorv::IncreaseFontSize");
    EXPECT_EQ(action_for(app, "ctrl-shift-p", {}), "lorv::TogglePalette");
    EXPECT_EQ(action_for(app, "ctrl-alt-shift-i", {}), "lorv::ToggleBroadcastInput");
    // Find acts in a pane only.
    EXPECT_EQ(action_for(app, "ctrl-shift-f", stack_of({"Terminal"})), "terminal::FindInTerminal");
    EXPECT_EQ(action_for(app, "ctrl-shift-f", {}), "-");
    // Without shift the stroke has no binding and is left for the shell.
    EXPECT_EQ(action_for(app, "ctrl-t", {}), "-");
}

TEST_F(OverrideKeys, OverridesAddReplaceAndUnbind) {
    using O = lorv_core::config::KeybindingOverride;
    // The form of the value decides what happens to the default. A plain string adds a key, so
    // NewTab answers to ctrl-shift-t and alt-t; a list replaces, so Quit loses ctrl-shift-q; an
    // empty string unbinds, so SplitRight has no key left.
    rebuild_with({{"NewTab", O{std::string("alt-t")}},
                  {"Quit", O{std::vector<std::string>{"ctrl-alt-q"}}},
                  {"SplitRight", O{std::string()}},
                  {"SendTab", O{std::string("alt-x")}}});
    EXPECT_EQ(action_for(app, "ctrl-shift-t", {}), "lorv::NewTab");
    EXPECT_EQ(action_for(app, "alt-t", {}), "lorv::NewTab");
    EXPECT_EQ(action_for(app, "ctrl-shift-q", {}), "-");
    EXPECT_EQ(action_for(app, "ctrl-alt-q", {}), "lorv::Quit");
    EXPECT_EQ(action_for(app, "ctrl-shift-d", {}), "-");
    EXPECT_EQ(action_for(app, "alt-x", {}), "-");
    // The fixed Tab of the pane stays.
    EXPECT_EQ(action_for(app, "tab", stack_of({"Terminal"})), "lorv::SendTab");
    // Comparing the whole list also shows that the three valid overrides raised no warning.
    EXPECT_EQ(warnings, std::vector<std::string>{"keybinding for unknown action \"SendTab\" ignored"});
}

TEST_F(OverrideKeys, ProblemsAreWarnedAndTheRestStillBinds) {
    using O = lorv_core::config::KeybindingOverride;
    rebuild_with({{"NewTab", O{std::string("hyper-t")}},
                  {"NewWindow", O{std::string("   ")}},
                  {"SplitRight", O{std::string("ctrl-e")}},
                  {"SplitDown", O{std::string("ctrl-shift-2")}},
                  {"EditorSave", O{std::string("ctrl-s")}},
                  {"Quit", O{std::string("ctrl-k ctrl-q")}}});
    // SplitRight is reported before SplitDown although the std::map holds them the other way
    // round, so the warnings do not follow the map's order. EditorSave on ctrl-s and the
    // two-stroke Quit are expected to be silent.
    const std::vector<std::string> expected{
        "ignoring keybinding for 'NewTab': invalid keystroke 'hyper-t'",
        "ignoring keybinding for 'NewWindow': invalid keystroke '   '",
        "keybinding 'ctrl-e' for 'SplitRight' takes a control code away from the shell",
        "keybinding 'ctrl-@' for 'SplitDown' takes a control code away from the shell",
    };
    EXPECT_EQ(warnings, expected);
    // An override that does not parse leaves the default key working.
    EXPECT_EQ(action_for(app, "ctrl-shift-t", {}), "lorv::NewTab");
    // Taking a control code from the shell only warns; the key is bound all the same.
    EXPECT_EQ(action_for(app, "ctrl-e", {}), "lorv::SplitRight");
    // Bound as written and as folded.
    EXPECT_EQ(action_for(app, "ctrl-shift-2", {}), "lorv::SplitDown");
    EXPECT_EQ(action_for(app, "ctrl-@", {}), "lorv::SplitDown");
    EXPECT_EQ(action_for(app, "ctrl-s", {}), "lorv::EditorSave");
}

TEST_F(OverrideKeys, ShiftEnterNewlineBringsAltEnterAndThePanesFallback) {
    using O = lorv_core::config::KeybindingOverride;
    rebuild_with({{"InsertNewline", O{std::string("shift-enter")}}});
    EXPECT_EQ(action_for(app, "alt-enter", stack_of({"Terminal"})), "terminal::InsertNewline");
    auto m = app.keymap().match({*Keystroke::parse("shift-enter")}, stack_of({"Terminal"}));
    // Asserted rather than expected, since the next lines index both entries. The fallback ranks
    // first, so action_for would report it and hide the plain InsertNewline behind it.
    ASSERT_EQ(m.bindings.size(), 2u);
    EXPECT_EQ(m.bindings[1]->action->name(), "terminal::InsertNewline");
    EXPECT_EQ(m.bindings[0]->action->name(), "terminal::InsertNewlineFallback");
    // The derived alt-enter goes away once the newline is no longer on shift-enter.
    rebuild_with({{"InsertNewline", O{std::string("ctrl-enter")}}});
    EXPECT_EQ(action_for(app, "alt-enter", stack_of({"Terminal"})), "-");
}

TEST_F(OverrideKeys, TheReloadSnapshotFollowsOverridesPresetAndPrefix) {
    rebuild_with({});
    const std::string empty = st::keybinding_config(app);
    using O = lorv_core::config::KeybindingOverride;
    // The same key is given once as a string and once as a one-element list. The snapshots must
    // differ, because the first adds to the default and the second replaces it.
    rebuild_with({{"Quit", O{std::string("a")}}});
    const std::string text = st::keybinding_config(app);
    rebuild_with({{"Quit", O{std::vector<std::string>{"a"}}}});
    EXPECT_NE(st::keybinding_config(app), text);
    EXPECT_NE(text, empty);
    rebuild_with({});
    // The prefix is changed in place with no rebuild after it, so the snapshot has to read the
    // current config and not the bindings. The pointer is valid because rebuild_with has set the
    // global.
    app.try_global<lorv_app::config::Config>()->prefix = "ctrl-a";
    EXPECT_NE(st::keybinding_config(app), empty);
}

// The pane in a window with the kit's and the application's key maps.
class PaneKeys : public view_testing::TerminalViewTest {
protected:
    void SetUp() override {
        lorv::kit::init(app);
        st::rebuild_keymap(app);
        // Runs last, so the base fixture does its setup with both key maps already in place.
        TerminalViewTest::SetUp();
    }
};

TEST_F(PaneKeys, TabAndShiftTabReachTheProgramAndTheFocusStays) {
    key("tab");
    EXPECT_EQ(next_input(), "\t");
    EXPECT_TRUE(v().focus_handle.is_focused(window()));
    key("shift-tab");
    // ESC [ Z is the sequence terminals send for a back tab.
    EXPECT_EQ(next_input(), "\x1b[Z");
    key("a", "a");
    EXPECT_EQ(next_input(), "a");
}

// Tab still steps from one text field to the next.
class FieldKeys : public lorv::kit::testing::KitTest {};

TEST_F(FieldKeys, TabStepsBetweenTextFields) {
    // Puts the application's Tab rules over the kit's, so the test shows that they leave stepping
    // between fields intact.
    st::rebuild_keymap(app);
    auto make = [&] {
        return app.new_entity<lorv::kit::TextInput>([](Context<lorv::kit::TextInput>& cx) { return lorv::kit::TextInput(cx); });
    };
    // The render callback captures both fields by reference, so they have to outlive the window's
    // redraws in this test.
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
