#pragma once
// A run of diff lines chosen in the overlay: where the press and the drag
// were (hunk, row of the hunk), in which view and on which side, and the
// raw text of those lines as the clipboard gets it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "lorv_app/diff/rows.hpp"

namespace lorv_app::diff {

// (hunk, row index in the hunk), ordered hunk first.
using LinePos = std::pair<std::size_t, std::size_t>;

inline constexpr std::uint8_t kSideLeft = 0, kSideRight = 1, kSideNone = 2;

struct DiffSelection {
    std::string path;
    LinePos anchor, head;
    bool unified = false;
    std::uint8_t side = kSideNone;

    LinePos start() const { return std::min(anchor, head); }
    LinePos end() const { return std::max(anchor, head); }
    // The line of `file` at `pos` lies in the range (the side is not looked at).
    bool covers(const std::string& file, LinePos pos) const {
        return file == path && pos >= start() && pos <= end();
    }
    bool covers_side(const std::string& file, LinePos pos, std::uint8_t on_side) const {
        return on_side == side && covers(file, pos);
    }
    bool operator==(const DiffSelection&) const = default;
};

// The selected lines of `file` as git holds them (no marks, tabs kept),
// joined with "\n"; the rows of each hunk rebuilt in the selection's view.
std::string selected_text(const FileDiff& file, const DiffSelection& selection);

}  // namespace lorv_app::diff
