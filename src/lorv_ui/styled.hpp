/*
 * Gives an element type its style setters through a base class that is templated on the element
 * itself. Each setter passes a small function to `set`, which runs it at once on the element's own
 * Style and returns the same element. Nothing is queued or merged, so calls take effect in the
 * order written and the last one to write a field wins. Layout and box setters write plain fields,
 * while text setters fill the optional fields of the refinement that is handed down to the text
 * inside.
 */
#pragma once
// The chainable style setters every styled element has:
//
//   div().flex().flex_col().gap(rems(0.5f)).p(px(8)).bg(rgb(0x1e1e1e)).rounded(px(6))
//
// Each setter changes the element and returns it as an rvalue, so a chain
// can be handed on (`.child(div().flex())`) and an lvalue can be changed in
// place (`el.opacity(0.5f);`).

#include "lorv_ui/style.hpp"

#include <utility>

namespace lorv::ui {

template <class D>
class Styled {
public:
    // The cast holds only when D derives from Styled<D>, as in `class Box : public Styled<Box>`. D
    // must also have a style_ref() that this base can reach and that returns the Style the element
    // keeps; a reference to a temporary copy would lose each change.
    Style& style() { return static_cast<D*>(this)->style_ref(); }

    // Display and direction.
    D&& flex() {
        return set([](Style& s) { s.layout.display = Display::Flex; });
    }
    D&& block() {
        return set([](Style& s) { s.layout.display = Display::Block; });
    }
    // Shares the display field with flex() and block(), so a later one of those, or a flex_row()
    // or flex_col(), brings the element back. invisible() uses a separate flag and keeps the
    // element's place in the layout.
    D&& hidden() {
        return set([](Style& s) { s.layout.display = Display::None; });
    }
    // The four direction setters also switch the display to Flex, so no flex() call is needed
    // before them. The other way round, flex() leaves the direction alone: flex_col().flex() is
    // still a column.
    D&& flex_row() {
        return set([](Style& s) { s.layout.display = Display::Flex; s.layout.direction = FlexDirection::Row; });
    }
    D&& flex_col() {
        return set([](Style& s) { s.layout.display = Display::Flex; s.layout.direction = FlexDirection::Column; });
    }
    D&& flex_row_reverse() {
        return set([](Style& s) { s.layout.display = Display::Flex; s.layout.direction = FlexDirection::RowReverse; });
    }
    D&& flex_col_reverse() {
        return set([](Style& s) { s.layout.display = Display::Flex; s.layout.direction = FlexDirection::ColumnReverse; });
    }

    // Flexing.
    D&& flex_grow(float g = 1) {
        return set([g](Style& s) { s.layout.grow = g; });
    }
    D&& flex_shrink(float f = 1) {
        return set([f](Style& s) { s.layout.shrink = f; });
    }
    D&& flex_shrink_0() {
        return set([](Style& s) { s.layout.shrink = 0; });
    }
    D&& flex_basis(Length l) {
        return set([l](Style& s) { s.layout.basis = l; });
    }
    // Grow and shrink from a zero basis: shares the room equally.
    D&& flex_1() {
        // With the basis at zero the content's size doesn't count as a starting width: three such
        // children in a 300 px row without gaps get 100 px each. A later call can still change one
        // part, as flex_1().flex_shrink_0() keeps grow 1 and basis 0 but sets shrink to 0.
        return set([](Style& s) { s.layout.grow = 1; s.layout.shrink = 1; s.layout.basis = px(0); });
    }
    // The basis stays as it was, so after flex_1() the element keeps a zero basis and can no
    // longer grow from it. Set flex_basis() as well when undoing flex_1().
    D&& flex_none() {
        return set([](Style& s) { s.layout.grow = 0; s.layout.shrink = 0; });
    }
    // Writes both axes, so it must come before gap_x() or gap_y() when one axis is to differ:
    // gap(px(8)).gap_x(px(2)) gives 2 across and 8 down, while the reverse order gives 8 for both.
    D&& gap(Length l) {
        return set([l](Style& s) { s.layout.gap = {l, l}; });
    }
    D&& gap_x(Length l) {
        return set([l](Style& s) { s.layout.gap.x = l; });
    }
    D&& gap_y(Length l) {
        return set([l](Style& s) { s.layout.gap.y = l; });
    }

