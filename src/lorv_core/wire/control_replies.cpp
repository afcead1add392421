// JSON and debug forms of the control replies.

#include "lorv_core/wire/control_codec.hpp"

namespace lorv_core::wire::control {

LORV_CONTROL_VARIANT_MEMBERS(ReplyOk)
LORV_CONTROL_VARIANT_MEMBERS(ControlReply)

LORV_CONTROL_JSON_WRITE(ControlReply)

std::string debug(const ReplyOk& r) { return detail::variant_debug(r); }

}  // namespace lorv_core::wire::control
