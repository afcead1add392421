#pragma once
// "daemon.pid": the serving process's pid, written once its pane socket is
// bound.

#include <cstdint>
#include <optional>
#include <string_view>

namespace lorv_core::server::pidfile {

void write_current();
std::optional<std::uint32_t> read();
void remove();
// A decimal pid with surrounding white space and an optional "+".
std::optional<std::uint32_t> parse(std::string_view text);

}  // namespace lorv_core::server::pidfile
