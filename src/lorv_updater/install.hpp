#pragma once
// Install mode: wait for the interface to quit, check the staged build once
// more, exchange it with the installed one in a single rename, start it, and
// put the previous build back when it does not stay up. Every attempt leaves
// lines in the update log and, when asked, an outcome record.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lorv_core/base/error.hpp"
#include "lorv_updater/args.hpp"

namespace lorv_updater {

// How long the interface gets to quit.
inline constexpr std::chrono::seconds kParentWait{60};
// The log is set aside as "{log}.1" once it reaches this size.
inline constexpr std::uintmax_t kLogRotateBytes = 1u << 20;

// Waits until the process ends, at most `limit`; true when it has ended (or
// never existed).
bool wait_for_exit(std::uint32_t pid, std::chrono::milliseconds limit);

// Starts bin/lorv-app of `root` on its own; fails when it cannot be started
// or ends within `grace` with anything but exit status 0 (an interface that
// handed its open request to a running one exits 0 at once).
lorv_core::base::Result<void> launch_app(const std::filesystem::path& root,
                                         std::chrono::milliseconds grace = std::chrono::seconds(1));

// Removes a file or a folder tree if anything is there.
lorv_core::base::Result<void> remove_path(const std::filesystem::path& path);

// Appends one line; failures are ignored. Creates the folder and rotates.
void log_line(const std::filesystem::path& log_path, std::string_view message);

// Writes the outcome record when a result file was given.
void report_outcome(const std::optional<std::filesystem::path>& result_file, const std::filesystem::path& log_path,
                    std::string_view version, const lorv_core::base::Result<void>& result);

// The whole install mode.
lorv_core::base::Result<void> install(const InstallPlan& plan);

}  // namespace lorv_updater
