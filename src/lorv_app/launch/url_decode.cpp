/*
 * The UTF-8 check runs on the decoded bytes, because a plain ASCII component such as "%FF" can
 * still decode to an invalid sequence.
 */
#include "lorv_app/launch/url_decode.hpp"

#include <fmt/format.h>

#include "lorv_core/base/text.hpp"

namespace lorv_app::launch {

std::expected<std::string, std::string> decode(std::string_view component, std::string_view what) {
    std::string bytes = lorv_core::base::text::percent_decode(component);
    if (!lorv_core::base::text::is_valid_utf8(bytes))
        return std::unexpected(fmt::format("the URL has a {} that is not UTF-8", what));
    return bytes;
}

}  // namespace lorv_app::launch
