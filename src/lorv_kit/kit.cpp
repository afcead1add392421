/*
 * Sets up what the kit's components share: a default theme, the key table and the actions that
 * move focus, all installed by `init`. It also holds two helpers that controls use while
 * rendering: `keyed_focus` finds a control's lasting focus handle, and `pressable` gives its box
 * mouse, Tab and keyboard behaviour. The pieces meet in the key contexts: `pressable` marks a box
 * with `kTabStopContext`, and the table binds Tab for the "TabStop" context.
 */
#include "lorv_kit/kit.hpp"
#include "lorv_kit/tab_stop.hpp"

#include "lorv_kit/actions.hpp"
#include "lorv_kit/component.hpp"

namespace lorv::kit {

namespace {

// The window that has the keyboard: the active one, else the first.
ui::Window* keyboard_window(ui::App& app) {
    ui::Window* first = nullptr;
    for (ui::WindowId id : app.window_ids()) {
        ui::Window* w = app.window(id);
        // An id may have no window behind it, so it is skipped.
        if (!w) continue;
        if (w->is_window_active()) return w;
        if (!first) first = w;
    }
    return first;
}

// One row of the table below: the keys in binding syntax, the action by name, and the key context
// it applies in, where an empty context means anywhere.
struct BindingSpec {
    const char* keys;
    const char* action;
    const char* context;
};

// Text fields take the editing keys every desktop uses; menus and lists
// the arrows, Enter and Escape. Tab steps through the controls: from
// anywhere, and from a focused control (each declares `kTabStopContext`)
// even where an application takes Tab back without a context, as a
// terminal does for the program in its panes.
constexpr BindingSpec kBindings[] = {
    {"tab", "kit::FocusNext", ""},
    {"shift-tab", "kit::FocusPrevious", ""},
    {"tab", "kit::FocusNext", "TabStop"},
    {"shift-tab", "kit::FocusPrevious", "TabStop"},
    {"up", "kit::SelectPrevious", "Menu"},
    {"down", "kit::SelectNext", "Menu"},
    {"home", "kit::SelectFirst", "Menu"},
    {"end", "kit::SelectLast", "Menu"},
    {"right", "kit::SelectChild", "Menu"},
    {"left", "kit::SelectParent", "Menu"},
    {"enter", "kit::Confirm", "Menu"},
    {"space", "kit::Confirm", "Menu"},
    {"escape", "kit::Cancel", "Menu"},
    {"up", "kit::SelectPrevious", "List"},
    {"down", "kit::SelectNext", "List"},
    {"pageup", "kit::SelectFirst", "List"},
    {"pagedown", "kit::SelectLast", "List"},
    {"enter", "kit::Confirm", "List"},
    {"secondary-enter", "kit::SecondaryConfirm", "List"},
    {"escape", "kit::Cancel", "List"},
    {"escape", "kit::Cancel", "Popover"},
    {"backspace", "input::Backspace", "TextInput"},
    {"shift-backspace", "input::Backspace", "TextInput"},
    {"delete", "input::Delete", "TextInput"},
    {"ctrl-backspace", "input::DeleteWordLeft", "TextInput"},
    {"ctrl-delete", "input::DeleteWordRight", "TextInput"},
    {"left", "input::Left", "TextInput"},
    {"right", "input::Right", "TextInput"},
    {"up", "input::Up", "TextInput"},
    {"down", "input::Down", "TextInput"},
    {"shift-left", "input::SelectLeft", "TextInput"},
    {"shift-right", "input::SelectRight", "TextInput"},
    {"shift-up", "input::SelectUp", "TextInput"},
    {"shift-down", "input::SelectDown", "TextInput"},
    {"ctrl-left", "input::WordLeft", "TextInput"},
    {"ctrl-right", "input::WordRight", "TextInput"},
    {"ctrl-shift-left", "input::SelectWordLeft", "TextInput"},
    {"ctrl-shift-right", "input::SelectWordRight", "TextInput"},
    {"home", "input::Home", "TextInput"},
    {"end", "input::End", "TextInput"},
    {"shift-home", "input::SelectToHome", "TextInput"},
    {"shift-end", "input::SelectToEnd", "TextInput"},
    {"ctrl-a", "input::SelectAll", "TextInput"},
    {"ctrl-c", "input::Copy", "TextInput"},
    {"ctrl-insert", "input::Copy", "TextInput"},
    {"ctrl-x", "input::Cut", "TextInput"},
    {"shift-delete", "input::Cut", "TextInput"},
    {"ctrl-v", "input::Paste", "TextInput"},
    {"shift-insert", "input::Paste", "TextInput"},
    {"ctrl-z", "input::Undo", "TextInput"},
    {"ctrl-shift-z", "input::Redo", "TextInput"},
    {"ctrl-y", "input::Redo", "TextInput"},
    {"enter", "input::Enter", "TextInput"},
    {"secondary-enter", "input::SecondaryEnter", "TextInput"},
    {"escape", "input::Escape", "TextInput"},
};

}  // namespace

std::vector<ui::KeyBinding> default_bindings() {
    std::vector<ui::KeyBinding> out;
    for (const auto& b : kBindings) {
        // A row that does not parse is logged and left out, so one bad entry does not cost the
        // others.
        if (auto kb = ui::KeyBinding::make(b.keys, b.action, b.context))
            out.push_back(std::move(*kb));
        else
            ui::log_warn("kit binding {} -> {} does not parse; skipped", b.keys, b.action);
    }
    return out;
}

void init(ui::App& app, ThemeMode mode) {
    // A theme the application set beforehand stays, and `mode` then has no effect.
    if (!app.has_global<Theme>()) app.set_global(Theme::stock(mode));
    app.bind_keys(default_bindings());
    // The window is looked up when the action runs, not when the handler is registered, so focus
    // moves in the window active at that moment. With no window nothing happens.
    app.on_action<actions::FocusNext>([](const actions::FocusNext&, ui::App& a) {
        if (ui::Window* w = keyboard_window(a)) w->focus_next();
    });
    app.on_action<actions::FocusPrevious>([](const actions::FocusPrevious&, ui::App& a) {
        if (ui::Window* w = keyboard_window(a)) w->focus_prev();
    });
}

void pressable(ui::Div& box, const ui::FocusHandle& focus, bool disabled, ClickHandler on_click) {
    // A disabled box is left untouched: no focus, no Tab stop, no handlers.
    if (disabled) return;
    // Tab can reach the box, but pressing it with the mouse leaves the focus where it was, for
    // example in a text field beside it. An empty handle skips this and leaves only the click
    // handlers.
    if (focus) box.track_focus(focus).focus_on_press(false).tab_stop().key_context(kTabStopContext);
    if (!on_click) return;
    box.on_click(on_click);
    box.on_key_down([on_click](const ui::KeyDownEvent& e, ui::Window& w, ui::App& app) {
        const auto& k = e.keystroke;
        // Only bare Enter and Space press the box; with any modifier held the key passes on, so
        // that a combination such as ctrl-enter stays free for others.
        if (k.modifiers.any() || (k.key != "enter" && k.key != "space")) return;
        // Stops the key here so that a handler further out does not act on the same press.
        app.stop_propagation();
        ui::ClickEvent click;
        // Lets the handler tell a key press from a mouse click, as both arrive through the same
        // callback.
        click.keyboard = true;
        on_click(click, w, app);
    });
}

// Elements are rebuilt for each render, so a handle made on the spot would lose the focus every
// time. The handle is therefore made once and kept in the window under `id`, which must stay the
// same between renders and differ between controls.
ui::FocusHandle keyed_focus(ui::Window& window, ui::App& app, const ui::ElementId& id) {
    auto e = window.use_keyed_state<ui::FocusHandle>(id, app, [](ui::App&) { return ui::FocusHandle::make(); });
    const ui::FocusHandle* h = e.read(app);
    return h ? *h : ui::FocusHandle();
}

}  // namespace lorv::kit
