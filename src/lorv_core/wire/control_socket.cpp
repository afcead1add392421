#include "lorv_core/wire/control_socket.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "lorv_core/config/config.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::wire::control_socket {

namespace fs = std::filesystem;
using base::ErrorKind;

namespace {

std::optional<std::string> env_nonempty(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

}  // namespace

std::string fallback_socket_name(const fs::path& config_dir) {
    // The pane socket's hashed name with "-control" before its extension.
    std::string name = transport::imp_unix::fallback_socket_name(config_dir);
    name.insert(name.size() - std::string_view(".sock").size(), "-control");
    return name;
}

base::Result<fs::path> control_socket_path() {
    if (auto explicit_path = env_nonempty("LORV_CONTROL_SOCK")) return fs::path(*explicit_path);
    auto dir = config::config_dir();
    if (!dir) return base::fail(ErrorKind::Other, "no config directory to place the control socket in");
    fs::path normal = *dir / "control.sock";
    if (normal.native().size() <= kPathLimit) return normal;
    std::string name = fallback_socket_name(*dir);
    // Only directories private to this user hold the socket.
    std::vector<fs::path> candidates;
    if (auto runtime = transport::private_runtime_dir()) candidates.push_back(*runtime);
    candidates.push_back(transport::private_temp_dir());
    for (const auto& c : candidates) {
        fs::path p = c / name;
        if (p.native().size() <= kPathLimit) return p;
    }
    return base::fail(ErrorKind::Other,
                      fmt::format("no directory short enough for a control socket ({}-byte sun_path limit); set {} "
                                  "to one that is",
                                  kPathLimit, "LORV_CONTROL_SOCK"));
}

}  // namespace lorv_core::wire::control_socket
