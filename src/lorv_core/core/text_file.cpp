#include "lorv_core/core/text_file.hpp"

#include "lorv_core/core/text.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_core::core::text {

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
    std::string bytes = LORV_TRY(platform::read_file(path.c_str()));
    if (!is_valid_utf8(bytes)) return fail(ErrorKind::InvalidData, "stream did not contain valid UTF-8");
    return bytes;
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    auto r = read_utf8_file(path);
    if (!r) return std::nullopt;
    return std::move(*r);
}

}  // namespace lorv_core::core::text
