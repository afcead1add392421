#pragma once
// The base of the kit's stateless components: a builder whose `render`
// turns its settings into framework elements when the frame lays it out.
//
//   class Badge : public Component<Badge> {
//   public:
//       ui::AnyElement render(ui::Window&, ui::App&);
//   };

#include "lorv_ui/lorv_ui.hpp"

#include <functional>

namespace lorv::kit {

template <class D>
class Component : public ui::Element {
public:
    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override {
        built_ = static_cast<D*>(this)->render(window, app);
        return built_.request_layout(window, app);
    }
    void prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) override {
        built_.prepaint_at(bounds.origin, window, app);
    }
    void paint(ui::Bounds, ui::Window& window, ui::App& app) override { built_.paint(window, app); }

private:
    ui::AnyElement built_;
};

using ClickHandler = std::function<void(const ui::ClickEvent&, ui::Window&, ui::App&)>;

// Makes a box a control that the pointer and the keyboard both use: a
// click, or Enter / Space while it has the focus, runs `on_click`; it is a
// tab stop that the pointer does not focus (the keyboard stays where it
// was). Nothing of it when `disabled`.
void pressable(ui::Div& box, const ui::FocusHandle& focus, bool disabled, ClickHandler on_click);

// A focus handle that lasts while an element with `id` keeps being drawn
// at this place of the tree.
ui::FocusHandle keyed_focus(ui::Window& window, ui::App& app, const ui::ElementId& id);

}  // namespace lorv::kit
