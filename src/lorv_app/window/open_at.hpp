#pragma once
// Whether a window opening at a workspace starts fresh, with a first
// terminal, or waits for the workspace's tabs from its machine's tree.

#include <cstddef>
#include <optional>

namespace lorv_app::window {

// `requested`: a workspace was asked for; `known_elsewhere`: its view was
// already stored and lives on another machine; `mirrored_tabs`: the tab
// count of this computer's mirrored tree for it (none when not mirrored).
// A workspace elsewhere, or one whose mirrored tabs exist, waits for them.
bool starts_hydrated(bool requested, bool known_elsewhere, std::optional<std::size_t> mirrored_tabs);

}  // namespace lorv_app::window
