#pragma once
// The texts of a commit's detail: the author line with the age, the body
// folded after four lines, and the lines added and deleted in all.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_core/git/commit_log.hpp"

namespace lorv_app::scm::tab {

std::int64_t unix_seconds();
// "name · age"; the age alone without a name, the name alone without a time.
std::string meta_line(std::string_view author, std::int64_t time, std::int64_t now);

struct FoldedBody {
    std::string text;       // empty: no body to show
    bool folded = false;    // the first four lines only
    bool foldable = false;  // five lines or more: the toggle shows
};
FoldedBody fold_body(std::string_view body, bool expanded);

// Added and deleted lines of all files, saturating; binary files add nothing.
std::pair<std::uint32_t, std::uint32_t> line_totals(const std::vector<lorv_core::git::log::CommitFile>& files);

}  // namespace lorv_app::scm::tab
