#pragma once
// The application's menu bar: menus of entries that name actions, handed to
// the platform in one call. Where the desktop offers a global menu the
// platform exports them there; elsewhere it shows none, and the interface
// offers the same menus inside its windows.

#include <functional>
#include <string>
#include <vector>

namespace lorv::ui {

class App;

// The platform's standard editing commands an entry stands for.
enum class EditRole : std::uint8_t { None,
                                     Cut,
                                     Copy,
                                     Paste,
                                     SelectAll };

struct MenuBarItem {
    enum class Kind : std::uint8_t { Action,
                                     Separator };
    Kind kind = Kind::Action;
    std::string label;
    // "lorv::NewTab"
    std::string action;
    EditRole role = EditRole::None;
    // The keystroke the live keymap binds to the action ("Ctrl+Shift+T"),
    // filled in when the menus are installed.
    std::string keystroke;
    bool operator==(const MenuBarItem&) const = default;
};

struct MenuBarMenu {
    std::string name;
    std::vector<MenuBarItem> items;
    bool operator==(const MenuBarMenu&) const = default;
};

// Fills each entry's keystroke from the app's keymap and installs the menus
// on the platform; a chosen entry dispatches its action to the active
// window (the application-wide handler when no window takes it).
void install_menu_bar(App& app, std::vector<MenuBarMenu> menus);

}  // namespace lorv::ui
