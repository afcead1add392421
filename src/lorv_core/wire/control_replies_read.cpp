// Reading a control reply from JSON: a unit of its own, since the decoder
// of all the replies' records is as large as their encoder.

#include "lorv_core/wire/control_codec.hpp"

namespace lorv_core::wire::control {

LORV_CONTROL_JSON_READ(ControlReply)

}  // namespace lorv_core::wire::control
