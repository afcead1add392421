#pragma once
// Reading a small persisted file as UTF-8 text.

#include <filesystem>
#include <optional>
#include <string>

#include "lorv_core/base/error.hpp"

namespace lorv_core::platform {

// The whole file as UTF-8 text, read as `read_regular_file` reads (only a
// regular file of a sane size, never blocking); InvalidData ("stream did not contain valid
// UTF-8") when it is not.
base::Result<std::string> read_utf8_file(const std::filesystem::path& path);
// The whole file, or nothing when it cannot be read or is not valid UTF-8.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace lorv_core::platform
