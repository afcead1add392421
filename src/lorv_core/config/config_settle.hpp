#pragma once
// Loading config.json while something may be writing it in place: an editor
// that truncates and rewrites the file can be read half way, and such a
// read must neither be taken for the user's broken file nor kept aside.

#include <chrono>
#include <functional>
#include <utility>

#include "lorv_core/config/config.hpp"

namespace lorv_core::config {

// How long a config.json that does not parse is left before it is read
// again, and how many reads it gets to hold still.
inline constexpr std::chrono::milliseconds kConfigSettle{100};
inline constexpr int kConfigSettleRounds = 5;

// Config::load_with_outcome, `settle` being the pause (kConfigSettle there;
// tests change the file in it). A file that does not parse counts as broken
// once its identity, size, time stamp and bytes stay the same across the
// pause; one still changing after kConfigSettleRounds reads is not kept
// aside (the outcome is still ParseFailed).
std::pair<Config, LoadOutcome> load_settled(const std::function<void()>& settle);

}  // namespace lorv_core::config
