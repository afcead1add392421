#pragma once
// A message of the catalogue, by its stored number. Code names messages
// (msg::Name, from the msg_ids.hpp of the folder that owns them).

#include <cstdint>

namespace lorv_app::i18n {

using L10nKey = std::uint16_t;

}  // namespace lorv_app::i18n
