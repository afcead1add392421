#pragma once
// In-place handoff: the server packs its live panes into an unlinked file,
// keeps their pseudo-terminal masters and its seat open across exec, and
// becomes a new executable with the same pid, so every shell keeps running
// under it. The new image reads the file back and rebuilds the panes.

#include <cstdint>
#include <expected>
#include <memory>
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
using PanePtr = std::shared_ptr<pane::DaemonPane>;
}  // namespace lorv_core::server

namespace lorv_core::server::handoff {

// What a server of an earlier build answered a spawn while it handed over;
// its clients still take it as a cue to spawn again.
inline constexpr std::string_view kSpawnRefused = "the daemon is handing over to a new build; retry the spawn";

// True while a handoff is staging; no request is read meanwhile.
bool in_progress();
// Held by a pane connection from before it reads its opening request until
// that is answered (or has become a stream), so a handoff waits for the
// requests already read (for a while: input to a program that reads none
// may never be written). While a handoff stages it waits instead, leaving
// its request unread: the image that goes closes it with the request in
// it, which its client sees as a reset and sends again to the next image,
// and a handoff that fails lets it go on.
using Admission = std::shared_lock<std::shared_timed_mutex>;
Admission admit_request();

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
// Holds new requests back and waits for those under way, until dropped.
using SpawnsHeld = std::shared_ptr<void>;
SpawnsHeld hold_spawns();
// Stops every pane's reader and packs it; panes that cannot cross are
// closed. The stopped panes read on only when resumed. The layout tree is
// written, and layout edits write at once from then on.
std::pair<std::vector<pane::Carried>, std::vector<server::PanePtr>> carry_all(server::Registry& registry);
// Why the layout tree is not all in machine.json after `carry_all`'s
// flush, when it is not.
std::optional<std::string> unsaved_layout();
// After a hand-off that did not happen: layout edits write behind again.
void resume_writing_behind();
// Writes the handoff file into an unlinked private file; its descriptor
// (close-on-exec) or why it could not.
std::expected<int, std::string> stage(const std::vector<pane::Carried>& panes, std::uint64_t next_pane_id);
// The command line of the server that takes the file over.
std::vector<std::string> successor_args(const std::string& exe, int file_fd, std::optional<int> seat);

// Reads (and closes) the handoff file.
std::optional<Adopted> read_file(int fd);
// Reads the handoff file and registers the rebuilt panes.
void adopt(server::Registry& registry, int fd);

// The file's bytes: u32 manifest length, the manifest, the replay blobs.
base::Result<std::string> encode(const std::vector<pane::Carried>& panes, std::uint64_t next_pane_id);
std::optional<Adopted> decode(std::string_view blob);

}  // namespace lorv_core::server::handoff
