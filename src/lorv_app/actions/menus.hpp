#pragma once
// The application's six menus (application, File, Edit, View, Window,
// Help): a table of entries that name actions by their names and labels by
// message id, built in the active language. On a desktop with a global menu
// they are its menu bar; elsewhere the window's application-menu drop-down
// offers them as submenus, so every entry stays reachable.

#include <functional>
#include <string_view>
#include <string_view>
#include <vector>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_ui/menu_bar.hpp"

namespace lorv_app::actions {

struct MenuEntrySpec {
    // 0 for a separator.
    i18n::L10nKey label = 0;
    std::string_view action;
    lorv::ui::EditRole role = lorv::ui::EditRole::None;
};

struct MenuSpec {
    // 0 for the application menu, which is named after the program.
    i18n::L10nKey name = 0;
    std::vector<MenuEntrySpec> entries;
};

// The table, in menu order.
const std::vector<MenuSpec>& menu_table();

// The menus in the active language.
std::vector<lorv::ui::MenuBarMenu> build_menus();
// Installs the menus with the live keymap's keystrokes; every call
// replaces the whole menu bar.
void set_menus(lorv::ui::App& app);

// Whether an entry applies in a window as it is now (an agent's entries
// only where an agent runs, the diff's where one is shown): each feature
// adds a rule that says no for its own entries when they do not apply.
struct MenuAvailability {
    using Rule = std::function<bool(lorv::ui::App&, lorv::ui::Window&, std::string_view action)>;
    std::vector<Rule> rules;
    void add(Rule rule) { rules.push_back(std::move(rule)); }
    bool applies(lorv::ui::App& app, lorv::ui::Window& window, std::string_view action) const {
        for (const auto& rule : rules)
            if (!rule(app, window, action)) return false;
        return true;
    }
    static MenuAvailability& of(lorv::ui::App& app);
};

// The same menus as submenus of an in-window drop-down, for desktops
// without a global menu; an entry that does not apply is shown disabled.
lorv::kit::PopupMenu append_menu_submenus(lorv::kit::PopupMenu menu, lorv::ui::App& app);

}  // namespace lorv_app::actions
