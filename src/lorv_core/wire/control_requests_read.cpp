// Reading a control request from JSON: a unit of its own, since the
// decoder of all the requests' records is as large as their encoder.

#include "lorv_core/wire/control_codec.hpp"

namespace lorv_core::wire::control {

LORV_CONTROL_JSON_READ(ControlRequest)

}  // namespace lorv_core::wire::control
