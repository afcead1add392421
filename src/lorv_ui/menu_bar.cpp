/*
 * Looks up each action entry's keystroke once, at install, then hands the platform the menus with
 * a callback that builds the action from the chosen entry's name. The target window is looked up
 * again at each choice, so it can differ from the one that supplied the keystrokes.
 */
#include "lorv_ui/menu_bar.hpp"

#include "lorv_ui/app.hpp"
#include "lorv_ui/window.hpp"

namespace lorv::ui {

namespace {

// The window menus act on: the active one, else the first open one.
Window* menu_window(App& app) {
    Window* first = nullptr;
    for (WindowId id : app.window_ids()) {
        Window* w = app.window(id);
        if (!w) continue;
        if (w->platform_window().is_active()) return w;
        if (!first) first = w;
    }
    return first;
}

}  // namespace

void install_menu_bar(App& app, std::vector<MenuBarMenu> menus) {
    Window* window = menu_window(app);
    for (MenuBarMenu& menu : menus) {
        for (MenuBarItem& item : menu.items) {
            if (item.kind != MenuBarItem::Kind::Action) continue;
            if (window) {
                item.keystroke = window->keystroke_text_for(item.action).value_or("");
            } else {
                // With no window to ask, the first binding found for the action is shown, or an
                // empty text when it has none.
                auto bindings = app.keymap().bindings_for_action(item.action, {});
                item.keystroke = bindings.empty() ? "" : bindings.front()->display();
            }
        }
    }
    // The platform keeps the callback, so it holds only a weak token and does nothing once that
    // has expired.
    std::weak_ptr<App*> token = app.token();
    app.platform().set_menu_bar(menus, [token](const std::string& name) {
        auto alive = token.lock();
        if (!alive) return;
        App& app = **alive;
        std::unique_ptr<Action> action = ActionRegistry::global().build(name);
        if (!action) {
            log_warn("menu entry names no known action: {}", name);
            return;
        }
        if (Window* w = menu_window(app))
            w->dispatch_action(*action);
        else
            app.dispatch_global_action(*action);
    });
}

}  // namespace lorv::ui
