#pragma once
// The key context of every control of the kit that is a tab stop: Tab
// bound in it steps on to the next control.

#include <string_view>

namespace lorv::kit {

inline constexpr std::string_view kTabStopContext = "TabStop";

}  // namespace lorv::kit
