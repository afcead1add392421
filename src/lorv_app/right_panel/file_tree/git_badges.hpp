#pragma once
// The git status of a tree row: from the status indexes of the tab's
// repositories, the innermost repository holding the row answering. A file
// gets its status letter; a folder only the colour of what it holds
// (conflicts before other changes).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lorv_app/right_panel/file_tree/tree_state.hpp"
#include "lorv_core/git/status.hpp"

namespace lorv_app::right_panel::file_tree {

struct RowGitStatus {
    std::string letter;       // empty: no badge
    std::uint8_t code = 255;  // 0 ignored .. 6 conflicted; 255 none
    bool operator==(const RowGitStatus&) const = default;
};

using RootIndexes = std::vector<std::pair<std::string, std::shared_ptr<const lorv_core::git::status::StatusIndex>>>;

// Innermost first: more path components before fewer.
void order_innermost_first(RootIndexes& indexes);

RowGitStatus row_status(const TreeRow& row, const RootIndexes& indexes);

}  // namespace lorv_app::right_panel::file_tree
