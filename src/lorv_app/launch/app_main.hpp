#pragma once
// The entry of lorv-app: picks the role from the command line (hook
// command, headless server, stop, explorer-menu options, interface) and
// prepares the interface before handing over to the event loop. Every
// orderly end gives exit status 0; failures go to the log.

#include <functional>

#include "lorv_app/launch/startup.hpp"

namespace lorv_app::launch {

// Runs the interface's event loop with what start-up needs; returns when
// the application ends.
using RunInterface = std::function<void(lorv_app::launch::HandOver)>;

int app_main(int argc, char** argv, const RunInterface& run_interface);

}  // namespace lorv_app::launch
