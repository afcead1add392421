/*
 * Measures and paints one string in the text style in force. `request_layout` saves that style and
 * hands the layout engine a measuring function; once the box is settled, `paint` shapes the text
 * again for the final width. `paint` relies on the saved style, so it has to come after
 * `request_layout`, and both must break lines by the same rules or the text would not fit the
 * height reserved.
 */
#include "lorv_ui/text_element.hpp"

#include "lorv_text/text_system.hpp"
#include "lorv_ui/window.hpp"

#include <algorithm>
#include <limits>

namespace lorv::ui {

namespace {

// The widest word: how narrow wrapping text can get.
float longest_word(text::TextSystem& ts, std::string_view s, const text::Font& font, float size) {
    // Each turn skips blanks, then measures the run up to the next one. For "ab  cde" it measures
    // "ab" and "cde" and keeps the wider; blanks at the end leave an empty run, which is not
    // measured.
    float widest = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\n' && s[j] != '\t') ++j;
        if (j > i) widest = std::max(widest, ts.measure(s.substr(i, j - i), font, size));
        i = j;
    }
    return widest;
}

}  // namespace

LayoutId TextElement::request_layout(Window& window, App& app) {
    style_ = window.text_style();
    text::TextSystem* ts = &app.text_system();
    const float rem = window.rem_size();
    const float size = style_.font_size_px(rem);
    const float lh = style_.line_height_px(rem);
    const text::Font font = style_.font();
    const bool nowrap = style_.white_space == WhiteSpace::NoWrap;
    const bool ellipsis = style_.ellipsis;
    // The function captures values and a shared copy of the text, not `this`, so it does not
    // depend on the element staying in place. The text system is held by pointer and must still
    // exist when layout measures.
    auto shared_text = std::make_shared<std::string>(text_);
    MeasureFn measure = [ts, size, lh, font, nowrap, ellipsis, shared_text](std::optional<float> kw, std::optional<float>,
                                                                            AvailableSpace aw, AvailableSpace) -> Size {
        const std::string& s = *shared_text;
        // Empty text still takes up one line's height, though `paint` draws nothing for it.
        if (s.empty()) return {0, lh};
        if (nowrap) {
            float w = ts->measure(s, font, size);
            // Text that can be cut may shrink to nothing, so it reports no minimum width of its
            // own. A known width still overrides this.
            if (ellipsis && aw.kind == AvailableSpace::Kind::MinContent) w = 0;
            if (kw) w = *kw;
            return {w, lh};
        }
        // The wrapping width is the known width, else the definite space, else the longest word
        // for a minimum; otherwise it stays unlimited and only the text's own breaks count.
        float limit = std::numeric_limits<float>::max();
        if (kw)
            limit = *kw;
        else if (aw.kind == AvailableSpace::Kind::Definite)
            limit = aw.value;
        else if (aw.kind == AvailableSpace::Kind::MinContent)
            limit = longest_word(*ts, s, font, size);
        text::WrappedText wrapped = ts->wrap(s, font, size, std::max(limit, 1.f));
        float lines = static_cast<float>(std::max<std::size_t>(wrapped.lines.size(), 1));
        // With 100 available, a widest line of 80 and three lines of height 20, the size is 80 by
        // 60; a known width of 100 gives 100 by 60.
        return {kw ? *kw : std::min(wrapped.width, limit), lines * lh};
    };
    return window.layout_engine().add_leaf(LayoutStyle{}, std::move(measure));
}

// Nothing to prepare, as `paint` works from its bounds alone.
void TextElement::prepaint(Bounds, Window&, App&) {}

void TextElement::paint(Bounds bounds, Window& window, App& app) {
    if (text_.empty()) return;
    window.note_access_text(text_);
    text::TextSystem& ts = app.text_system();
    const float rem = window.rem_size();
    const float size = style_.font_size_px(rem);
    const float lh = style_.line_height_px(rem);
    const text::Font font = style_.font();
    // The colour as of painting: a hover style may have changed it.
    const Hsla color = window.text_style().color;

    struct Line {
        std::string text;
        text::ShapedLinePtr shaped;
    };
    std::vector<Line> lines;
    if (style_.white_space == WhiteSpace::NoWrap) {
        std::string shown = text_;
        // The small margin absorbs rounding when the box was sized from this same measurement: in
        // a box of 50, text measuring 50.005 stays whole.
        if (style_.ellipsis && ts.measure(text_, font, size) > bounds.size.width + 0.01f)
            shown = ts.truncate(text_, font, size, bounds.size.width);
        auto shaped = ts.shape(shown, font, size);
        lines.push_back({std::move(shown), std::move(shaped)});
    } else {
        text::WrappedText wrapped = ts.wrap(text_, font, size, std::max(bounds.size.width, 1.f));
        for (auto& l : wrapped.lines) {
            // Only the string passed along with the line loses its trailing blanks; the shaped
            // line is used as it came.
            std::string t = text_.substr(l.start, l.end - l.start);
            while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
            lines.push_back({std::move(t), l.shaped});
        }
    }

    float y = bounds.origin.y;
    for (auto& line : lines) {
        // A line with nothing shaped still takes its height, so the lines after it keep their
        // place.
        if (!line.shaped) {
            y += lh;
            continue;
        }
        // In a box of 100, a line of 60 starts 20 in when centred and 40 in when right-aligned.
        float x = bounds.origin.x;
        if (style_.align == TextAlign::Center)
            x += (bounds.size.width - line.shaped->width) / 2;
        else if (style_.align == TextAlign::Right)
            x += bounds.size.width - line.shaped->width;
        // Centres the glyphs' height within the line height. With a line height of 20, ascent 12
        // and descent 4, 2 is left above and the baseline lies 14 below the top.
        float baseline = y + (lh - (line.shaped->ascent + line.shaped->descent)) / 2 + line.shaped->ascent;
        window.paint_shaped_line(*line.shaped, {x, baseline}, color, line.text);
        if (style_.underline || style_.strikethrough) {
            auto metrics = ts.metrics(ts.resolve_font(font), size);
            Underline u;
            u.width = line.shaped->width;
            u.color = color;
            if (style_.underline) {
                u.origin = {x, baseline + metrics.underline_position};
                // At least 1 thick, so that small font sizes do not thin the line away.
                u.thickness = std::max(metrics.underline_thickness, 1.f);
                window.paint_underline(u);
            }
            // Drawn as a second underline at another height, reusing the width and colour set
            // above; a style may ask for both.
            if (style_.strikethrough) {
                u.origin = {x, baseline + metrics.strikethrough_position};
                u.thickness = std::max(metrics.strikethrough_thickness, 1.f);
                window.paint_underline(u);
            }
        }
        y += lh;
    }
}

}  // namespace lorv::ui
