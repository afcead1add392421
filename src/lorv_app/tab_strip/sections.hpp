#pragma once
// The sidebar's sections: one per repository, folder or custom group in
// order of first appearance, named so that equal folder names get enough
// leading components to tell them apart, and "Scratch" last for tabs
// without a group. Also the orders derived from them.

#include <optional>
#include <string>
#include <vector>

#include "lorv_app/tab_strip/reorder.hpp"

namespace lorv_app::tab_strip {

struct Section {
    std::optional<GroupKey> key;
    std::vector<std::size_t> tabs;  // window tab indices, ascending
    std::optional<std::string> name;
};

std::vector<Section> sidebar_sections(const std::vector<std::optional<GroupKey>>& keys);
// Each custom group name once, in order of its first tab.
std::vector<std::string> custom_group_names(const std::vector<std::optional<GroupKey>>& keys);
// The sections' tab lists concatenated in section order.
std::vector<std::size_t> concatenated(const std::vector<Section>& sections);
// The tab order after the keyed sections are put in `group_order` (indices
// into the keyed sections); sections without a key keep their place.
std::vector<std::size_t> tabs_in_group_order(const std::vector<Section>& sections,
                                             const std::vector<std::size_t>& group_order);
// The tab order after `dragged` moved to position `to` among its own
// section's tabs: the keys reordered, sections rebuilt, concatenated.
std::vector<std::size_t> tabs_after_row_move(const std::vector<std::optional<GroupKey>>& keys, std::size_t dragged,
                                             const std::vector<std::size_t>& section_order_of_rows);
// "New Group", "New Group 2", … the first not among `names`.
std::string next_group_name(std::string_view base, const std::vector<std::string>& names);

}  // namespace lorv_app::tab_strip
