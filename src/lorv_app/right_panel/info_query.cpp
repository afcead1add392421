#include "lorv_app/right_panel/info_query.hpp"

#include "lorv_core/base/log.hpp"
#include "lorv_core/client/pane_client.hpp"

namespace lorv_app::right_panel {

namespace protocol = lorv_core::wire::protocol;
namespace log = lorv_core::base::log;
constexpr std::string_view kLog = "lorv_app::right_panel";

ProcsAnswer query_procs(const std::shared_ptr<lorv_core::host::Host>& host, std::uint64_t pane_id,
                        std::chrono::milliseconds wait) {
    ProcsAnswer out;
    if (host) {
        if (auto p = host->pane_procs(pane_id)) out.procs = *p;
        out.rtt_asked = true;
        out.rtt = host->link_rtt();
        return out;
    }
    // The client sets its reply wait on the socket, so a server that
    // accepts and then says nothing (stopped, wedged) ends the read in time.
    lorv_core::client::pane::PaneClient client(lorv_core::client::pane::PaneClient::Local{}, wait);
    auto procs = client.procs(pane_id);
    if (procs) {
        out.procs = std::move(*procs);
        return out;
    }
    log::debug(kLog, "info tab: process query for pane {}: {}", pane_id, procs.error().to_string());
    out.procs = protocol::PaneProcs{{}, {}, protocol::PortProbe::unavailable(procs.error().message()), std::nullopt};
    return out;
}

}  // namespace lorv_app::right_panel
