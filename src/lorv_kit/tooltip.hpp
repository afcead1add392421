#pragma once
// Tooltips, as builders for `Div::tooltip` and `Button::tooltip`: plain
// text (line feeds make lines), a label with a key badge, or any content
// in the tooltip's card (a hover card).

#include "lorv_kit/component.hpp"

#include <optional>
#include <string>

namespace lorv::kit {

ui::TooltipBuilder tooltip(std::string text);
// The label, then the badge of `keys` ("Ctrl+Shift+T") when there is one.
ui::TooltipBuilder tooltip_with_keys(std::string label, std::optional<std::string> keys);
// The label and the keystroke bound to `action_name` for the focused
// element of `window` at the time the builder is made.
ui::TooltipBuilder tooltip_for_action(std::string label, std::string_view action_name, const ui::Window& window);
// The card is as wide as its content asks (its lines set their own limits),
// within the window.
ui::TooltipBuilder tooltip_card(std::function<ui::AnyElement(ui::Window&, ui::App&)> content);

// The tooltip's frame around content; text in it wraps at `max_width`.
// `name` is what a screen reader reads of it.
ui::AnyElement tooltip_frame(ui::AnyElement content, ui::App& app, std::optional<float> max_width = 360.f,
                             std::string name = {});

}  // namespace lorv::kit
