#pragma once

#include <string_view>

namespace lorv_core::core {

// The build's version text ("0.1.0"), shared by every executable.
std::string_view version();

}  // namespace lorv_core::core
