#include "lorv_cli/gui.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

namespace lorv_cli::gui {

namespace fs = std::filesystem;
using lorv_core::base::ErrorKind;
using lorv_core::base::fail;

namespace {

bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

std::optional<fs::path> beside_self(std::string_view name) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !self.has_parent_path()) return std::nullopt;
    fs::path candidate = self.parent_path() / name;
    if (is_regular(candidate)) return candidate;
    return std::nullopt;
}

std::optional<fs::path> on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = path;
    while (true) {
        auto colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        fs::path candidate = dir.empty() ? fs::path(name) : fs::path(dir) / name;
        if (is_regular(candidate)) return candidate;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

lorv_core::base::Result<fs::path> find_executable() {
    if (const char* app = std::getenv("LORV_APP")) {
        fs::path p(app);
        if (is_regular(p)) return p;
        return fail(ErrorKind::NotFound, "LORV_APP points to " + p.string() + ", but that file does not exist");
    }
    if (auto p = beside_self("lorv-app")) return *p;
    if (auto p = on_path("lorv-app")) return *p;
    return fail(ErrorKind::NotFound,
                "could not find lorv-app next to this CLI or on PATH — install lorv-app, or set LORV_APP");
}

}  // namespace lorv_cli::gui
