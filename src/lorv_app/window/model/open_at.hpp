#pragma once
// Whether a window opening at a workspace starts fresh, with a first
// terminal, or waits for the workspace's tabs from its machine's tree.

#include <cstddef>
#include <optional>

namespace lorv_app::window::model {

// `requested`: a workspace was asked for; `known`: its view was already
// stored; `elsewhere`: it lives on another machine; `tree_mirrored`: this
// computer's tree has been mirrored; `mirrored_tabs`: that tree's tab count
// for the workspace (none when it does not hold it). A known workspace
// elsewhere, or one whose mirrored tabs exist, waits for them; so does a
// known one of this computer while nothing tells whether its machine holds
// tabs for it (at launch, before the control link is up), so that they are
// shown rather than replaced by a fresh one.
bool starts_hydrated(bool requested, bool known, bool elsewhere, bool tree_mirrored,
                     std::optional<std::size_t> mirrored_tabs);

}  // namespace lorv_app::window::model
