#pragma once
// The configuration directory and the files in it: where it is, how every
// persisted file is written atomically, and how a file that cannot be read
// back is set aside.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "lorv_core/core/error.hpp"

namespace lorv_core::core::config {

// Resolved afresh on every call: the override set at start, else
// LORV_CONFIG_DIR (when not empty), else default_config_dir().
std::optional<std::filesystem::path> config_dir();
// $HOME/.config/lorv, ignoring the override and LORV_CONFIG_DIR.
std::optional<std::filesystem::path> default_config_dir();
std::optional<std::filesystem::path> config_path(std::string_view file_name);

// Sets the process-wide directory override once; later calls are ignored.
void set_config_dir_override(std::filesystem::path dir);
// The override as given on a command line: the first "--config-dir=VALUE"
// or "--config-dir VALUE"; nothing when it is the last argument.
std::optional<std::filesystem::path> config_dir_from_args(int argc, const char* const* argv);

// Replaces `path` with exactly `bytes`: written to ".{name}.tmp.{pid}"
// beside it (0600 when private, else 0666, less the umask), synced, renamed
// over the target. Writers of one path within this process take turns. The
// parent directory is never created.
Result<void> write_atomic_mode(const std::filesystem::path& path, std::string_view bytes, bool private_file);

// The name to set a bad copy of `path` aside under now: "{stem}.json.corrupt",
// else the first free of ".1" to ".7", else the base name again.
std::filesystem::path quarantine_path(const std::filesystem::path& path);
// Whether one of the eight aside names already holds exactly `bytes`.
bool already_kept(const std::filesystem::path& path, std::string_view bytes);
// Copies a file that failed to load aside (unless an identical copy is kept);
// reports the outcome in the log only.
void quarantine(const std::filesystem::path& path);

// `bytes` without a leading UTF-8 byte order mark.
std::string_view strip_bom(std::string_view bytes);
// Seconds since 1970-01-01 UTC; 0 before that.
std::uint64_t unix_now();

}  // namespace lorv_core::core::config
