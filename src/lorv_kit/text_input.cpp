#include "lorv_kit/text_input.hpp"
#include "lorv_kit/tab_stop.hpp"

#include "lorv_kit/actions.hpp"
#include "lorv_kit/input_line.hpp"
#include "lorv_text/graphemes.hpp"

namespace lorv::kit {

namespace {
constexpr std::string_view kBullet = "\u2022";
using Move = EditBuffer::Move;
}  // namespace

TextInput::TextInput(ui::Context<TextInput>&, TextInputOptions options) : options_(std::move(options)) {}

void TextInput::set_value(std::string text, ui::Context<TextInput>& cx) {
    if (!options_.multi_line)
        for (char& c : text)
            if (c == '\n' || c == '\r') c = ' ';
    bool changed = text != buffer_.text();
    buffer_.set_text(std::move(text));
    layout_->scroll = 0;
    cx.notify();
    if (changed) cx.emit(TextInputEvent{TextInputEvent::Kind::Change});
}

void TextInput::set_placeholder(std::string text, ui::Context<TextInput>& cx) {
    options_.placeholder = std::move(text);
    cx.notify();
}

void TextInput::set_masked(bool masked, ui::Context<TextInput>& cx) {
    options_.masked = masked;
    cx.notify();
}

void TextInput::set_disabled(bool d, ui::Context<TextInput>& cx) {
    disabled_ = d;
    cx.notify();
}

void TextInput::select_all(ui::Context<TextInput>& cx) {
    buffer_.select_all();
    cx.notify();
}

void TextInput::edit(ui::Context<TextInput>& cx, const std::function<void(EditBuffer&)>& f) {
    if (disabled_) return;
    std::string before = buffer_.text();
    f(buffer_);
    cx.notify();
    if (buffer_.text() != before) cx.emit(TextInputEvent{TextInputEvent::Kind::Change});
}

std::string TextInput::display_text() const {
    if (!options_.masked) return buffer_.text();
    std::string out;
    std::size_t n = text::grapheme_boundaries(buffer_.text()).size() - 1;
    for (std::size_t i = 0; i < n; ++i) out += kBullet;
    return out;
}

std::size_t TextInput::to_display(std::size_t offset) const {
    if (!options_.masked) return offset;
    auto b = text::grapheme_boundaries(buffer_.text());
    std::size_t clusters = static_cast<std::size_t>(std::upper_bound(b.begin(), b.end(), offset) - b.begin()) - 1;
    return clusters * kBullet.size();
}

std::size_t TextInput::from_display(std::size_t offset) const {
    if (!options_.masked) return offset;
    auto b = text::grapheme_boundaries(buffer_.text());
    std::size_t i = std::min(offset / kBullet.size(), b.size() - 1);
    return b[i];
}

std::size_t TextInput::offset_at(ui::Point p) const {
    const TextLayout& l = *layout_;
    if (l.lines.empty()) return 0;
    const TextLayout::Line* line = &l.lines.front();
    for (const auto& candidate : l.lines)
        if (p.y >= candidate.y) line = &candidate;
    if (!line->shaped) return from_display(line->start);
    std::size_t i = line->start + line->shaped->index_for_x(p.x - l.origin_x);
    // A wrapped line's end belongs to the next line, except at the text's end.
    if (i >= line->end && line != &l.lines.back() && line->end > line->start) i = line->end - 1;
    return from_display(std::min(i, display_text().size()));
}

std::optional<ui::Bounds> TextInput::caret_bounds(std::size_t offset) const {
    const TextLayout& l = *layout_;
    std::size_t d = to_display(offset);
    const TextLayout::Line* at = nullptr;
    for (const auto& line : l.lines)
        if (d >= line.start) at = &line;
    if (!at || !at->shaped) return std::nullopt;
    float x = l.origin_x + at->shaped->x_for_index(std::min(d, at->end) - at->start);
    return ui::Bounds{{x, at->y}, {1, l.line_height}};
}

void TextInput::on_mouse_down(const ui::MouseDownEvent& e, ui::Window& w, ui::Context<TextInput>& cx) {
    if (disabled_) return;
    w.focus(focus_);
    std::size_t at = offset_at(e.position);
    if (e.click_count >= 3)
        buffer_.select_all();
    else if (e.click_count == 2)
        buffer_.select_word_at(at);
    else
        buffer_.move_to(at, e.modifiers.shift);
    dragging_ = e.click_count == 1;
    cx.notify();
}

void TextInput::vertical(int dir, bool extend, ui::Context<TextInput>& cx) {
    const TextLayout& l = *layout_;
    if (!options_.multi_line || l.lines.empty()) {
        // One line: the keys go on to whatever holds the input (a list).
        cx.propagate();
        return;
    }
    auto caret = caret_bounds(buffer_.head());
    if (!caret) return;
    float y = caret->center().y + static_cast<float>(dir) * l.line_height;
    std::size_t to;
    if (y < l.lines.front().y)
        to = 0;
    else if (y >= l.lines.back().y + l.line_height)
        to = buffer_.text().size();
    else
        to = offset_at({caret->left(), y});
    buffer_.move_to(to, extend);
    cx.notify();
}

void TextInput::copy(ui::Context<TextInput>& cx, bool cut) {
    if (options_.masked || buffer_.selection().empty()) return;
    cx.write_to_clipboard(ui::ClipboardItem{{ui::ClipboardEntry::of_text(buffer_.selected_text())}});
    if (cut) edit(cx, [](EditBuffer& b) { b.replace_selection({}); });
}

void TextInput::paste(ui::Context<TextInput>& cx) {
    auto item = cx.app().read_from_clipboard();
    auto text = item ? item->text() : std::nullopt;
    if (!text || text->empty()) return;
    std::string t = std::move(*text);
    if (!options_.multi_line)
        for (char& c : t)
            if (c == '\n' || c == '\r') c = ' ';
    edit(cx, [&](EditBuffer& b) { b.replace_selection(t); });
}

ui::AnyElement TextInput::render(ui::Window& window, ui::Context<TextInput>& cx) {
    const Theme& t = Theme::of(cx);
    if (subscribed_window_ != window.id()) {
        subscribed_window_ = window.id();
        auto weak = cx.weak_entity();
        ui::App* app = &cx.app();
        auto fire = [weak, app](TextInputEvent::Kind kind) {
            return [weak, app, kind](ui::Window&, ui::App&) {
                weak.update(*app, [&](TextInput& self, ui::Context<TextInput>& c) {
                    self.dragging_ = false;
                    c.emit(TextInputEvent{kind});
                    c.notify();
                });
            };
        };
        on_focus_ = window.on_focus(focus_, fire(TextInputEvent::Kind::Focus));
        on_blur_ = window.on_blur(focus_, fire(TextInputEvent::Kind::Blur));
    }
    const bool focused = focus_.is_focused(window);
    const TextRange sel = buffer_.selection();

    InputLineState s;
    s.display = display_text();
    s.selection = {to_display(sel.start), to_display(sel.end)};
    if (buffer_.marked()) s.marked = TextRange{to_display(buffer_.marked()->start), to_display(buffer_.marked()->end)};
    s.head = to_display(buffer_.head());
    s.focused = focused;
    s.multi_line = options_.multi_line;
    s.min_rows = options_.multi_line ? options_.min_rows : 1;
    s.max_rows = options_.multi_line ? options_.max_rows : 1;
    s.placeholder = options_.placeholder;
    s.text = t.color(Slot::Foreground);
    s.muted = t.color(Slot::MutedForeground);
    s.selection_color = t.color(Slot::SelectionBackground);
    s.caret = t.color(Slot::Caret);
    s.layout = layout_;
    s.focus = focus_;
    s.input = cx.weak_entity();

    auto frame = ui::div()
                     .id("text-input")
                     .key_context(ui::KeyContext::parse(std::string("TextInput ") + std::string(kTabStopContext)))
                     .flex()
                     .w_full()
                     .min_w(ui::px(0))
                     .text_size(control_text_size(options_.size))
                     .text_color(t.color(Slot::Foreground))
                     .cursor(ui::CursorStyle::IBeam);
    if (!disabled_)
        frame.track_focus(focus_).tab_stop();
    else
        frame.opacity(0.5f);
    if (window.accessibility_active()) {
        // A masked field's characters are never told.
        const bool secret = options_.masked;
        frame.accessible(ui::Accessible(ui::AccessRole::TextInput,
                                        access_name_.empty() ? options_.placeholder : access_name_)
                             .state(ui::access_state::Editable)
                             .state(ui::access_state::Protected, secret)
                             .state(ui::access_state::Multiline, options_.multi_line)
                             .state(ui::access_state::Disabled, disabled_)
                             .with_text(ui::fixed_access_text(secret ? std::string() : buffer_.text(),
                                                              secret ? 0 : static_cast<int>(buffer_.head()),
                                                              sel.empty() || secret ? std::nullopt
                                                                                    : std::optional(std::pair<int, int>(
                                                                                          static_cast<int>(sel.start),
                                                                                          static_cast<int>(sel.end))))));
    }
    if (options_.multi_line)
        frame.items_start();
    else
        frame.items_center();
    if (!options_.frameless) {
        const float pad_x = options_.size == ComponentSize::XSmall ? 6 : options_.size == ComponentSize::Small ? 8
                                                                                                               : 10;
        frame.p_x(ui::px(pad_x))
            .rounded(ui::px(t.radius))
            .border(1)
            .border_color(focused ? t.color(Slot::Ring) : t.color(Slot::InputBorder))
            .bg(t.color(Slot::Background));
        if (options_.multi_line)
            frame.p_y(ui::px(6));
        else
            frame.h(ui::px(control_height(options_.size)));
    }
    frame.on_mouse_down(ui::MouseButton::Left, cx.listener<ui::MouseDownEvent, ui::Window>(
                                                   [](TextInput& self, const ui::MouseDownEvent& e, ui::Window& w, ui::Context<TextInput>& c) {
                                                       self.on_mouse_down(e, w, c);
                                                   }));
    if (dragging_) {
        // While a press that began inside drags, the pointer is followed
        // anywhere in the window.
        auto weak = cx.weak_entity();
        frame.on_paint_bounds([weak](ui::Bounds, ui::Window& w, ui::App&) {
            w.on_mouse_event<ui::MouseMoveEvent>([weak](const ui::MouseMoveEvent& e, ui::DispatchPhase p, ui::Window&, ui::App& a) {
                if (p != ui::DispatchPhase::Capture || e.pressed_button != ui::MouseButton::Left) return;
                weak.update(a, [&](TextInput& self, ui::Context<TextInput>& c) {
                    self.buffer_.move_to(self.offset_at(e.position), true);
                    c.notify();
                });
            });
            w.on_mouse_event<ui::MouseUpEvent>([weak](const ui::MouseUpEvent&, ui::DispatchPhase p, ui::Window&, ui::App& a) {
                if (p != ui::DispatchPhase::Capture) return;
                weak.update(a, [&](TextInput& self, ui::Context<TextInput>& c) {
                    self.dragging_ = false;
                    c.notify();
                });
            });
        });
    }

    auto on = [&](auto action, auto fn) {
        using A = decltype(action);
        frame.on_action<A>(cx.template listener<A, ui::Window>(
            [fn](TextInput& self, const A&, ui::Window& w, ui::Context<TextInput>& c) { fn(self, w, c); }));
    };
    auto mover = [](Move m, bool extend) {
        return [m, extend](TextInput& self, ui::Window&, ui::Context<TextInput>& c) {
            self.buffer_.move(m, extend);
            c.notify();
        };
    };
    auto deleter = [](Move m) {
        return [m](TextInput& self, ui::Window&, ui::Context<TextInput>& c) { self.edit(c, [m](EditBuffer& b) { b.delete_by(m); }); };
    };
    // Masked text has no words to move by.
    const Move word_left = options_.masked ? Move::Start : Move::WordLeft;
    const Move word_right = options_.masked ? Move::End : Move::WordRight;
    const Move home = options_.multi_line ? Move::LineStart : Move::Start;
    const Move end = options_.multi_line ? Move::LineEnd : Move::End;
    on(actions::Backspace{}, deleter(Move::Left));
    on(actions::Delete{}, deleter(Move::Right));
    on(actions::DeleteWordLeft{}, deleter(word_left));
    on(actions::DeleteWordRight{}, deleter(word_right));
    on(actions::Left{}, mover(Move::Left, false));
    on(actions::Right{}, mover(Move::Right, false));
    on(actions::SelectLeft{}, mover(Move::Left, true));
    on(actions::SelectRight{}, mover(Move::Right, true));
    on(actions::WordLeft{}, mover(word_left, false));
    on(actions::WordRight{}, mover(word_right, false));
    on(actions::SelectWordLeft{}, mover(word_left, true));
    on(actions::SelectWordRight{}, mover(word_right, true));
    on(actions::Home{}, mover(home, false));
    on(actions::End{}, mover(end, false));
    on(actions::SelectToHome{}, mover(home, true));
    on(actions::SelectToEnd{}, mover(end, true));
    on(actions::Up{}, [](TextInput& self, ui::Window&, ui::Context<TextInput>& c) { self.vertical(-1, false, c); });
    on(actions::Down{}, [](TextInput& self, ui::Window&, ui::Context<TextInput>& c) { self.vertical(1, false, c); });
    on(actions::SelectUp{}, [](TextInput& self, ui::Window&, ui::Context<TextInput>& c) { self.vertical(-1, true, c); });
    on(actions::SelectDown{}, [](TextInput& self, ui::Window&, ui::Context<TextInput>& c) { self.vertical(1, true, c); });
    on(actions::SelectAll{}, [](TextInput& self, ui::Window&, ui::Context<TextInput>& c) { self.select_all(c); });
    on(actions::Copy{}, [](TextInput& self, ui::Window&, ui::Context<TextInput>& c) { self.copy(c, false); });
    on(actions::Cut{}, [](TextInput& self, ui::Window&, ui::Context<TextInput>& c) { self.copy(c, true); });
    on(actions::Paste{}, [](TextInput& self, ui::Window&, ui::Context<TextInput>& c) { self.paste(c); });
    on(actions::Undo{}, [](TextInput& self, ui::Window&, ui::Context<TextInput>& c) { self.edit(c, [](EditBuffer& b) { b.undo(); }); });
    on(actions::Redo{}, [](TextInput& self, ui::Window&, ui::Context<TextInput>& c) { self.edit(c, [](EditBuffer& b) { b.redo(); }); });
    on(actions::Enter{}, [](TextInput& self, ui::Window&, ui::Context<TextInput>& c) {
        if (self.options_.multi_line)
            self.edit(c, [](EditBuffer& b) { b.replace_selection("\n"); });
        else
            c.emit(TextInputEvent{TextInputEvent::Kind::PressEnter, false});
    });
    on(actions::SecondaryEnter{}, [](TextInput&, ui::Window&, ui::Context<TextInput>& c) {
        c.emit(TextInputEvent{TextInputEvent::Kind::PressEnter, true});
    });
    on(actions::Escape{}, [](TextInput&, ui::Window&, ui::Context<TextInput>& c) {
        c.emit(TextInputEvent{TextInputEvent::Kind::Escape});
        // Whatever holds the input (a popover, a dialog) may close too.
        c.propagate();
    });
    frame.child(InputLine(std::move(s)));
    return frame;
}

}  // namespace lorv::kit