    // Alignment.
    D&& items_start() {
        return set([](Style& s) { s.layout.align_items = Align::Start; });
    }
    D&& items_end() {
        return set([](Style& s) { s.layout.align_items = Align::End; });
    }
    D&& items_center() {
        return set([](Style& s) { s.layout.align_items = Align::Center; });
    }
    D&& items_stretch() {
        return set([](Style& s) { s.layout.align_items = Align::Stretch; });
    }
    // The self_ setters write this element's align_self, and the items_ setters above write its
    // align_items. The two are separate fields, so an element can use both without one replacing
    // the other.
    D&& self_start() {
        return set([](Style& s) { s.layout.align_self = Align::Start; });
    }
    D&& self_end() {
        return set([](Style& s) { s.layout.align_self = Align::End; });
    }
    D&& self_center() {
        return set([](Style& s) { s.layout.align_self = Align::Center; });
    }
    D&& self_stretch() {
        return set([](Style& s) { s.layout.align_self = Align::Stretch; });
    }
    D&& justify_start() {
        return set([](Style& s) { s.layout.justify = Justify::Start; });
    }
    D&& justify_end() {
        return set([](Style& s) { s.layout.justify = Justify::End; });
    }
    D&& justify_center() {
        return set([](Style& s) { s.layout.justify = Justify::Center; });
    }
    D&& justify_between() {
        return set([](Style& s) { s.layout.justify = Justify::SpaceBetween; });
    }
    D&& justify_around() {
        return set([](Style& s) { s.layout.justify = Justify::SpaceAround; });
    }
    D&& justify_evenly() {
        return set([](Style& s) { s.layout.justify = Justify::SpaceEvenly; });
    }

    // Sizes.
    D&& w(Length l) {
        return set([l](Style& s) { s.layout.size.x = l; });
    }
    D&& h(Length l) {
        return set([l](Style& s) { s.layout.size.y = l; });
    }
    // Replaces width and height together, so a w() or h() that should differ goes after it. The
    // minimum and maximum sizes are separate fields and are kept.
    D&& size(Length l) {
        return set([l](Style& s) { s.layout.size = {l, l}; });
    }
    D&& w_full() { return w(full()); }
    D&& h_full() { return h(full()); }
    D&& size_full() { return size(full()); }
    D&& min_w(Length l) {
        return set([l](Style& s) { s.layout.min_size.x = l; });
    }
    D&& min_h(Length l) {
        return set([l](Style& s) { s.layout.min_size.y = l; });
    }
    D&& max_w(Length l) {
        return set([l](Style& s) { s.layout.max_size.x = l; });
    }
    D&& max_h(Length l) {
        return set([l](Style& s) { s.layout.max_size.y = l; });
    }

    // Padding and margin.
    D&& p(Length l) {
        return set([l](Style& s) { s.layout.padding = Edges<Length>::all(l); });
    }
    D&& p_x(Length l) {
        return set([l](Style& s) { s.layout.padding.left = s.layout.padding.right = l; });
    }
    D&& p_y(Length l) {
        return set([l](Style& s) { s.layout.padding.top = s.layout.padding.bottom = l; });
    }
    D&& pt(Length l) {
        return set([l](Style& s) { s.layout.padding.top = l; });
    }
    D&& pr(Length l) {
        return set([l](Style& s) { s.layout.padding.right = l; });
    }
    D&& pb(Length l) {
        return set([l](Style& s) { s.layout.padding.bottom = l; });
    }
    D&& pl(Length l) {
        return set([l](Style& s) { s.layout.padding.left = l; });
    }
    D&& m(Length l) {
        return set([l](Style& s) { s.layout.margin = Edges<Length>::all(l); });
    }
    D&& m_x(Length l) {
        return set([l](Style& s) { s.layout.margin.left = s.layout.margin.right = l; });
    }
    D&& m_y(Length l) {
        return set([l](Style& s) { s.layout.margin.top = s.layout.margin.bottom = l; });
    }
    D&& mt(Length l) {
        return set([l](Style& s) { s.layout.margin.top = l; });
    }
    D&& mr(Length l) {
        return set([l](Style& s) { s.layout.margin.right = l; });
    }
    D&& mb(Length l) {
        return set([l](Style& s) { s.layout.margin.bottom = l; });
    }
    D&& ml(Length l) {
        return set([l](Style& s) { s.layout.margin.left = l; });
    }

