// The bindable actions and their defaults on this desktop: every row names
// a registered action, Ctrl+Shift stands for the shortcut modifier, no two
// defaults share a chord and none takes a Ctrl+letter from the shell.

#include "lorv_app/actions/key_table.hpp"

#include <gtest/gtest.h>

#include <set>

#include "lorv_app/actions/overrides.hpp"
#include "lorv_app/actions/actions.hpp"
#include "lorv_app/terminal/view/view_actions.hpp"
#include "lorv_ui/keymap.hpp"

namespace {

namespace act = lorv_app::actions;
using lorv::ui::Keystroke;

TEST(KeyTable, HasEveryBindableActionOnceWithItsContextAndGroup) {
    const auto& table = act::key_table();
    ASSERT_EQ(table.size(), 115u);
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
    std::map<std::string, std::string> defaults;
    int bound = 0;
    for (auto& [name, keys] : act::default_bindings()) {
        if (!keys.empty()) ++bound;
        defaults[name] = keys;
    }
    // Forty rows carry a default; on this desktop the broadcast pane's
    // would share the broadcast input's chord and the other desktop's
    // hide-others has no meaning.
    EXPECT_EQ(bound, 38);
    struct Case {
        const char* name;
        const char* shown;  // "" for none
    };
    const Case cases[] = {
        {"NewTab", "Ctrl+Shift+T"},
        {"ReopenClosedTab", "Ctrl+Alt+Shift+T"},
        {"SplitRight", "Ctrl+Shift+D"},
        {"SplitDown", "Ctrl+Alt+Shift+D"},
        {"CloseActiveTab", "Ctrl+Shift+W"},
        {"FocusPaneLeft", "Ctrl+Alt+Shift+Left"},
        {"PrevTab", "Ctrl+Shift+Tab"},
        {"IncreaseFontSize", "Ctrl+Shift+="},
        {"DecreaseFontSize", "Ctrl+Shift+-"},
        {"TogglePalette", "Ctrl+Shift+P"},
        {"ToggleBroadcastInput", "Ctrl+Alt+Shift+I"},
        {"ToggleBroadcastPane", ""},
        {"HideOthers", ""},
        {"ShowAll", ""},
        {"ZoomWindow", ""},
        {"ToggleSwitcher", ""},
        {"NextTab", ""},
        {"CopyText", ""},
        {"PasteText", ""},
    };
    for (const auto& c : cases) {
        const std::string& keys = defaults.at(c.name);
        EXPECT_EQ(keys.empty() ? "" : Keystroke::parse(keys)->display(), c.shown) << c.name;
    }
}

TEST(KeyTable, NoTwoDefaultsShareAChordAndNoneIsABareCtrlLetter) {
    std::vector<Keystroke> seen;
    // The pane's own copy, paste and select-all stay the pane's.
    for (const char* fixed : {"ctrl-shift-c", "ctrl-shift-v", "ctrl-shift-a"}) seen.push_back(*Keystroke::parse(fixed));
    for (auto& [name, keys] : act::default_bindings()) {
        if (keys.empty()) continue;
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
