/*
 * Measures, scrolls and paints the text of an input, and connects the focused one to the window's
 * input method. The steps run in order: `request_layout` stores the inherited text style,
 * `prepaint` uses it to fill the shared `TextLayout` with shaped lines and a scroll position, and
 * `paint` draws from both. Offsets into the text are bytes, while the input method speaks UTF-16,
 * so `Handler` converts at that border in both directions.
 */
#include "lorv_kit/input_line.hpp"

#include "lorv_text/text_system.hpp"

namespace lorv::kit {

namespace {

// The window's input method talks to the focused input through this.
class Handler : public ui::InputHandler {
public:
    Handler(ui::WeakEntity<TextInput> input, ui::App& app) : input_(std::move(input)), app_(app) {}

    // Reports the anchor as start and the head as end without sorting them, so the direction of
    // the selection is kept.
    std::optional<ui::Utf16Range> selected_text_range() override {
        return read<ui::Utf16Range>([](const TextInput& t) {
            const auto& b = t.buffer();
            return ui::Utf16Range{utf16_offset(b.text(), b.anchor()), utf16_offset(b.text(), b.head())};
        });
    }
    std::optional<ui::Utf16Range> marked_text_range() override {
        auto r = read<std::optional<ui::Utf16Range>>([](const TextInput& t) -> std::optional<ui::Utf16Range> {
            const auto& b = t.buffer();
            if (!b.marked()) return std::nullopt;
            return ui::Utf16Range{utf16_offset(b.text(), b.marked()->start), utf16_offset(b.text(), b.marked()->end)};
        });
        // Two empties fold into one here: the outer optional is empty when the input is gone, the
        // inner one when no text is marked.
        return r ? *r : std::nullopt;
    }
    std::optional<std::string> text_for_range(ui::Utf16Range range) override {
        return read<std::string>([range](const TextInput& t) {
            const std::string& s = t.buffer().text();
            // Raising the end to at least the start keeps the unsigned `b - a` from wrapping
            // around on a reversed range.
            std::size_t a = byte_offset(s, range.start), b = byte_offset(s, std::max(range.end, range.start));
            return s.substr(a, b - a);
        });
    }
    void replace_text_in_range(std::optional<ui::Utf16Range> range, const std::string& text) override {
        // A single-line input turns line breaks into spaces, so committed text cannot add a line.
        edit([&](TextInput& t, EditBuffer& b) { b.commit(bytes(b, range), t.options().multi_line ? text : one_line(text)); });
    }
    void replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, const std::string& text,
                                        std::optional<ui::Utf16Range> selected) override {
        edit([&](TextInput&, EditBuffer& b) {
            std::optional<TextRange> sel;
            // `selected` counts within the new text, not within the buffer, so it is converted
            // against `text`: in "né" the UTF-16 offset 2 is byte 3.
            if (selected) sel = TextRange{byte_offset(text, selected->start), byte_offset(text, selected->end)};
            b.set_marked(bytes(b, range), text, sel);
        });
    }
    void unmark_text() override {
        edit([](TextInput&, EditBuffer& b) { b.unmark(); });
    }
    std::optional<ui::Bounds> bounds_for_range(ui::Utf16Range range) override {
        auto r = read<std::optional<ui::Bounds>>(
            [range](const TextInput& t) { return t.caret_bounds(byte_offset(t.buffer().text(), range.start)); });
        return r ? *r : std::nullopt;
    }

private:
    static std::string one_line(std::string s) {
        for (char& c : s)
            if (c == '\n' || c == '\r') c = ' ';
        return s;
    }
    static std::optional<TextRange> bytes(const EditBuffer& b, std::optional<ui::Utf16Range> r) {
        // No range stays no range, leaving the choice of what to replace to the buffer.
        if (!r) return std::nullopt;
        return TextRange{byte_offset(b.text(), r->start), byte_offset(b.text(), r->end)};
    }
    // Runs `f` on the input, or returns nothing when the input has been dropped.
    template <class R, class F>
    std::optional<R> read(F&& f) {
        auto e = input_.upgrade();
        const TextInput* t = e ? e->read(app_) : nullptr;
        if (!t) return std::nullopt;
        return f(*t);
    }
    template <class F>
    void edit(F&& f) {
        input_.update(app_, [&](TextInput& t, ui::Context<TextInput>& cx) {
            t.edit(cx, [&](EditBuffer& b) { f(t, b); });
        });
    }

