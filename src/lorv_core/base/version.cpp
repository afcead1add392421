#include "lorv_core/base/version.hpp"

#ifndef LORV_VERSION
#error "LORV_VERSION is set by the build"
#endif

namespace lorv_core::base {

std::string_view version() { return LORV_VERSION; }

}  // namespace lorv_core::base
