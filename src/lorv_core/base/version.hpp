#pragma once

#include <string_view>

namespace lorv_core::base {

// The build's version text, from the project version in CMakeLists.txt:
// the one version every executable, record and answer gives.
std::string_view version();

}  // namespace lorv_core::base
