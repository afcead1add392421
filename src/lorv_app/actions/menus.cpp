#include "lorv_app/actions/menus.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

namespace lorv_app::actions {

namespace {

namespace msg = lorv_app::i18n::msg;

using lorv::ui::EditRole;
constexpr MenuEntrySpec kSeparator{};

}  // namespace

const std::vector<MenuSpec>& menu_table() {
    static const std::vector<MenuSpec> table = {
        // The application menu, named after the program.
        {{},
         {{msg::About, "lorv::About"},
          {msg::CheckForUpdates, "lorv::CheckForUpdates"},
          kSeparator,
          {msg::OpenSettings, "lorv::OpenSettings"},
          kSeparator,
          {msg::HideApp, "lorv::HideApp"},
          kSeparator,
          {msg::Quit, "lorv::Quit"}}},
        {msg::FileMenu,
         {{msg::NewTab, "lorv::NewTab"},
          kSeparator,
          {msg::OpenSshProfiles, "lorv::OpenSshProfiles"},
          {msg::RestartSshSession, "lorv::RestartSshSession"},
          kSeparator,
          {msg::SplitRight, "lorv::SplitRight"},
          {msg::SplitDown, "lorv::SplitDown"},
          {msg::ToggleBroadcastInput, "lorv::ToggleBroadcastInput"},
          kSeparator,
          {msg::RenameTab, "lorv::RenameTab"},
          {msg::CopyWorkingDirectory, "lorv::CopyWorkingDirectory"},
          {msg::CopyAgentSessionId, "lorv::CopyAgentSessionId"},
          {msg::ForkAgentSession, "lorv::ForkAgentSession"},
          kSeparator,
          {msg::CloseActiveTab, "lorv::CloseActiveTab"},
          {msg::CloseOtherTabs, "lorv::CloseOtherTabs"},
          {msg::CloseTabsToTheRight, "lorv::CloseTabsToTheRight"},
          {msg::ReopenClosedTab, "lorv::ReopenClosedTab"}}},
        {msg::EditMenu,
         {{msg::UndoEdit, "terminal::UndoEdit"},
          {msg::RedoEdit, "terminal::RedoEdit"},
          kSeparator,
          {msg::CutText, "terminal::CutText", EditRole::Cut},
          {msg::CopyText, "terminal::CopyText", EditRole::Copy},
          {msg::PasteText, "terminal::PasteText", EditRole::Paste},
          {msg::SelectAll, "terminal::SelectAll", EditRole::SelectAll},
          kSeparator,
          {msg::FindInTerminal, "terminal::FindInTerminal"},
          {msg::FindNext, "terminal::FindNext"},
          {msg::FindPrevious, "terminal::FindPrevious"}}},
        {msg::ViewMenu,
         {{msg::TogglePalette, "lorv::TogglePalette"},
          {msg::ShowMoreMenu, "lorv::ShowMoreMenu"},
          kSeparator,
          {msg::IncreaseFontSize, "lorv::IncreaseFontSize"},
          {msg::DecreaseFontSize, "lorv::DecreaseFontSize"},
          {msg::ResetFontSize, "lorv::ResetFontSize"},
          kSeparator,
          {msg::ToggleLeftPanel, "lorv::ToggleLeftPanel"},
          {msg::ToggleTabSidebar, "lorv::ToggleTabSidebar"},
          {msg::SearchTabs, "lorv::SearchTabs"},
          {msg::ToggleRightPanel, "lorv::ToggleRightPanel"},
          kSeparator,
          {msg::ToggleDiffViewMode, "lorv::ToggleDiffViewMode"},
          {msg::ToggleDiffWrap, "lorv::ToggleDiffWrap"},
          {msg::ShowAllDiffLines, "lorv::ShowAllDiffLines"},
          kSeparator,
          {msg::FocusNextPane, "lorv::FocusNextPane"},
          {msg::FocusPrevPane, "lorv::FocusPrevPane"},
          {msg::FocusNextRegion, "lorv::FocusNextRegion"},
          {msg::FocusPrevRegion, "lorv::FocusPrevRegion"},
          kSeparator,
          {msg::ClearScrollback, "terminal::ClearScrollback"}}},
        // Hiding the other programs and the window zoom of another desktop
        // mean nothing here and are left out.
        {msg::WindowMenu,
         {{msg::MinimizeWindow, "lorv::MinimizeWindow"},
          kSeparator,
          {msg::ToggleSwitcher, "lorv::ToggleSwitcher"},
          {msg::NewWorkspace, "lorv::NewWorkspace"},
          {msg::PaletteInstallServer, "lorv::InstallRemoteServer"},
          {msg::PaletteUpdateServer, "lorv::UpdateRemoteServer"},
          {msg::PaletteOpenSshTab, "lorv::OpenMachineSshTab"},
          {msg::PaletteSavePassword, "lorv::SaveMachinePassword"},
          {msg::RenameMachine, "lorv::RenameMachine"}}},
        {msg::HelpMenu,
         {{msg::OpenDocumentation, "lorv::OpenDocumentation"},
          {msg::ShowKeyboardShortcuts, "lorv::ShowKeyboardShortcuts"},
          kSeparator,
          {msg::OpenCommunityChat, "lorv::OpenCommunityChat"},
          {msg::ReportIssue, "lorv::ReportIssue"}}},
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

MenuAvailability& MenuAvailability::of(lorv::ui::App& app) {
    if (!app.has_global<MenuAvailability>()) app.set_global(MenuAvailability{});
    return *app.try_global<MenuAvailability>();
}

lorv::kit::PopupMenu append_menu_submenus(lorv::kit::PopupMenu menu, lorv::ui::App&) {
    for (lorv::ui::MenuBarMenu& m : build_menus()) {
        menu.submenu(m.name, [items = m.items](lorv::kit::PopupMenu sub, lorv::ui::Window& w, lorv::ui::App& a) {
            const auto& availability = MenuAvailability::of(a);
            for (const lorv::ui::MenuBarItem& item : items) {
                if (item.kind == lorv::ui::MenuBarItem::Kind::Separator)
                    sub.separator();
                else if (auto action = lorv::ui::ActionRegistry::global().build(item.action))
                    sub.item(lorv::kit::MenuItem(item.label)
                                 .with_action(std::move(action))
                                 .set_disabled(!availability.applies(a, w, item.action)));
                // An action no part of the program registered is shown, disabled.
                else
                    sub.item(lorv::kit::MenuItem(item.label).set_disabled());
            }
            // The longest menu (File) shows whole rather than scrolling.
            sub.max_height(640);
            return sub;
        });
    }
    return menu;
}

}  // namespace lorv_app::actions
