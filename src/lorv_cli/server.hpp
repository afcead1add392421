#pragma once
// The server of this computer: finding its executable, telling whether it
// runs, starting it detached, stopping, restarting and its log.

#include <filesystem>
#include <optional>
#include <string>

#include "lorv_cli/report.hpp"

namespace lorv_cli::server {

using commands::Outcome;
using lorv_core::base::Result;

Result<std::filesystem::path> server_exe();
bool running();
Outcome start();
Outcome stop();
Outcome logs();
Outcome restart(bool hard);
// Runs in the child between fork and exec: a session of its own, so the
// server outlives the client and its terminal.
int detach();

}  // namespace lorv_cli::server
