// The control requests' special members, their JSON writing and their
// debug form (their reading: control_requests_read.cpp).

#include "lorv_core/wire/control_codec.hpp"

namespace lorv_core::wire::control {

LORV_CONTROL_VARIANT_MEMBERS(ControlRequest)

LORV_CONTROL_JSON_WRITE(ControlRequest)

std::string debug(const ControlRequest& r) { return detail::variant_debug(r); }

}  // namespace lorv_core::wire::control
