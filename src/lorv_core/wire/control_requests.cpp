// JSON and debug forms of the control requests.

#include "lorv_core/wire/control_codec.hpp"

namespace lorv_core::wire::control {

LORV_CONTROL_JSON_FORMS(ControlRequest)

std::string debug(const ControlRequest& r) { return detail::variant_debug(r); }

}  // namespace lorv_core::wire::control
