#pragma once
// Text inputs: one line, or several lines growing from one row up to six
// (then scrolling). The input is an entity that holds its text and
// selection and is drawn as a view:
//
//   auto input = app.new_entity<TextInput>([](auto& cx) { return TextInput(cx, TextInputOptions{...}); });
//   div().child(input)
//
// It emits `TextInputEvent`s: every change of the text, Enter (and Enter
// with the secondary modifier), Escape, gaining and losing the focus. Keys
// reach it as the kit's input actions in the "TextInput" key context;
// typed text and the input method's marked text through the window's input
// handler.

#include "lorv_kit/edit_buffer.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_text/shaped_line.hpp"

#include <memory>
#include <optional>
#include <string>

namespace lorv::kit {

struct TextInputEvent {
    enum class Kind : std::uint8_t { Change,
                                     PressEnter,
                                     Escape,
                                     Focus,
                                     Blur };
    Kind kind = Kind::Change;
    // For PressEnter: whether the secondary modifier was held.
    bool secondary = false;
};

struct TextInputOptions {
    std::string placeholder;
    ComponentSize size = ComponentSize::Medium;
    // Shown as bullets; copying and cutting are refused.
    bool masked = false;
    // Drawn without frame and background (inside a row that has its own).
    bool frameless = false;
    // Several lines, growing from `min_rows` to `max_rows`.
    bool multi_line = false;
    int min_rows = 1;
    int max_rows = 6;
};

// Where the input drew its text in the last frame (for the pointer and the
// input method).
struct TextLayout {
    struct Line {
        std::size_t start = 0;  // display byte offset of the line's first byte
        std::size_t end = 0;
        text::ShapedLinePtr shaped;
        float y = 0;  // top of the line, window coordinates
    };
    std::vector<Line> lines;
    float origin_x = 0;
    float line_height = 0;
    ui::Bounds bounds;
    // How far the text is scrolled: x for one line, y for several.
    float scroll = 0;
};

class TextInput {
public:
    TextInput(ui::Context<TextInput>& cx, TextInputOptions options = {});

    const std::string& value() const { return buffer_.text(); }
    // Replaces the text (not undoable); the caret goes to the end. Emits a
    // change when the text differs.
    void set_value(std::string text, ui::Context<TextInput>& cx);
    void set_placeholder(std::string text, ui::Context<TextInput>& cx);
    // What a screen reader calls the field (its placeholder when none).
    void set_access_name(std::string name) { access_name_ = std::move(name); }
    void set_masked(bool masked, ui::Context<TextInput>& cx);
    void select_all(ui::Context<TextInput>& cx);
    void focus(ui::Window& window) const { window.focus(focus_); }
    const ui::FocusHandle& focus_handle() const { return focus_; }
    const EditBuffer& buffer() const { return buffer_; }
    const TextInputOptions& options() const { return options_; }
    void set_disabled(bool d, ui::Context<TextInput>& cx);

    ui::AnyElement render(ui::Window& window, ui::Context<TextInput>& cx);

    // --- Used by the input's element and input-method handler -----------
    // What the input shows of its text: the text, or bullets when masked.
    std::string display_text() const;
    std::size_t to_display(std::size_t offset) const;
    std::size_t from_display(std::size_t offset) const;
    // The text offset at a window position, from the last frame's layout.
    std::size_t offset_at(ui::Point p) const;
    std::optional<ui::Bounds> caret_bounds(std::size_t offset) const;
    void edit(ui::Context<TextInput>& cx, const std::function<void(EditBuffer&)>& f);
    EditBuffer& buffer_mut() { return buffer_; }
    const std::shared_ptr<TextLayout>& layout() const { return layout_; }

private:
    void on_mouse_down(const ui::MouseDownEvent& e, ui::Window& w, ui::Context<TextInput>& cx);
    void vertical(int dir, bool extend, ui::Context<TextInput>& cx);
    void copy(ui::Context<TextInput>& cx, bool cut);
    void paste(ui::Context<TextInput>& cx);

    TextInputOptions options_;
    std::string access_name_;
    EditBuffer buffer_;
    ui::FocusHandle focus_ = ui::FocusHandle::make();
    std::shared_ptr<TextLayout> layout_ = std::make_shared<TextLayout>();
    bool dragging_ = false;
    bool disabled_ = false;
    ui::WindowId subscribed_window_ = 0;
    ui::Subscription on_focus_, on_blur_;
};

}  // namespace lorv::kit
