#include "lorv_core/core/text_file.hpp"

#include <fstream>
#include <sstream>

#include "lorv_core/core/text.hpp"

namespace lorv_core::core::text {

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) return std::nullopt;
    std::string bytes = std::move(buf).str();
    if (!is_valid_utf8(bytes)) return std::nullopt;
    return bytes;
}

}  // namespace lorv_core::core::text
