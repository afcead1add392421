#pragma once
// Text: a string drawn in the inherited text style. It wraps at word
// boundaries to its width, or stays on one line (`whitespace_nowrap`),
// cut with an ellipsis when the style asks for it (`truncate`).

#include "lorv_ui/element.hpp"
#include "lorv_ui/style.hpp"

#include <memory>
#include <string>

namespace lorv::ui {

class TextElement : public Element {
public:
    explicit TextElement(std::string text) : text_(std::move(text)) {}

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    std::string text_;
    TextStyle style_;
};

inline TextElement text(std::string s) { return TextElement(std::move(s)); }

}  // namespace lorv::ui
