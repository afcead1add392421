#pragma once
// The update steps of the interface's start, before any window: a staged
// update that should be installed at launch is handed to the installer (and
// this process ends), one that no longer applies is discarded, and the
// installer's outcome record from the last update is read and deleted.

namespace lorv_app::launch {

// True when the installer was started and this process must end.
bool apply_staged_update();

void read_update_outcome();

}  // namespace lorv_app::launch
