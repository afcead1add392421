#pragma once
// Reading a theme file's bytes: only a regular file of bounded size is
// read, so a FIFO or a device named like a theme cannot stall the
// interface thread or fill memory.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace lorv_app::theme {

inline constexpr std::size_t kMaxThemeFileBytes = 16u << 20;

std::expected<std::string, std::string> read_theme_bytes(const std::filesystem::path& path);
bool is_utf8(std::string_view text);

}  // namespace lorv_app::theme