    // Position.
    D&& position_relative() {
        return set([](Style& s) { s.layout.position = Position::Relative; });
    }
    D&& position_absolute() {
        return set([](Style& s) { s.layout.position = Position::Absolute; });
    }
    // The edge offsets don't change the position mode; choose that with position_relative() or
    // position_absolute(). inset() overwrites all four edges, so it goes before a single edge that
    // should differ.
    D&& top(Length l) {
        return set([l](Style& s) { s.layout.inset.top = l; });
    }
    D&& right(Length l) {
        return set([l](Style& s) { s.layout.inset.right = l; });
    }
    D&& bottom(Length l) {
        return set([l](Style& s) { s.layout.inset.bottom = l; });
    }
    D&& left(Length l) {
        return set([l](Style& s) { s.layout.inset.left = l; });
    }
    D&& inset(Length l) {
        return set([l](Style& s) { s.layout.inset = Edges<Length>::all(l); });
    }

    // Overflow.
    D&& overflow_hidden() {
        return set([](Style& s) { s.layout.overflow = {Overflow::Hidden, Overflow::Hidden}; });
    }
    // Changes one axis and keeps the other, so overflow_x_hidden().overflow_y_scroll() clips
    // sideways and scrolls up and down. The setters without an axis in their name overwrite both.
    D&& overflow_x_hidden() {
        return set([](Style& s) { s.layout.overflow.x = Overflow::Hidden; });
    }
    D&& overflow_y_hidden() {
        return set([](Style& s) { s.layout.overflow.y = Overflow::Hidden; });
    }
    D&& overflow_scroll() {
        return set([](Style& s) { s.layout.overflow = {Overflow::Scroll, Overflow::Scroll}; });
    }
    D&& overflow_x_scroll() {
        return set([](Style& s) { s.layout.overflow.x = Overflow::Scroll; });
    }
    D&& overflow_y_scroll() {
        return set([](Style& s) { s.layout.overflow.y = Overflow::Scroll; });
    }

    // Box painting.
    D&& bg(Fill f) {
        return set([f](Style& s) { s.background = f; });
    }
    // Widths are plain floats, not Lengths, and belong to the layout, while the colour is a paint
    // field set by border_color(). Changing one never changes the other. Called without an
    // argument, the width is 1.
    D&& border(float w = 1) {
        return set([w](Style& s) { s.layout.border = EdgeWidths::all(w); });
    }
    D&& border_t(float w = 1) {
        return set([w](Style& s) { s.layout.border.top = w; });
    }
    D&& border_r(float w = 1) {
        return set([w](Style& s) { s.layout.border.right = w; });
    }
    D&& border_b(float w = 1) {
        return set([w](Style& s) { s.layout.border.bottom = w; });
    }
    D&& border_l(float w = 1) {
        return set([w](Style& s) { s.layout.border.left = w; });
    }
    D&& border_color(Hsla c) {
        return set([c](Style& s) { s.border_color = c; });
    }
    D&& rounded(Length r) {
        return set([r](Style& s) { s.corner_radii = Corners<Length>::all(r); });
    }
    // Goes through rounded() and so writes all four corners; a later rounded_tl() or rounded_b()
    // can still replace some of them.
    D&& rounded_full() { return rounded(px(9999)); }
    D&& rounded_t(Length r) {
        return set([r](Style& s) { s.corner_radii.top_left = s.corner_radii.top_right = r; });
    }
    D&& rounded_b(Length r) {
        return set([r](Style& s) { s.corner_radii.bottom_left = s.corner_radii.bottom_right = r; });
    }
    D&& rounded_tl(Length r) {
        return set([r](Style& s) { s.corner_radii.top_left = r; });
    }
    D&& rounded_tr(Length r) {
        return set([r](Style& s) { s.corner_radii.top_right = r; });
    }
    D&& rounded_br(Length r) {
        return set([r](Style& s) { s.corner_radii.bottom_right = r; });
    }
    D&& rounded_bl(Length r) {
        return set([r](Style& s) { s.corner_radii.bottom_left = r; });
    }
    // Replaces the whole list instead of adding to it, so several shadows must come in one call,
    // and an empty list removes them. The vector is moved into the lambda but copied into the
    // style, because a lambda's captures are const unless it is marked mutable.
    D&& shadow(std::vector<BoxShadow> v) {
        return set([v = std::move(v)](Style& s) { s.shadows = v; });
    }
    D&& opacity(float o) {
        return set([o](Style& s) { s.opacity = o; });
    }
    // Laid out, not drawn.
    D&& invisible() {
        return set([](Style& s) { s.visible = false; });
    }
    D&& visible(bool v) {
        return set([v](Style& s) { s.visible = v; });
    }
    D&& cursor(CursorStyle c) {
        return set([c](Style& s) { s.cursor = c; });
    }
    D&& cursor_pointer() { return cursor(CursorStyle::PointingHand); }

