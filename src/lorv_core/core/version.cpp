#include "lorv_core/core/version.hpp"

#ifndef LORV_VERSION
#error "LORV_VERSION is set by the build"
#endif

namespace lorv_core::core {

std::string_view version() { return LORV_VERSION; }

}  // namespace lorv_core::core
