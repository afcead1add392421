#pragma once
// An element's style: its layout, how its box is painted, and the text style
// it hands down to the text inside it.

#include "lorv_ui/color.hpp"
#include "lorv_ui/events.hpp"
#include "lorv_ui/layout_style.hpp"
#include "lorv_text/font.hpp"

#include <optional>
#include <string>
#include <vector>

namespace lorv::ui {

enum class WhiteSpace : std::uint8_t { Normal,
                                       NoWrap };
enum class TextAlign : std::uint8_t { Left,
                                      Center,
                                      Right };

// The text style in force: inherited from the enclosing elements.
struct TextStyle {
    std::string font_family = "DejaVu Sans";
    text::FontFeatures font_features;
    text::FontFallbacks font_fallbacks;
    float font_weight = text::kWeightNormal;
    text::FontStyle font_style = text::FontStyle::Normal;
    Length font_size = px(14);
    // Auto: 1.3 times the font size.
    Length line_height;
    Hsla color = black();
    WhiteSpace white_space = WhiteSpace::Normal;
    bool ellipsis = false;
    TextAlign align = TextAlign::Left;
    bool underline = false;
    bool strikethrough = false;

    text::Font font() const;
    float font_size_px(float rem) const { return font_size.resolve(std::nullopt, rem).value_or(14); }
    float line_height_px(float rem) const;
};

// What an element changes of the inherited text style.
struct TextStyleRefinement {
    std::optional<std::string> font_family;
    std::optional<text::FontFeatures> font_features;
    std::optional<text::FontFallbacks> font_fallbacks;
    std::optional<float> font_weight;
    std::optional<text::FontStyle> font_style;
    std::optional<Length> font_size;
    std::optional<Length> line_height;
    std::optional<Hsla> color;
    std::optional<WhiteSpace> white_space;
    std::optional<bool> ellipsis;
    std::optional<TextAlign> align;
    std::optional<bool> underline;
    std::optional<bool> strikethrough;

    bool empty() const;
    void apply_to(TextStyle& style) const;
};

struct BoxShadow {
    Hsla color;
    Point offset;
    float blur_radius = 0;
    float spread_radius = 0;
};

struct Style {
    LayoutStyle layout;
    Fill background;
    Hsla border_color;
    Corners<Length> corner_radii{px(0), px(0), px(0), px(0)};
    std::vector<BoxShadow> shadows;
    float opacity = 1;
    // Laid out but not drawn (and not hit).
    bool visible = true;
    std::optional<CursorStyle> cursor;
    TextStyleRefinement text;
};

}  // namespace lorv::ui
