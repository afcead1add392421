// JSON and debug forms of the control events.

#include "lorv_core/wire/control_codec.hpp"

namespace lorv_core::wire::control {

LORV_CONTROL_VARIANT_MEMBERS(ControlEvent)

LORV_CONTROL_JSON_FORMS(ControlEvent)

std::string debug(const ControlEvent& e) { return detail::variant_debug(e); }

}  // namespace lorv_core::wire::control
