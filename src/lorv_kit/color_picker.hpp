#pragma once
// A colour picker: a swatch with the colour's hex text that opens, below
// it, three sliders for hue, saturation and lightness. Every move of a
// slider reports the new colour (alpha 1); the caller keeps the colour and
// passes it back on the next frame. No colour shows an empty swatch.

#include "lorv_kit/component.hpp"

#include <functional>
#include <optional>
#include <string>

namespace lorv::kit {

// "#RRGGBB" of a colour, alpha ignored.
std::string hex_text(const ui::Hsla& color);

class ColorPicker : public Component<ColorPicker> {
public:
    explicit ColorPicker(ui::ElementId id) : id_(std::move(id)) {}
    ColorPicker&& value(std::optional<ui::Hsla> c) {
        value_ = c;
        return std::move(*this);
    }
    ColorPicker&& on_change(std::function<void(ui::Hsla, ui::Window&, ui::App&)> f) {
        on_change_ = std::move(f);
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    ui::ElementId id_;
    std::optional<ui::Hsla> value_;
    std::function<void(ui::Hsla, ui::Window&, ui::App&)> on_change_;
};

}  // namespace lorv::kit
