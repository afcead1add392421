#pragma once
// In-place handoff: the server packs its live panes into an unlinked file,
// keeps their pseudo-terminal masters and its seat open across exec, and
// becomes a new executable with the same pid, so every shell keeps running
// under it. The new image reads the file back and rebuilds the panes.

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/server/pane_session.hpp"

namespace lorv_core::server {
class Registry;
}

namespace lorv_core::server::handoff {

inline constexpr std::string_view kSpawnRefused = "the daemon is handing over to a new build; retry the spawn";

// True while a handoff is staging; spawns are refused meanwhile.
bool in_progress();
// Held by a spawn from its admission until its pane is registered, so a
// handoff waits for spawns already under way; none while a handoff stages.
std::optional<std::shared_lock<std::shared_mutex>> admit_spawn();
// Marks this process as one whose server runs beside an interface, which
// an exec would end: such a server refuses handoffs.
void set_embedded(bool embedded);

// Why `exe` may not replace this server, or nothing when it may: asked for
// its version (with a time limit), it must answer as a lorv-server that
// speaks this pane protocol and takes over running servers.
std::optional<std::string> not_a_successor(const std::string& exe);

// Packs every pane and replaces the process image; returns only the reason
// it did not happen.
std::string hand_over(server::Registry& registry, const std::string& exe);
std::string take_over(const std::string& exe, const std::vector<pane::Carried>& panes, std::uint64_t next_pane_id,
                      std::optional<int> seat);
base::Result<void> set_cloexec(int fd, bool on);
std::optional<std::int32_t> fd_arg(const std::vector<std::string>& args, std::string_view name);

struct Adopted {
    std::uint64_t next_pane_id = 0;
    std::vector<pane::Carried> panes;
};
// Reads (and closes) the handoff file.
std::optional<Adopted> read_file(int fd);
// Reads the handoff file and registers the rebuilt panes.
void adopt(server::Registry& registry, int fd);

// The file's bytes: u32 manifest length, the manifest, the replay blobs.
base::Result<std::string> encode(const std::vector<pane::Carried>& panes, std::uint64_t next_pane_id);
std::optional<Adopted> decode(std::string_view blob);

}  // namespace lorv_core::server::handoff
