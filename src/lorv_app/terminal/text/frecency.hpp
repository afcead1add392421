#pragma once
// Ranking commands by frecency: recent use, frequent use, and use in the
// pane's current directory.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "lorv_app/terminal/text/history.hpp"

namespace lorv_app::terminal::text {

// One score per entry, in entry order: position (0 for the oldest, 1 for
// the newest) + 0.6 ln(uses + 1) + 1.2 when used in `dir`.
std::vector<double> frecency_scores(const History& history, std::optional<std::string_view> dir);

// Entry indices, highest score first; a tie puts the more recent first.
std::vector<std::size_t> rank_by_frecency(const History& history, std::optional<std::string_view> dir);
std::vector<std::size_t> rank_scores(const std::vector<double>& scores);

}  // namespace lorv_app::terminal::text
