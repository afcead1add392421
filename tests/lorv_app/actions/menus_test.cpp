// The menu bar: its six menus and their entries, labels in the active
// language, keystrokes from the live keymap, and dispatch of a chosen entry.

#include "lorv_app/actions/menus.hpp"

#include <gtest/gtest.h>

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/terminal/view/view_actions.hpp"
#include "lorv_ui/ui_fixture.hpp"

namespace lorv_app::actions {
namespace {

using lorv::ui::MenuBarItem;

class Menus : public lorv::ui::testing::UiTest {
protected:
    void TearDown() override { i18n::set_active_language(0); }
    const lorv::ui::MenuBarMenu& menu(std::size_t i) { return platform.menus().at(i); }
};

TEST_F(Menus, SixMenusWithTheirEntries) {
    set_menus(app);
    const auto& menus = platform.menus();
    ASSERT_EQ(menus.size(), 6u);
    std::vector<std::size_t> sizes;
    for (const auto& m : menus) sizes.push_back(m.items.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{8, 18, 11, 22, 9, 5}));
    EXPECT_EQ(menus[0].name, "lorv");
    EXPECT_EQ(menus[1].name, "File");
    EXPECT_EQ(menus[1].items[0].label, "New Tab");
    EXPECT_EQ(menus[1].items[0].action, "lorv::NewTab");
    EXPECT_EQ(menus[1].items[1].kind, MenuBarItem::Kind::Separator);
    EXPECT_EQ(menus[5].items[2].kind, MenuBarItem::Kind::Separator);
    // The "…" menu's own command after the palette, the sidebar's search and
    // the right panel under View; the switcher and a new workspace under
    // Window, which leaves out the other desktop's zoom, as the first menu
    // leaves out hiding the other programs and showing them again.
    EXPECT_EQ(menus[3].items[1].action, "lorv::ShowMoreMenu");
    EXPECT_EQ(menus[3].items[9].action, "lorv::SearchTabs");
    EXPECT_EQ(menus[3].items[10].action, "lorv::ToggleRightPanel");
    EXPECT_EQ(menus[4].items[2].label, "Switch Workspace…");
    EXPECT_EQ(menus[4].items[3].action, "lorv::NewWorkspace");
    for (const auto& m : menus)
        for (const auto& item : m.items)
            for (const char* gone : {"lorv::HideOthers", "lorv::ShowAll", "lorv::ZoomWindow"}) EXPECT_NE(item.action, gone);
    // Only Cut, Copy, Paste and Select All carry an editing role.
    std::vector<std::string> roles;
    for (const auto& m : menus)
        for (const auto& item : m.items)
            if (item.role != lorv::ui::EditRole::None) roles.push_back(item.action);
    EXPECT_EQ(roles, (std::vector<std::string>{"terminal::CutText", "terminal::CopyText", "terminal::PasteText",
                                               "terminal::SelectAll"}));
    // The menus never start or end with a separator, nor hold two in a row.
    for (const auto& m : menus) {
        EXPECT_NE(m.items.front().kind, MenuBarItem::Kind::Separator);
        EXPECT_NE(m.items.back().kind, MenuBarItem::Kind::Separator);
        for (std::size_t i = 1; i < m.items.size(); ++i)
            EXPECT_FALSE(m.items[i].kind == MenuBarItem::Kind::Separator &&
                         m.items[i - 1].kind == MenuBarItem::Kind::Separator);
    }
}

// A row naming an action nobody registered would show, disabled, and do
// nothing.
TEST_F(Menus, EveryRowNamesARegisteredAction) {
    for (const MenuSpec& menu : menu_table())
        for (const MenuEntrySpec& e : menu.entries)
            if (e.label != 0) {
                EXPECT_TRUE(lorv::ui::ActionRegistry::global().build(e.action)) << e.action;
            }
}

TEST_F(Menus, FollowTheLanguage) {
    i18n::set_language_from_code("ja-JP");
    set_menus(app);
    EXPECT_EQ(menu(1).name, "ファイル");
    EXPECT_EQ(menu(2).items[0].label, "元に戻す");
    EXPECT_EQ(menu(0).name, "lorv");
    i18n::set_language_from_code("zh-CN");
    set_menus(app);
    EXPECT_EQ(menu(1).name, "文件");
    EXPECT_EQ(menu(1).items[0].label, "新建标签页");
    EXPECT_EQ(menu(4).items[0].label, "最小化");
}

TEST_F(Menus, KeystrokesFromTheLiveKeymapAndDispatch) {
    int handled = 0;
    app.on_action<lorv_app::actions::NewTab>([&](const lorv_app::actions::NewTab&, lorv::ui::App&) {
        ++handled;
    });
    open([](lorv::ui::Window&, lorv::ui::Context<lorv::ui::testing::FnView>&) { return lorv::ui::AnyElement(lorv::ui::div()); });
    set_menus(app);
    EXPECT_EQ(menu(1).items[0].keystroke, "");
    app.bind_keys({*lorv::ui::KeyBinding::make("ctrl-shift-t", "lorv::NewTab")});
    set_menus(app);
    EXPECT_EQ(menu(1).items[0].keystroke, "Ctrl+Shift+T");
    platform.choose_menu_entry("lorv::NewTab");
    platform.run_until_parked();
    EXPECT_EQ(handled, 1);
    // An entry whose action is unknown is skipped, not fatal.
    platform.choose_menu_entry("lorv::NoSuchAction");
}

}  // namespace
}  // namespace lorv_app::actions
