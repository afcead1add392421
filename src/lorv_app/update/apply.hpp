#pragma once
// Installing the staged update from the running interface: the staged
// installer starts and the interface quits; the shells, in the server's own
// process, run on.

#include "lorv_app/update/status.hpp"

namespace lorv_app::update {

// The installer to run for a plan: bin/lorv-updater of the one build
// unpacked in its stage, which must be a ".lorv-update-XXXXXX" folder beside
// the installed root the plan names; none when the plan does not hold.
std::optional<std::filesystem::path> staged_updater(const PendingUpdate& pending);

void launch_pending(lorv::ui::App& app, const PendingUpdate& pending);

}  // namespace lorv_app::update
