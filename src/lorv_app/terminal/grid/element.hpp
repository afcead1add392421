#pragma once
// The framework element that shows one pane's terminal. Its layout fits a
// whole number of cells into its box and resizes the pane's session to
// match; its paint snapshots the grid and paints, in this order, cell
// backgrounds, selection and search tints, glyphs, the underline kinds
// drawn without the font, inline images, the row above a fractional
// scroll, the cursor, text being composed and the visual bell.

#include <optional>

#include "lorv_app/terminal/grid/render_cell.hpp"
#include "lorv_ui/element.hpp"
#include "lorv_ui/entity.hpp"

namespace lorv_app::terminal::view {
class TerminalView;
}

namespace lorv_app::terminal::grid {

class TerminalElement final : public lorv::ui::Element {
public:
    explicit TerminalElement(lorv::ui::Entity<view::TerminalView> view) : view_(std::move(view)) {}

    lorv::ui::LayoutId request_layout(lorv::ui::Window& window, lorv::ui::App& app) override;
    void prepaint(lorv::ui::Bounds bounds, lorv::ui::Window& window, lorv::ui::App& app) override;
    void paint(lorv::ui::Bounds bounds, lorv::ui::Window& window, lorv::ui::App& app) override;

    // The layout of the last prepaint.
    const TermLayout& layout() const { return layout_; }

private:
    lorv::ui::Entity<view::TerminalView> view_;
    TermLayout layout_;
};

}  // namespace lorv_app::terminal::grid
