#pragma once
// Whether this computer's server can write its layout tree. The server
// writes layout edits behind them, so an edit answers before its write and a
// write that fails reaches no edit: a moment after layout work the windows
// ask the server, and say so while the tree lives in its memory only.

#include "lorv_ui/app.hpp"

namespace lorv_app::servers {

// One look a moment from now; calls meanwhile fold into it.
void check_layout_saving_soon(lorv::ui::App& app);

}  // namespace lorv_app::servers
