#pragma once
// Percent-decoding one part of a URL the desktop handed over, with a
// readable error when the bytes are not UTF-8.

#include <expected>
#include <string>
#include <string_view>

namespace lorv_app::launch {

// `what` names the part in the error ("user name", "page name"):
// "the URL has a {what} that is not UTF-8".
std::expected<std::string, std::string> decode(std::string_view component, std::string_view what);

}  // namespace lorv_app::launch
