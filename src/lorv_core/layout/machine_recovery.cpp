/*
 * Keeps one JSON note per tree file, written after a recovery and read back later; both sides find
 * it through the same path function, so they share no state.
 */
#include "lorv_core/layout/machine_recovery.hpp"

#include <sys/stat.h>

#include "lorv_core/base/json.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_core::layout::machine {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kRecoveryLog = "lorv_core::layout";
}

// Appends to the whole name instead of replacing the extension: machine.json gives
// machine.json.recovered.
fs::path recovery_note_path(const fs::path& tree_file) {
    return fs::path(tree_file.native() + ".recovered");
}

void note_recovery(const fs::path& tree_file, const Recovery& recovery) {
    fs::path note = recovery_note_path(tree_file);
    if (auto wrote = config::write_atomic_mode(note, base::json::to_string(recovery), true); !wrote)
        base::log::warn(kRecoveryLog, "could not note the recovery in {}: {}", note.string(), wrote.error().to_string());
}

std::optional<Recovery> last_recovery(const fs::path& tree_file) {
    auto text = platform::read_file(recovery_note_path(tree_file).c_str(), 64 * 1024);
    if (!text) return std::nullopt;
    auto recovery = base::json::from_str<Recovery>(*text);
    if (!recovery) return std::nullopt;
    struct stat st {};
    // Deleting the set-aside file retires the note. lstat does not follow links, so a dangling
    // symlink still counts as present.
    if (::lstat(recovery->set_aside.c_str(), &st) != 0) return std::nullopt;
    return std::move(*recovery);
}

}  // namespace lorv_core::layout::machine
