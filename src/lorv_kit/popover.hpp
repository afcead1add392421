#pragma once
// Popovers: a panel bound to a trigger. A click on the trigger opens it
// below the trigger (left edges aligned, or right edges with
// `anchor(Corner::TopRight)`); its content is built anew every frame it is
// open. It closes on a press outside it, on Escape, on a second click of
// the trigger, or by its handle; each change of the open state is reported.

#include "lorv_kit/component.hpp"

#include <functional>

namespace lorv::kit {

struct PopoverState {
    bool open = false;
    ui::Bounds trigger;
    ui::Bounds panel;
    ui::FocusHandle focus = ui::FocusHandle::make();
    // Where the keyboard was when it opened, to give it back on closing.
    ui::FocusHandle return_focus;
    std::function<void(bool, ui::Window&, ui::App&)> on_open_change;
};

// A weak handle to one popover, given to its content function.
class PopoverHandle {
public:
    PopoverHandle() = default;
    explicit PopoverHandle(ui::WeakEntity<PopoverState> s) : state_(std::move(s)) {}
    bool is_open(ui::App& app) const;
    void set_open(bool open, ui::Window& window, ui::App& app) const;
    void dismiss(ui::Window& window, ui::App& app) const { set_open(false, window, app); }

private:
    ui::WeakEntity<PopoverState> state_;
};

// Closes the popover when it still exists and is open (its open-state
// handler then runs); otherwise nothing.
inline void dismiss_popover(const PopoverHandle& h, ui::Window& window, ui::App& app) { h.dismiss(window, app); }

using PopoverContent = std::function<ui::AnyElement(PopoverHandle, ui::Window&, ui::App&)>;

class Popover : public Component<Popover> {
public:
    explicit Popover(ui::ElementId id) : id_(std::move(id)) {}
    Popover&& trigger(ui::AnyElement e) {
        trigger_ = std::move(e);
        return std::move(*this);
    }
    Popover&& content(PopoverContent f) {
        content_ = std::move(f);
        return std::move(*this);
    }
    Popover&& on_open_change(std::function<void(bool, ui::Window&, ui::App&)> f) {
        on_open_change_ = std::move(f);
        return std::move(*this);
    }
    Popover&& anchor(ui::Corner c) {
        anchor_ = c;
        return std::move(*this);
    }
    // Drawn without the kit's panel frame (the content brings its own).
    Popover&& plain(bool p = true) {
        plain_ = p;
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    ui::ElementId id_;
    ui::AnyElement trigger_;
    PopoverContent content_;
    std::function<void(bool, ui::Window&, ui::App&)> on_open_change_;
    ui::Corner anchor_ = ui::Corner::TopLeft;
    bool plain_ = false;
};

// The kit's raised panel: popover colours, border, radius and shadow.
ui::Div panel(ui::App& app);
// Where a panel below `trigger` goes: its anchor point and corner.
ui::Point below(const ui::Bounds& trigger, ui::Corner anchor);

}  // namespace lorv::kit
