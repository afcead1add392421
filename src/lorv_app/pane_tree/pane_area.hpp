#pragma once
// A tab's pane area as a window places it: the split tree, the landing
// preview while a pane is dragged over it, and the docked document column
// with its resize handle beside the panes.

#include <functional>
#include <memory>
#include <optional>

#include "lorv_app/pane_tree/document_column.hpp"
#include "lorv_app/pane_tree/pane_render.hpp"
#include "lorv_app/pane_tree/tree.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::pane_tree {

// The window's state of the docked column.
struct DocumentDock {
    // The ratio in use: the configuration's at start, written live while
    // the handle is dragged.
    std::shared_ptr<float> ratio = std::make_shared<float>(0.5f);
    std::shared_ptr<bool> resizing = std::make_shared<bool>(false);
    // The room panes and column had when the handle was last drawn.
    std::shared_ptr<float> available = std::make_shared<float>(0.f);
    // The area holding panes and column, measured each frame.
    std::shared_ptr<std::optional<lorv::ui::Bounds>> bounds = std::make_shared<std::optional<lorv::ui::Bounds>>();
    bool fill = false;
    // What the window keeps beside the panes and the column: the tab
    // sidebar and the right panel, while they show.
    float sidebar_width = 0;
    float right_panel_width = 0;
    // The document's own content in a column `width` wide; none when the
    // tab shows no document.
    std::function<lorv::ui::AnyElement(lorv::ui::Window&, lorv::ui::App&, float width)> content;
    // The handle was released (`preset` false) or double-clicked onto the
    // next preset: the ratio is to be kept.
    std::function<void(float ratio, bool preset, lorv::ui::App&)> on_ratio_committed;

    // What the column's width depends on in a window `window_width` wide.
    DockInputs inputs(float window_width) const;
};

class PaneArea {
public:
    explicit PaneArea(Pane t) : tree(std::move(t)) {}

    lorv::ui::AnyElement render(lorv::ui::Window& window, lorv::ui::Context<PaneArea>& cx);

    // Drops the dragged pane in the zone last found; true when the tree
    // changed.
    bool drop(lorv::ui::Window& window, lorv::ui::App& app);

    Pane tree;
    PaneChrome chrome;
    DocumentDock dock;
    // The measured bounds of the panes' own area (without the column).
    std::shared_ptr<std::optional<lorv::ui::Bounds>> pane_bounds = std::make_shared<std::optional<lorv::ui::Bounds>>();
    // When set, a pane dropped on the area is left to its owner: the drag
    // state keeps the pane and the zone, and this is called instead of
    // `drop` (a window applies drops at its next frame).
    std::function<void(lorv::ui::Window&, lorv::ui::App&)> on_drop_requested;
    // The landing rectangle the preview shows, in window pixels.
    std::optional<Quad> landing;
    // A landing the owner found for something else dragged over the area
    // (a whole tab); drawn like a pane's when no pane is dragged.
    std::optional<Quad> outside_landing;
};

// The zone and landing for a pointer over the area while `dragged` is
// being dragged.
std::optional<std::pair<IndexZone, Quad>> preview_drop(const Pane& tree, EntityId dragged, const Quad& area,
                                                       lorv::ui::Point pointer);

}  // namespace lorv_app::pane_tree
