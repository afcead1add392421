#pragma once
// TABs in text that is drawn rather than run in a terminal: commit
// messages, diff lines and their hunk headers.

#include <cstddef>
#include <string>
#include <string_view>

namespace lorv_core::base::text {

// Each TAB replaced by the spaces up to the next multiple of `width`
// columns, counted in characters from its line's start (git's own way with
// commit messages and diff lines).
std::string expand_tabs(std::string_view s, std::size_t width = 4);

// The width git's own texts are laid out for (commit and merge messages,
// its refusals), as a terminal would show them.
inline constexpr std::size_t kGitTabWidth = 8;

}  // namespace lorv_core::base::text
