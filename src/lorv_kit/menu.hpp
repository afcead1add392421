#pragma once
// Pop-up menus: built by a builder each time they open, shown as a context
// menu (a secondary click on the wrapped element opens it at the pointer)
// or a drop-down menu (a click on the trigger opens it below, right edges
// aligned by default).
//
// A menu holds separators (never two in a row, none first or last),
// headings, and items: a label, an icon, an action whose key badge shows
// beside the label, enabled or disabled, checked, danger styling, a
// handler, a submenu. Choosing an item runs its handler, else dispatches
// its action to the menu's action context; disabled items, headings and
// separators are skipped by the keyboard. Taller menus than their height
// limit scroll.

#include "lorv_kit/component.hpp"
#include "lorv_kit/icons.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lorv::kit {

class PopupMenu;
using MenuBuilder = std::function<PopupMenu(PopupMenu, ui::Window&, ui::App&)>;

struct MenuItem {
    std::string label;
    std::string icon;  // an asset path; empty for none
    std::shared_ptr<const ui::Action> action;
    std::function<void(ui::Window&, ui::App&)> handler;
    bool disabled = false;
    bool checked = false;
    bool danger = false;
    // The key the item's action answers to when the key map binds it to
    // none (a fixed key of a view), as a badge shows it: "Ctrl+Shift+C".
    std::string keys;
    MenuBuilder submenu;

    MenuItem() = default;
    explicit MenuItem(std::string l) : label(std::move(l)) {}
    MenuItem&& with_icon(IconName name) {
        icon = icon_path(name);
        return std::move(*this);
    }
    MenuItem&& with_action(std::unique_ptr<ui::Action> a) {
        action = std::move(a);
        return std::move(*this);
    }
    MenuItem&& on_select(std::function<void(ui::Window&, ui::App&)> f) {
        handler = std::move(f);
        return std::move(*this);
    }
    MenuItem&& set_disabled(bool d = true) {
        disabled = d;
        return std::move(*this);
    }
    MenuItem&& set_checked(bool c = true) {
        checked = c;
        return std::move(*this);
    }
    MenuItem&& set_danger(bool d = true) {
        danger = d;
        return std::move(*this);
    }
    MenuItem&& with_keys(std::string k) {
        keys = std::move(k);
        return std::move(*this);
    }
    MenuItem&& with_submenu(MenuBuilder b) {
        submenu = std::move(b);
        return std::move(*this);
    }
};

struct MenuEntry {
    enum class Kind : std::uint8_t { Separator,
                                     Heading,
                                     Item };
    Kind kind = Kind::Item;
    std::string heading;
    MenuItem item;
    bool selectable() const { return kind == Kind::Item && !item.disabled; }
};

class PopupMenu {
public:
    // Appended only after an entry that is not a separator.
    PopupMenu&& separator();
    PopupMenu&& heading(std::string label);
    PopupMenu&& item(MenuItem item);
    // An item that runs `f`.
    PopupMenu&& entry(std::string label, std::function<void(ui::Window&, ui::App&)> f) {
        return item(MenuItem(std::move(label)).on_select(std::move(f)));
    }
    // An item that dispatches the action of that name (unknown: skipped).
    PopupMenu&& action(std::string label, std::string_view action_name);
    PopupMenu&& submenu(std::string label, MenuBuilder builder) {
        return item(MenuItem(std::move(label)).with_submenu(std::move(builder)));
    }
    PopupMenu&& min_width(float px) {
        min_width_ = px;
        return std::move(*this);
    }
    PopupMenu&& max_height(float px) {
        max_height_ = px;
        return std::move(*this);
    }
    // Where chosen actions go, and whose key bindings the badges show.
    PopupMenu&& action_context(ui::FocusHandle h) {
        context_ = std::move(h);
        return std::move(*this);
    }

    // The entries as shown: a separator at the end is left out.
    std::vector<MenuEntry> entries() const;
    bool empty() const { return entries().empty(); }
    float min_width() const { return min_width_; }
    float max_height() const { return max_height_; }
    const ui::FocusHandle& context() const { return context_; }

private:
    std::vector<MenuEntry> entries_;
    float min_width_ = 160;
    float max_height_ = 420;
    ui::FocusHandle context_;
};

