/*
 * Works out the text style in force: a refinement's set fields are laid over an inherited style,
 * and the result yields a font and a line height in pixels.
 */
#include "lorv_ui/style.hpp"

namespace lorv::ui {

text::Font TextStyle::font() const {
    text::Font f;
    f.family = font_family;
    f.features = font_features;
    f.fallbacks = font_fallbacks;
    f.weight = font_weight;
    f.style = font_style;
    return f;
}

// The font size is resolved first because the line height is resolved against it. Without a value
// from resolve, a 14 px font gets 14 * 1.3 = 18.2 px.
float TextStyle::line_height_px(float rem) const {
    float size = font_size_px(rem);
    if (auto v = line_height.resolve(size, rem)) return *v;
    return size * 1.3f;
}

// A field holding false still counts as a change: the tests ask whether a value is present. A new
// field needs a line here and in apply_to.
bool TextStyleRefinement::empty() const {
    return !font_family && !font_features && !font_fallbacks && !font_weight && !font_style && !font_size &&
           !line_height && !color && !white_space && !ellipsis && !align && !underline && !strikethrough;
}

void TextStyleRefinement::apply_to(TextStyle& s) const {
    if (font_family) s.font_family = *font_family;
    if (font_features) s.font_features = *font_features;
    if (font_fallbacks) s.font_fallbacks = *font_fallbacks;
    if (font_weight) s.font_weight = *font_weight;
    if (font_style) s.font_style = *font_style;
    if (font_size) s.font_size = *font_size;
    if (line_height) s.line_height = *line_height;
    if (color) s.color = *color;
    if (white_space) s.white_space = *white_space;
    if (ellipsis) s.ellipsis = *ellipsis;
    if (align) s.align = *align;
    if (underline) s.underline = *underline;
    if (strikethrough) s.strikethrough = *strikethrough;
}

}  // namespace lorv::ui
