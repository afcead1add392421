#pragma once
// The installer's command line: its two modes, their arguments and the
// usage text that answers every malformed one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "lorv_core/base/error.hpp"

namespace lorv_updater {

inline constexpr std::string_view kUsage =
    "usage: lorv-updater verify <current-root> <archive.tar.gz> <checksums.txt> <asset-name> <stage-dir> <version> [--allow-downgrade]\n"
    "or: lorv-updater install <parent-pid> <current-root> <archive.tar.gz> <checksums.txt> <asset-name> <stage-dir> "
    "<version> <log-path> [--config-dir <dir>] [--result-file <path>]";

// What both modes check: the archive against its signed checksum list, and
// the build it unpacks to against the installed one.
struct Staged {
    // The installed build's root (the folder holding bin/ and VERSION).
    std::filesystem::path current_root;
    std::filesystem::path archive;
    std::filesystem::path checksums;
    std::string asset_name;
    std::filesystem::path stage_dir;
    std::string version;
};

struct VerifyPlan {
    Staged staged;
    // Whether a version older than the installed one may be staged.
    bool allow_downgrade = false;
};

struct InstallPlan {
    std::uint32_t parent_pid = 0;
    Staged staged;
    std::filesystem::path log_path;
    std::optional<std::filesystem::path> config_dir;
    std::optional<std::filesystem::path> result_file;
};

struct ShowVersion {};

using Plan = std::variant<VerifyPlan, InstallPlan, ShowVersion>;

// The arguments after the program's name. The error's message is what the
// program prints after "lorv-updater: ".
lorv_core::base::Result<Plan> parse_args(std::span<const std::string_view> args);

// A decimal unsigned 32-bit number: digits, an optional leading "+".
std::optional<std::uint32_t> parse_pid(std::string_view text);

}  // namespace lorv_updater