// What an open menu keeps: one level per open submenu.
struct MenuState {
    struct Level {
        std::vector<MenuEntry> entries;
        PopupMenu menu;
        std::optional<std::size_t> highlighted;
        ui::ScrollHandle scroll;
        ui::Bounds bounds;
        // Window bounds of the entries' rows in the last frame.
        std::vector<ui::Bounds> rows;
    };
    bool open = false;
    ui::Point position;
    ui::Corner anchor = ui::Corner::TopLeft;
    ui::Bounds trigger;
    std::vector<Level> levels;
    ui::FocusHandle focus = ui::FocusHandle::make();
    // The focus to give back when the menu closes.
    ui::FocusHandle return_focus;
    // Asked for by a key (Menu, Shift+F10, a command): the menu's own
    // element opens it, with its first item lit, once it has been drawn
    // and knows where it stands.
    bool open_requested = false;

    void open_with(PopupMenu menu, ui::Point at, ui::Corner corner);
    void close() {
        open = false;
        levels.clear();
    }
    // Keyboard moves within the innermost level; false when nothing moved.
    bool step(int direction);
    void highlight_edge(bool last);
    // Opens the highlighted item's submenu (built by its builder).
    bool open_submenu(ui::Window& window, ui::App& app);
    bool close_submenu();
};

// Chooses the highlighted item of the innermost level: opens its submenu,
// or closes the menu and runs it. Returns whether there was one.
bool menu_confirm(const ui::Entity<MenuState>& state, ui::Window& window, ui::App& app);

// Asks the context or drop-down menu that keeps `state` to open, as a
// click would, with the keyboard in it and its first item lit.
void request_menu_open(const ui::Entity<MenuState>& state, ui::Window& window, ui::App& app);
// Whether the menu is open or asked to open.
bool menu_up(const ui::Entity<MenuState>& state, ui::App& app);

// The open menu's panels, drawn above the window; null when closed.
ui::AnyElement menu_overlay(const ui::Entity<MenuState>& state, ui::Window& window, ui::App& app);

class ContextMenu : public Component<ContextMenu> {
public:
    explicit ContextMenu(ui::ElementId id) : id_(std::move(id)) {}
    ContextMenu&& child(ui::AnyElement e) {
        child_ = std::move(e);
        return std::move(*this);
    }
    ContextMenu&& menu(MenuBuilder b) {
        builder_ = std::move(b);
        return std::move(*this);
    }
    // The area fills its parent rather than fitting its child (a pane whose
    // child sizes itself from the area it is given).
    ContextMenu&& size_full() {
        full_ = true;
        return std::move(*this);
    }
    // Styles the area around the child (a flex item sharing a row).
    ContextMenu&& area_style(std::function<void(ui::Div&)> f) {
        area_style_ = std::move(f);
        return std::move(*this);
    }
    // Keeps its open state in the caller's cell, so that the caller can
    // open it by keys (`request_menu_open`).
    ContextMenu&& state(ui::Entity<MenuState> s) {
        state_ = std::move(s);
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    ui::ElementId id_;
    ui::AnyElement child_;
    MenuBuilder builder_;
    bool full_ = false;
    std::function<void(ui::Div&)> area_style_;
    std::optional<ui::Entity<MenuState>> state_;
};

class DropdownMenu : public Component<DropdownMenu> {
public:
    explicit DropdownMenu(ui::ElementId id) : id_(std::move(id)) {}
    DropdownMenu&& trigger(ui::AnyElement e) {
        trigger_ = std::move(e);
        return std::move(*this);
    }
    DropdownMenu&& menu(MenuBuilder b) {
        builder_ = std::move(b);
        return std::move(*this);
    }
    // TopRight (default): below the trigger, right edges aligned.
    DropdownMenu&& anchor(ui::Corner c) {
        anchor_ = c;
        return std::move(*this);
    }
    // Keeps its open state in the caller's cell (else in one of its own
    // per element), so the caller can see while the menu is open.
    DropdownMenu&& state(ui::Entity<MenuState> s) {
        state_ = std::move(s);
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    ui::ElementId id_;
    ui::AnyElement trigger_;
    MenuBuilder builder_;
    ui::Corner anchor_ = ui::Corner::TopRight;
    std::optional<ui::Entity<MenuState>> state_;
};

}  // namespace lorv::kit
