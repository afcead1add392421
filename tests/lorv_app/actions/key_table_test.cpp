// The bindable actions and their defaults on this desktop: every row names
// a registered action, Ctrl+Shift stands for the shortcut modifier, no two
// defaults share a chord, none takes a Ctrl+letter from the shell and none
// is a key the desktop or a text field takes.

#include "lorv_app/actions/key_table.hpp"

#include <gtest/gtest.h>

#include <set>

#include "lorv_app/actions/overrides.hpp"
#include "lorv_app/actions/actions.hpp"
#include "lorv_app/terminal/view/view_actions.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_ui/keymap.hpp"

namespace {

namespace act = lorv_app::actions;
using lorv::ui::Keystroke;

TEST(KeyTable, HasEveryBindableActionOnceWithItsContextAndGroup) {
    const auto& table = act::key_table();
    ASSERT_EQ(table.size(), 129u);
    std::set<std::string_view> names;
    for (const auto& row : table) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        auto registered = act::registered_action(row.name);
        ASSERT_TRUE(registered);
        EXPECT_TRUE(lorv::ui::KeyBinding::make("f12", *registered)) << *registered << " is not registered";
        EXPECT_FALSE(lorv_app::i18n::t(row.label).empty());
    }
    struct Case {
        const char* name;
        const char* registered;
        std::optional<std::string> context;
        act::CommandGroup group;
    };
    const Case cases[] = {
        {"NewTab", "lorv::NewTab", std::nullopt, act::CommandGroup::TabsPanes},
        {"FindInTerminal", "terminal::FindInTerminal", "Terminal", act::CommandGroup::Terminal},
        {"AlternatePaste", "terminal::AlternatePaste", "Terminal && !alt_screen", act::CommandGroup::Terminal},
        {"ScmCommit", "lorv::ScmCommit", "ScmCommit", act::CommandGroup::Git},
        {"EditorSave", "lorv::EditorSave", std::nullopt, act::CommandGroup::Terminal},
        {"OpenCommunityChat", "lorv::OpenCommunityChat", std::nullopt, act::CommandGroup::Application},
        {"SelectWorkspace3", "lorv::SelectWorkspace3", std::nullopt, act::CommandGroup::Workspaces},
        {"SelectAll", "terminal::SelectAll", "Terminal", act::CommandGroup::Terminal},
        {"MoveTabRight", "lorv::MoveTabRight", std::nullopt, act::CommandGroup::TabsPanes},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(act::registered_action(c.name), c.registered);
        EXPECT_EQ(act::action_context(c.name), c.context) << c.name;
        EXPECT_EQ(act::find_row(c.name)->group, c.group) << c.name;
    }
    EXPECT_EQ(act::registered_action("SendTab"), std::nullopt);
    EXPECT_EQ(act::action_context("SendTab"), std::nullopt);
}