    // Weak, so that a handler held by the window does not keep a closed input alive.
    ui::WeakEntity<TextInput> input_;
    // Held by reference: the app has to outlive the handler.
    ui::App& app_;
};

}  // namespace

ui::LayoutId InputLine::request_layout(ui::Window& window, ui::App& app) {
    style_ = window.text_style();
    text::TextSystem* ts = &app.text_system();
    const float rem = window.rem_size();
    const float size = style_.font_size_px(rem);
    const float lh = style_.line_height_px(rem);
    const text::Font font = style_.font();
    ui::LayoutStyle ls;
    // Growing from a zero basis with a zero minimum makes the width follow the room available
    // rather than the length of the text.
    ls.grow = 1;
    ls.shrink = 1;
    ls.basis = ui::px(0);
    ls.min_size.x = ui::px(0);
    auto display = std::make_shared<std::string>(s_.display.empty() ? s_.placeholder : s_.display);
    const bool multi = s_.multi_line;
    // `std::clamp` needs its low bound no greater than its high one, so the maximum is raised to
    // the minimum: 3 and 1 become 3 and 3.
    const int min_rows = std::max(s_.min_rows, 1), max_rows = std::max(s_.max_rows, std::max(s_.min_rows, 1));
    // Layout calls this after `request_layout` has returned, so it captures copies and nothing of
    // the element itself.
    ui::MeasureFn measure = [ts, font, size, lh, display, multi, min_rows, max_rows](std::optional<float> kw, std::optional<float>,
                                                                                     ui::AvailableSpace aw, ui::AvailableSpace) -> ui::Size {
        float w = kw.value_or(aw.as_definite().value_or(0));
        if (!multi) return {w, lh};
        int rows = 1;
        // Without a usable width there is nothing to wrap to, and the count stays at one row.
        // Otherwise 7 wrapped lines of 20 px with at most 5 rows give 100 px.
        if (!display->empty() && w > 1) rows = static_cast<int>(ts->wrap(*display, font, size, w).lines.size());
        return {w, lh * static_cast<float>(std::clamp(rows, min_rows, max_rows))};
    };
    return window.layout_engine().add_leaf(ls, std::move(measure));
}

void InputLine::prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) {
    text::TextSystem& ts = app.text_system();
    const float rem = window.rem_size();
    const float size = style_.font_size_px(rem);
    const float lh = style_.line_height_px(rem);
    const text::Font font = style_.font();
    TextLayout& l = *s_.layout;
    // The lines are rebuilt but `l.scroll` is kept, so the view stays where it was unless the
    // caret or the text's end forces it to move. It runs horizontally for a single line and
    // vertically for several.
    l.lines.clear();
    l.line_height = lh;
    l.bounds = bounds;
    const std::string& shown = s_.display;
    if (!s_.multi_line) {
        auto shaped = ts.shape(shown, font, size);
        float caret = shaped ? shaped->x_for_index(s_.head) : 0;
        float width = shaped ? shaped->width : 0;
        // Two pixels are set aside for the caret at the text's end. With 100 px of room and no
        // scroll, a caret at 150 scrolls to 50; moving it back to 30 then scrolls to 30.
        float room = std::max(bounds.size.width - 2, 1.f);
        // Keep the caret in view; never scroll past the text's end.
        if (caret - l.scroll > room) l.scroll = caret - room;
        if (caret < l.scroll) l.scroll = caret;
        l.scroll = std::clamp(l.scroll, 0.f, std::max(width - room, 0.f));
        l.origin_x = bounds.left() - l.scroll;
        l.lines.push_back({0, shown.size(), shaped, bounds.top()});
        return;
    }
    l.origin_x = bounds.left();
    text::WrappedText wrapped = ts.wrap(shown, font, size, std::max(bounds.size.width, 1.f));
    // An empty text still needs one line for the caret to stand on.
    if (wrapped.lines.empty()) wrapped.lines.push_back({0, 0, ts.shape("", font, size)});
    std::size_t caret_line = 0;
    // The last line starting at or before the head wins, so a caret exactly at a wrap belongs to
    // the lower line. `paint` picks its line by the same rule; if the two differed, the view could
    // follow the wrong line.
    for (std::size_t i = 0; i < wrapped.lines.size(); ++i)
        if (s_.head >= wrapped.lines[i].start) caret_line = i;
    float caret_top = static_cast<float>(caret_line) * lh;
    if (caret_top + lh - l.scroll > bounds.size.height) l.scroll = caret_top + lh - bounds.size.height;
    if (caret_top < l.scroll) l.scroll = caret_top;
    l.scroll = std::clamp(l.scroll, 0.f, std::max(static_cast<float>(wrapped.lines.size()) * lh - bounds.size.height, 0.f));
    for (std::size_t i = 0; i < wrapped.lines.size(); ++i) {
        auto& w = wrapped.lines[i];
        l.lines.push_back({w.start, w.end, w.shaped, bounds.top() + static_cast<float>(i) * lh - l.scroll});
    }
}

