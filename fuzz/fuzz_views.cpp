// views.json, which window shows which workspace, as another build or a
// hand edit may leave it: reading never crashes, the record writes back to
// text that reads as the same record, and choosing what to restore works
// on anything read.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lorv_core/base/json.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/config/views.hpp"

namespace json = lorv_core::base::json;
namespace session = lorv_core::config::session;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto views = json::from_str<session::WindowViews>(lorv_core::config::strip_bom(text));
    if (!views) return 0;
    auto again = json::from_str<session::WindowViews>(json::to_string(*views, true));
    if (!again || *again != *views) std::abort();
    (void)views->workspace_to_restore();
    for (const auto& v : views->views) {
        if (!v.host) continue;
        (void)v.host->route_label("fallback");
        (void)v.host->target.connection_key();
        (void)v.host->target.display();
        if (auto* p = std::get_if<session::RemoteTarget::Profile>(&v.host->target.kind))
            (void)views->workspaces_via_profile(p->id);
    }
    return 0;
}