TEST(KeyTable, DefaultsReadAsTheirLinuxChords) {
    std::map<std::string, std::string> shown;
    int bound = 0;
    for (auto& [name, keys] : act::default_bindings()) {
        std::string text;
        for (const auto& k : keys) text += (text.empty() ? "" : " / ") + Keystroke::parse(k)->display();
        bound += int(keys.size());
        shown[name] = text;
    }
    // Forty rows of the other desktop carry a default; on this one the
    // broadcast pane's would share the broadcast input's chord and
    // hide-others has no meaning. Every action a user reaches only by name
    // elsewhere gets a key here, and the pane's own copy, paste and select
    // all are listed as the bindings they are; the keyboard's regions have
    // two of their own, and the title bar's "…" menu one.
    EXPECT_EQ(bound, 57);
    struct Case {
        const char* name;
        const char* shown;  // "" for none
    };
    const Case cases[] = {
        {"NewTab", "Ctrl+Shift+T"},
        // The keyboard's regions step on Ctrl: F6 alone is the programs'.
        {"FocusNextRegion", "Ctrl+F6"},
        {"FocusPrevRegion", "Ctrl+Shift+F6"},
        // Not F10, which the programs in the panes take (htop, mc).
        {"ShowMoreMenu", "Ctrl+Shift+."},
        {"ReopenClosedTab", "Ctrl+Alt+Shift+T"},
        {"SplitRight", "Ctrl+Shift+D"},
        {"SplitDown", "Ctrl+Alt+Shift+D"},
        {"CloseActiveTab", "Ctrl+Shift+W"},
        {"FocusPaneLeft", "Ctrl+Alt+Shift+Left"},
        {"IncreaseFontSize", "Ctrl+Shift+="},
        {"DecreaseFontSize", "Ctrl+Shift+\u2212"},
        {"TogglePalette", "Ctrl+Shift+P"},
        {"ToggleBroadcastInput", "Ctrl+Alt+Shift+I"},
        {"ToggleBroadcastPane", ""},
        {"HideOthers", ""},
        {"ShowAll", ""},
        {"ZoomWindow", ""},
        {"NextTab", "Ctrl+Tab / Ctrl+PageDown"},
        {"PrevTab", "Ctrl+Shift+Tab / Ctrl+PageUp"},
        {"MoveTabLeft", "Ctrl+Shift+PageUp"},
        {"MoveTabRight", "Ctrl+Shift+PageDown"},
        {"ToggleSwitcher", "Ctrl+Shift+S"},
        {"NewWorkspace", "Ctrl+Alt+Shift+N"},
        {"ToggleMaximizePane", "Ctrl+Alt+Shift+Z"},
        {"ToggleRightPanel", "Ctrl+Alt+Shift+B"},
        {"SearchTabs", "Ctrl+Alt+Shift+F"},
        {"ShowRightPanelInfo", "Ctrl+Shift+I"},
        {"ShowRightPanelChanges", "Ctrl+Shift+K"},
        {"ShowRightPanelFiles", "Ctrl+Shift+L"},
        {"CopyText", "Ctrl+Shift+C"},
        {"PasteText", "Ctrl+Shift+V"},
        {"SelectAll", "Ctrl+Shift+A"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown.at(c.name), c.shown) << c.name;
}

// Keys the input methods and desktops of Linux take for themselves never
// reach a window: IBus's Unicode and emoji entry, the desktops' terminal
// and workspace keys. The kit's text fields keep theirs too.
TEST(KeyTable, NoDefaultIsAKeyTheDesktopOrATextFieldTakes) {
    std::vector<Keystroke> reserved;
    for (const char* k : {"ctrl-shift-u", "ctrl-shift-e", "ctrl-alt-t", "ctrl-alt-left", "ctrl-alt-right", "ctrl-alt-up",
                          "ctrl-alt-down", "ctrl-space", "super-space"})
        reserved.push_back(*Keystroke::parse(k));
    for (const auto& b : lorv::kit::default_bindings()) reserved.push_back(b.strokes.front());
    for (auto& [name, keys] : act::default_bindings())
        for (const auto& k : keys) {
            if (name == "ScmCommit") continue;  // Ctrl+Shift+Enter is the commit box's own, deeper than the field
            for (const auto& r : reserved) EXPECT_FALSE(r.matches(*Keystroke::parse(k))) << name << " " << k;
        }
}

TEST(KeyTable, NoTwoDefaultsShareAChordAndNoneIsABareCtrlLetter) {
    std::vector<Keystroke> seen;
    for (auto& [name, list] : act::default_bindings())
        for (const auto& keys : list) {
            auto stroke = Keystroke::parse(keys);
            ASSERT_TRUE(stroke) << keys;
            for (const auto& s : seen) EXPECT_FALSE(s.matches(*stroke)) << name << " " << keys;
            seen.push_back(*stroke);
            const auto& m = stroke->modifiers;
            const bool bare_ctrl = m.control && !m.shift && !m.alt && !m.platform;
            EXPECT_FALSE(bare_ctrl && stroke->key.size() == 1 && std::isalpha(static_cast<unsigned char>(stroke->key[0])))
                << name << " " << keys;
            EXPECT_FALSE(act::takes_control_code(keys)) << name;
        }
}

TEST(KeyTable, NumberedRowsFillTheirDigitIntoTheLabel) {
    EXPECT_EQ(act::action_entry("ActivateTab3").label, "Go to Tab 3");
    EXPECT_EQ(act::action_entry("SelectWorkspace3").label, "Go to Workspace 3");
    EXPECT_EQ(act::action_entry("SelectWorkspace3").group, act::CommandGroup::Workspaces);
    EXPECT_EQ(act::action_entry("NewTab").label, "New Tab");
    // A name outside the table reads as words under Application.
    EXPECT_EQ(act::authored_entry("SendBackTab"), std::nullopt);
    EXPECT_EQ(act::action_entry("SendBackTab").label, "Send Back Tab");
    EXPECT_EQ(act::action_entry("SendBackTab").group, act::CommandGroup::Application);
}

}  // namespace