void InputLine::paint(ui::Bounds bounds, ui::Window& window, ui::App& app) {
    const TextLayout& l = *s_.layout;
    const float lh = l.line_height;
    window.push_content_mask(bounds.dilate(1));
    // Centres the glyphs' height in the line: 20 px with ascent 12 and descent 4 puts the baseline
    // 14 px down. It reads `shaped`, which must not be null.
    auto baseline = [&](const TextLayout::Line& line) {
        return line.y + (lh - (line.shaped->ascent + line.shaped->descent)) / 2 + line.shaped->ascent;
    };
    if (s_.display.empty() && !s_.placeholder.empty()) {
        text::TextSystem& ts = app.text_system();
        auto shaped = ts.shape(s_.placeholder, style_.font(), style_.font_size_px(window.rem_size()));
        TextLayout::Line line{0, 0, shaped, bounds.top()};
        window.paint_shaped_line(*shaped, {bounds.left(), baseline(line)}, s_.muted, s_.placeholder);
    }
    for (const auto& line : l.lines) {
        if (!line.shaped) continue;
        auto x_at = [&](std::size_t offset) {
            // Offsets outside the line are pulled to its ends, so a range from 5 to 30 covers a
            // line of 10 to 20 entirely.
            return l.origin_x + line.shaped->x_for_index(std::clamp(offset, line.start, line.end) - line.start);
        };
        TextRange sel = s_.selection;
        if (s_.focused && !sel.empty() && sel.start <= line.end && sel.end >= line.start) {
            float a = x_at(sel.start), b = x_at(sel.end);
            // A selection that goes on past this line covers its end.
            if (sel.end > line.end && s_.multi_line) b = std::max(b, l.origin_x + line.shaped->width + 4);
            // On an empty line both ends share one x, and only the extra 4 px above make a
            // selection running through it visible.
            if (b > a) window.paint_quad(ui::Quad{{{a, line.y}, {b - a, lh}}, s_.selection_color, {}, {}, {}, 1});
        }
        // Line breaks are cut from the end so that they are not painted, and a line with nothing
        // else draws no text.
        std::string text = s_.display.substr(line.start, std::min(line.end, s_.display.size()) - line.start);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        if (!text.empty()) window.paint_shaped_line(*line.shaped, {l.origin_x, baseline(line)}, s_.text, text);
        // Marked text that wraps gets its own piece of underline on each line it reaches.
        if (s_.marked && s_.marked->start < line.end + 1 && s_.marked->end > line.start) {
            float a = x_at(s_.marked->start), b = x_at(s_.marked->end);
            ui::Underline u;
            u.origin = {a, baseline(line) + 2};
            u.width = b - a;
            u.thickness = 1;
            u.color = s_.text;
            window.paint_underline(u);
        }
    }
    if (s_.focused && !l.lines.empty()) {
        const TextLayout::Line* at = &l.lines.front();
        for (const auto& line : l.lines)
            if (s_.head >= line.start) at = &line;
        if (at->shaped) {
            float x = l.origin_x + at->shaped->x_for_index(std::min(s_.head, at->end) - at->start);
            window.paint_quad(ui::Quad{{{x, at->y + 2}, {1.5f, lh - 4}}, s_.caret, {}, {}, {}, 1});
        }
    }
    window.pop_content_mask();
    // Each paint registers a new handler, and only for the focused input, so the input method
    // talks to the one holding the keyboard.
    if (s_.focused) window.handle_input(s_.focus, std::make_shared<Handler>(s_.input, app));
}

}  // namespace lorv::kit
