#pragma once
// The pieces of the tab sidebar: its per-frame plan (sections, visible
// rows, the orders a drag previews) and the items of its list (a section's
// group header, one of its rows), each carrying what its section shows
// during a drag.

#include <memory>

#include "lorv_app/tab_strip/area_model.hpp"
#include "lorv_app/tab_strip/look.hpp"
#include "lorv_app/tab_strip/sections.hpp"

namespace lorv_app::tab_strip {

struct SidebarFrame {
    std::shared_ptr<const AreaModel> model;
    AreaOps ops;
    lorv::ui::Entity<AreaState> state;
    AreaLook look;
    float rem = 16;
    float width = 220;
    std::vector<Section> sections{};
    std::vector<std::vector<std::size_t>> rows{};        // per section: the visible tabs, in display order
    std::vector<std::size_t> visual{};                   // tab indices in the order the user sees them
    std::vector<std::size_t> section_order{};            // sections in display order
    std::vector<std::optional<std::size_t>> drag_pos{};  // per section: place among the draggable headers
    // A group drag.
    std::optional<std::size_t> dragged_section{};
    std::vector<float> section_slide{};  // per section
    float group_offset = 0;
    // A row drag.
    std::optional<std::size_t> row_section{};
    std::optional<std::size_t> dragged_tab{};
    std::vector<float> row_slide{};  // per tab index
    float row_offset = 0;
    std::uint64_t generation = 0;
    bool row_drag = false;
    // A query is typed: folded groups show the matches they hold, and the
    // picked match (Enter opens it) is outlined.
    bool searching = false;
    std::optional<std::size_t> picked_tab{};
    std::optional<GroupKey> drop_key{};
    std::size_t next_slot = 0;
    // Per section: folded, and the branch and counts all its rows share.
    std::vector<bool> collapsed{};
    std::vector<std::optional<GitStatus>> shared_git{};
    // Per section, while a screen reader listens: the branch its rows hang
    // under, made once a frame.
    std::vector<std::shared_ptr<const lorv::ui::AccessBranch>> access_branches{};
};

// One item of the sidebar's list: a section's header (no `pos`) or the row
// at `pos` of its visible rows, with the space around it.
struct SidebarItem {
    std::size_t section = 0;
    std::optional<std::size_t> pos{};
    float top_pad = 0;
    float bottom_pad = 0;
};

// The items the frame shows, in display order; headers of unnamed sections
// are left out, and so are the rows of folded ones.
std::vector<SidebarItem> sidebar_items(SidebarFrame& f);

// Orders and slides of a drag under way; records the tab permutation a
// drop applies.
void plan_drags(SidebarFrame& f, const std::vector<std::optional<GroupKey>>& keys, lorv::ui::Window& window,
                lorv::ui::App& app);

lorv::ui::AnyElement sidebar_item(SidebarFrame& f, const SidebarItem& item, lorv::ui::Window& window, lorv::ui::App& app);

}  // namespace lorv_app::tab_strip
