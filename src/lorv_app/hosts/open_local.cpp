#include "lorv_app/hosts/open_local.hpp"

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/launchable.hpp"

namespace lorv_app::hosts {

namespace {

constexpr std::string_view kOpenLocalLog = "lorv_app::hosts";

}  // namespace

bool open_or_reveal(lorv::ui::App& app, const std::filesystem::path& path) {
    if (lorv_core::platform::runs_when_opened(path)) {
        lorv_core::base::log::info(kOpenLocalLog, "not opening {}: it could run as a program; showing it in the file manager",
                                   lorv_core::base::text::lossy(path.string()));
        app.reveal_path(path);
        return false;
    }
    app.platform().open_path(path);
    return true;
}

}  // namespace lorv_app::hosts
