#pragma once
// The window's title bar for windows that draw their own title area: 40 px
// high in the title-bar colours, holding the caller's children. Pressing it
// and moving hands the move to the window manager; a double click is the
// desktop's title-bar double-click action.

#include "lorv_kit/component.hpp"

#include <vector>

namespace lorv::kit {

inline constexpr float kTitleBarHeight = 40;

class TitleBar : public Component<TitleBar> {
public:
    TitleBar() = default;
    TitleBar&& child(ui::AnyElement e) {
        children_.push_back(std::move(e));
        return std::move(*this);
    }
    // Room kept at the left (for window buttons the desktop draws).
    TitleBar&& padding_left(float px) {
        padding_left_ = px;
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    std::vector<ui::AnyElement> children_;
    float padding_left_ = 12;
};

}  // namespace lorv::kit
