// The palette in a window on the test platform: opened and closed by its
// key, typed into and confirmed, its theme list previewing and restoring,
// its connect list, and the use of a command counted.

#include "lorv_app/palette/window_side.hpp"

#include <gtest/gtest.h>

#include "lorv_app/actions/menus.hpp"
#include "lorv_app/launch/keymap.hpp"
#include "lorv_app/theme/background.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_kit/text_input.hpp"
#include "lorv_ui/recording_painter.hpp"

#include "../window/view/root_fixture.hpp"

namespace {

using namespace root_testing;
namespace pl = lorv_app::palette;

class PaletteWindow : public RootWindowTest {
protected:
    explicit PaletteWindow(bool with_server = false) : RootWindowTest(with_server) {}
    std::vector<pl::PaletteEvent::Kind> events;
    Subscription events_sub;

    void SetUp() override {
        RootWindowTest::SetUp();
        lorv_app::launch::rebuild_keymap(app);
        pl::install_palette(app);
        lorv_app::theme::load_registry(app);
    }
    std::optional<Entity<pl::PaletteView>> palette() { return pl::palette_of(app, window_id); }
    const pl::PaletteView& pv() { return *palette()->read(app); }
    const pl::PaletteModel& model() { return pv().model(app); }
    void open() {
        key("ctrl-shift-p");
        ASSERT_TRUE(palette());
        events_sub = app.subscribe<pl::PaletteEvent, pl::PaletteView>(
            *palette(), [this](const Entity<pl::PaletteView>&, const pl::PaletteEvent& e, App&) { events.push_back(e.kind); });
    }
    void type(std::string_view text) {
        for (char c : text) {
            const std::string s(1, c);
            key(c == ' ' ? "space" : s.c_str(), s);
        }
    }
    std::string query() {
        const auto* list = pv().list.read(app);
        return list->query_input().read(app)->value();
    }
    const pl::Command* selected() { return model().selected ? model().at(*model().selected) : nullptr; }
};

TEST_F(PaletteWindow, TheKeyOpensItFocusedAndAgainClosesIt) {
    open();
    EXPECT_TRUE(view().palette_open);
    EXPECT_EQ(pv().mode, pl::PaletteMode::Commands);
    EXPECT_EQ(model().sections.front().title, "Tabs & Panes");
    type("new");
    EXPECT_EQ(query(), "new");
    key("ctrl-shift-p");
    EXPECT_FALSE(palette());
    EXPECT_FALSE(view().palette_open);
    // Escape closes it too, and the window keeps the keyboard.
    open();
    key("escape");
    EXPECT_FALSE(palette());
}

// The same with a server for the panes.
class PaletteWindowWithPanes : public PaletteWindow {
protected:
    PaletteWindowWithPanes() : PaletteWindow(true) {}
};

TEST_F(PaletteWindowWithPanes, TypingRanksAndEnterRunsAndCountsTheCommand) {
    open_tabs(1);
    open();
    type("split down");
    ASSERT_TRUE(selected());
    EXPECT_EQ(selected()->label, "Split Down");
    const auto leaves = st().tabs.empty() ? 0 : st().tabs[st().active].pane.leaves().size();
    key("enter");
    EXPECT_FALSE(palette());
    ASSERT_FALSE(st().tabs.empty());
    EXPECT_EQ(st().tabs[st().active].pane.leaves().size(), leaves + 1);
    ASSERT_TRUE(config().command_frecency.contains("split-down"));
    EXPECT_EQ(config().command_frecency["split-down"].count, 1u);
    // Opened again: Recent leads with it.
    open();
    EXPECT_EQ(model().sections.front().title, "Recent");
    EXPECT_EQ(model().sections.front().items.front().label, "Split Down");
}

// After a config.json that could not be read, uses are counted in memory
// and the file is left alone.
TEST_F(PaletteWindowWithPanes, AFailedLoadKeepsTheCountInMemoryOnly) {
    open_tabs(1);
    config().load_failed = true;
    open();
    type("split right");
    key("enter");
    EXPECT_EQ(config().command_frecency["split-right"].count, 1u);
    EXPECT_FALSE(std::filesystem::exists(server.path() / "config.json"));
}

TEST_F(PaletteWindow, TheThemeListPreviewsAndEscapeRestores) {
    const std::string configured = config().theme_preset;
    open();
    type("change theme");
    key("enter");
    ASSERT_EQ(pv().mode, pl::PaletteMode::ThemeList);
    // The theme in force is selected and marked, without a preview.
    ASSERT_TRUE(selected());
    EXPECT_TRUE(selected()->label.ends_with("  ✓"));
    EXPECT_TRUE(events.empty());
    key("down");
    ASSERT_EQ(events, std::vector{pl::PaletteEvent::Kind::PreviewTheme});
    const std::string previewed = lorv_app::theme::effective_preset_id(app);
    EXPECT_NE(previewed, configured);
    // An unrelated save during the preview keeps the configured theme.
    EXPECT_EQ(config().theme_preset, configured);
    config().save();
    EXPECT_EQ(lorv_core::config::Config::load_with_outcome().first.theme_preset, configured);
    key("escape");
    EXPECT_EQ(events.back(), pl::PaletteEvent::Kind::EndPreview);
    EXPECT_EQ(lorv_app::theme::effective_preset_id(app), configured);
    EXPECT_EQ(pv().mode, pl::PaletteMode::Commands);
    EXPECT_EQ(query(), "");
    // Chosen, the theme stays and is written.
    type("change theme");
    key("enter");
    key("down");
    key("enter");
    EXPECT_FALSE(palette());
    EXPECT_EQ(config().theme_preset, previewed);
    EXPECT_EQ(lorv_app::theme::effective_preset_id(app), previewed);
}

TEST_F(PaletteWindow, ClosingFromTheThemeListRestoresTheTheme) {
    const std::string configured = config().theme_preset;
    open();
    type("change theme");
    key("enter");
    key("down");
    EXPECT_NE(lorv_app::theme::effective_preset_id(app), configured);
    key("ctrl-shift-p");
    EXPECT_FALSE(palette());
    EXPECT_EQ(lorv_app::theme::effective_preset_id(app), configured);
    EXPECT_EQ(config().theme_preset, configured);
}

TEST_F(PaletteWindow, TheConnectListTakesATypedLine) {
    open();
    type("add connection");
    key("enter");
    ASSERT_EQ(pv().mode, pl::PaletteMode::SshConnect);
    ASSERT_TRUE(selected());
    EXPECT_EQ(selected()->label, "SSH: Add Connection…");
    // Nothing typed: Enter does nothing.
    key("enter");
    ASSERT_TRUE(palette());
    EXPECT_EQ(pv().mode, pl::PaletteMode::SshConnect);
    type("me@box");
    EXPECT_EQ(selected()->label, "SSH: Connect me@box");
    key("escape");
    ASSERT_TRUE(palette());
    EXPECT_EQ(pv().mode, pl::PaletteMode::Commands);
    EXPECT_TRUE(events.empty());
}

TEST_F(PaletteWindow, TheEditKeyOnATargetRowSavesItAsAProfile) {
    open();
    type("me@box");
    ASSERT_TRUE(selected());
    EXPECT_EQ(selected()->kind.data, pl::CommandKind::Data::ConnectTarget);
    // With Alt it is not the edit key.
    key("ctrl-alt-shift-e");
    ASSERT_TRUE(palette());
    key("ctrl-shift-e");
    EXPECT_FALSE(palette());
    EXPECT_EQ(events, std::vector{pl::PaletteEvent::Kind::Run});
    // A target row is counted nowhere.
    EXPECT_TRUE(config().command_frecency.empty());
}

TEST_F(PaletteWindow, RowsShowTheirKeysAndTheClipboardRowsTheFixedOnes) {
    auto drawn = [&] {
        std::string out;
        for (const auto& line : record(window().last_scene()))
            if (line.starts_with("text ")) {
                const auto from = line.find('"'), to = line.rfind('"');
                out += line.substr(from, to - from + 1) + "\n";
            }
        return out;
    };
    // The copy row's key is the pane's own, whatever the user bound.
    config().keybindings["CopyText"] = lorv_core::config::KeybindingOverride{std::string("alt-c")};
    open();
    type("clear scrollback");
    EXPECT_EQ(drawn().find("\"Ctrl\""), std::string::npos) << drawn();
    key("escape");
    open();
    type("copy");
    EXPECT_EQ(selected()->label, "Copy");
    const std::string texts = drawn();
    EXPECT_NE(texts.find("\"Copy\"\n\"Ctrl\"\n\"Shift\"\n\"C\""), std::string::npos) << texts;
    key("escape");
    // An added key stroke leaves the default shown.
    config().keybindings["NewTab"] = lorv_core::config::KeybindingOverride{std::string("alt-t")};
    open();
    type("new tab");
    EXPECT_NE(drawn().find("\"New Tab\"\n\"Ctrl\"\n\"Shift\"\n\"T\""), std::string::npos) << drawn();
}

// A row's keys read as a key badge writes them everywhere else: a stroke's
// names joined by "+", the strokes of a chord by a space.
TEST_F(PaletteWindow, ARowsKeysReadAsBadgesWriteThem) {
    config().keybindings["ClearScrollback"] = lorv_core::config::KeybindingOverride{std::string("ctrl-k ctrl-l")};
    for (auto [query, label, keys] : {std::tuple{"new tab", "New Tab", "Ctrl+Shift+T"},
                                      std::tuple{"clear scrollback", "Clear Scrollback", "Ctrl+K Ctrl+L"}}) {
        open();
        type(query);
        ASSERT_TRUE(selected());
        EXPECT_EQ(selected()->label, label);
        const auto* list = pv().list.read(app);
        ASSERT_TRUE(list->selected());
        EXPECT_EQ(list->delegate().item_access_description(*list->selected()), keys) << query;
        key("escape");
    }
}

// The menus agree with the palette: on a workspace of this computer the
// entries for the window's machine are there, greyed out.
TEST_F(PaletteWindow, TheMachineEntriesOfTheMenusDoNotApplyToThisComputersWorkspace) {
    const auto& availability = lorv_app::actions::MenuAvailability::of(app);
    for (const char* action : {"lorv::InstallRemoteServer", "lorv::UpdateRemoteServer", "lorv::OpenMachineSshTab",
                               "lorv::SaveMachinePassword", "lorv::RenameMachine"})
        EXPECT_FALSE(availability.applies(app, window(), action)) << action;
    EXPECT_TRUE(availability.applies(app, window(), "lorv::ToggleSwitcher"));
}

}  // namespace
