#pragma once
// The element inside a text input that lays out, scrolls and paints its
// text: selection, text or placeholder, the input method's marked text
// underlined, and the caret; it registers the input-method handler of the
// focused input.

#include "lorv_kit/text_input.hpp"

namespace lorv::kit {

struct InputLineState {
    std::string display;
    TextRange selection;              // display offsets
    std::optional<TextRange> marked;  // display offsets
    std::size_t head = 0;             // display offset of the caret
    bool focused = false;
    bool multi_line = false;
    int min_rows = 1, max_rows = 1;
    std::string placeholder;
    ui::Hsla text, muted, selection_color, caret;
    std::shared_ptr<TextLayout> layout;
    ui::FocusHandle focus;
    ui::WeakEntity<TextInput> input;
};

class InputLine : public ui::Element {
public:
    explicit InputLine(InputLineState s) : s_(std::move(s)) {}
    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override;
    void prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;
    void paint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;

private:
    InputLineState s_;
    ui::TextStyle style_;
};

}  // namespace lorv::kit
