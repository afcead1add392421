#include "lorv_core/platform/text_file.hpp"

#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_core::platform {

base::Result<std::string> read_utf8_file(const std::filesystem::path& path) {
    std::string bytes = LORV_TRY(platform::read_regular_file(path.c_str()));
    if (!base::text::is_valid_utf8(bytes)) return base::fail(base::ErrorKind::InvalidData, "stream did not contain valid UTF-8");
    return bytes;
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    auto r = read_utf8_file(path);
    if (!r) return std::nullopt;
    return std::move(*r);
}

}  // namespace lorv_core::platform
