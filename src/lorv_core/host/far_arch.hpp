#pragma once
// Which of this build's servers another machine runs, from that machine's
// own `uname -sm`: each server copied to other machines is one fully static
// Linux executable of one architecture (cmake/FarServers.cmake), so only the
// kernel and the processor decide, never the machine's C library. The
// answer is the far machine's text: it is only read, never run, and what of
// it is shown is cut short.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lorv_core::host::far_arch {

// The architecture a `uname -sm` answer ("Linux aarch64", "Linux amd64")
// names when this build has a server for it: "x86_64" or "aarch64"; none
// for another kernel or processor.
std::optional<std::string> server_arch(std::string_view uname_sm);
// The answer as a text shows it: its first line, no control characters,
// cut short.
std::string shown(std::string_view uname_sm);
// The architecture this program was built for, named as server_arch names
// one.
std::string_view own_arch();
// This build's server for `arch`: lorv-server-linux-{arch} in libexec/lorv/
// beside the folder of the local server program (bin/).
std::filesystem::path far_server(std::string_view arch);

}  // namespace lorv_core::host::far_arch