    // Text style handed down.
    D&& text_color(Hsla c) {
        return set([c](Style& s) { s.text.color = c; });
    }
    D&& text_size(Length l) {
        return set([l](Style& s) { s.text.font_size = l; });
    }
    // The named sizes are in rems and follow the rem size: at 16 px they come to 12, 14 and 16 px.
    D&& text_xs() { return text_size(rems(0.75f)); }
    D&& text_sm() { return text_size(rems(0.875f)); }
    D&& text_base() { return text_size(rems(1)); }
    D&& font_family(std::string f) {
        return set([f = std::move(f)](Style& s) { s.text.font_family = f; });
    }
    D&& font_features(text::FontFeatures f) {
        return set([f = std::move(f)](Style& s) { s.text.font_features = f; });
    }
    D&& font_fallbacks(text::FontFallbacks f) {
        return set([f = std::move(f)](Style& s) { s.text.font_fallbacks = f; });
    }
    D&& font_weight(float w) {
        return set([w](Style& s) { s.text.font_weight = w; });
    }
    D&& italic() {
        return set([](Style& s) { s.text.font_style = text::FontStyle::Italic; });
    }
    D&& line_height(Length l) {
        return set([l](Style& s) { s.text.line_height = l; });
    }
    D&& whitespace_nowrap() {
        return set([](Style& s) { s.text.white_space = WhiteSpace::NoWrap; });
    }
    // Not the same as leaving the field unset: it turns wrapping back on for text inside an
    // element that set whitespace_nowrap() or truncate().
    D&& whitespace_normal() {
        return set([](Style& s) { s.text.white_space = WhiteSpace::Normal; });
    }
    D&& text_ellipsis() {
        return set([](Style& s) { s.text.ellipsis = true; });
    }
    D&& text_center() {
        return set([](Style& s) { s.text.align = TextAlign::Center; });
    }
    D&& text_right() {
        return set([](Style& s) { s.text.align = TextAlign::Right; });
    }
    D&& underline() {
        return set([](Style& s) { s.text.underline = true; });
    }
    D&& line_through() {
        return set([](Style& s) { s.text.strikethrough = true; });
    }
    // One line, clipped, with an ellipsis at the end.
    D&& truncate() {
        // The overflow part applies to this box, while the no-wrap and ellipsis parts are handed
        // down to the text inside it. A later overflow or whitespace setter replaces its own part
        // and leaves the others.
        return set([](Style& s) {
            s.layout.overflow = {Overflow::Hidden, Overflow::Hidden};
            s.text.white_space = WhiteSpace::NoWrap;
            s.text.ellipsis = true;
        });
    }

protected:
    // Runs `f` before returning, so the lambdas need their captures only during the call.
    // std::move here is just a cast: no element is moved or copied, and the result refers to the
    // element the setter was called on. For a temporary, that reference is good only until the end
    // of the full expression unless the element is moved into something that keeps it.
    template <class F>
    D&& set(F&& f) {
        f(style());
        return std::move(*static_cast<D*>(this));
    }
};

}  // namespace lorv::ui
