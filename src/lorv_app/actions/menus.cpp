#include "lorv_app/actions/menus.hpp"

namespace lorv_app::actions {

namespace {

using lorv::ui::EditRole;
constexpr MenuEntrySpec kSeparator{};

}  // namespace

const std::vector<MenuSpec>& menu_table() {
    static const std::vector<MenuSpec> table = {
        {0,
         {{931, "lorv::About"},
          {932, "lorv::CheckForUpdates"},
          kSeparator,
          {933, "lorv::OpenSettings"},
          kSeparator,
          {935, "lorv::HideApp"},
          {936, "lorv::HideOthers"},
          {937, "lorv::ShowAll"},
          kSeparator,
          {938, "lorv::Quit"}}},
        {939,
         {{944, "lorv::NewTab"},
          kSeparator,
          {1235, "lorv::OpenSshProfiles"},
          {1236, "lorv::RestartSshSession"},
          kSeparator,
          {947, "lorv::SplitRight"},
          {949, "lorv::SplitDown"},
          {983, "lorv::ToggleBroadcastInput"},
          kSeparator,
          {951, "lorv::RenameTab"},
          {953, "lorv::CopyWorkingDirectory"},
          {954, "lorv::CopyAgentSessionId"},
          {955, "lorv::ForkAgentSession"},
          kSeparator,
          {956, "lorv::CloseActiveTab"},
          {957, "lorv::CloseOtherTabs"},
          {958, "lorv::CloseTabsToTheRight"},
          {959, "lorv::ReopenClosedTab"}}},
        {940,
         {{963, "terminal::UndoEdit"},
          {964, "terminal::RedoEdit"},
          kSeparator,
          {965, "terminal::CutText", EditRole::Cut},
          {966, "terminal::CopyText", EditRole::Copy},
          {967, "terminal::PasteText", EditRole::Paste},
          {968, "terminal::SelectAll", EditRole::SelectAll},
          kSeparator,
          {969, "terminal::FindInTerminal"},
          {970, "terminal::FindNext"},
          {971, "terminal::FindPrevious"}}},
        {941,
         {{972, "lorv::TogglePalette"},
          kSeparator,
          {973, "lorv::IncreaseFontSize"},
          {974, "lorv::DecreaseFontSize"},
          {975, "lorv::ResetFontSize"},
          kSeparator,
          {976, "lorv::ToggleLeftPanel"},
          {979, "lorv::ToggleTabSidebar"},
          kSeparator,
          {980, "lorv::FocusNextPane"},
          {981, "lorv::FocusPrevPane"},
          kSeparator,
          {986, "terminal::ClearScrollback"}}},
        {942, {{1351, "lorv::MinimizeWindow"}, {1352, "lorv::ZoomWindow"}}},
        {943,
         {{992, "lorv::OpenDocumentation"},
          {993, "lorv::ShowKeyboardShortcuts"},
          kSeparator,
          {994, "lorv::OpenCommunityChat"},
          {995, "lorv::ReportIssue"}}},
    };
    return table;
}

std::vector<lorv::ui::MenuBarMenu> build_menus() {
    std::vector<lorv::ui::MenuBarMenu> menus;
    for (const MenuSpec& spec : menu_table()) {
        lorv::ui::MenuBarMenu menu;
        menu.name = spec.name ? std::string(i18n::t(spec.name)) : std::string("lorv");
        for (const MenuEntrySpec& e : spec.entries) {
            lorv::ui::MenuBarItem item;
            if (e.label == 0) {
                item.kind = lorv::ui::MenuBarItem::Kind::Separator;
            } else {
                item.label = std::string(i18n::t(e.label));
                item.action = std::string(e.action);
                item.role = e.role;
            }
            menu.items.push_back(std::move(item));
        }
        menus.push_back(std::move(menu));
    }
    return menus;
}

void set_menus(lorv::ui::App& app) { lorv::ui::install_menu_bar(app, build_menus()); }

lorv::kit::PopupMenu append_menu_submenus(lorv::kit::PopupMenu menu, lorv::ui::App&) {
    for (lorv::ui::MenuBarMenu& m : build_menus()) {
        menu.submenu(m.name, [items = m.items](lorv::kit::PopupMenu sub, lorv::ui::Window&, lorv::ui::App&) {
            for (const lorv::ui::MenuBarItem& item : items) {
                if (item.kind == lorv::ui::MenuBarItem::Kind::Separator) sub.separator();
                else if (auto action = lorv::ui::ActionRegistry::global().build(item.action))
                    sub.item(lorv::kit::MenuItem(item.label).with_action(std::move(action)));
                // An action no part of the program registered is shown, disabled.
                else sub.item(lorv::kit::MenuItem(item.label).set_disabled());
            }
            // The longest menu (File) shows whole rather than scrolling.
            sub.max_height(640);
            return sub;
        });
    }
    return menu;
}

}  // namespace lorv_app::actions
