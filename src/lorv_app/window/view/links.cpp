/*
 * Maps each `BuildLink` to an address fixed at compile time. `open_build_link` is the one place
 * that acts on a missing address, so callers need not test for it.
 */
#include "lorv_app/window/view/links.hpp"

#include "lorv_core/base/log.hpp"

#ifndef LORV_DOCUMENTATION_URL
#define LORV_DOCUMENTATION_URL ""
#endif
#ifndef LORV_COMMUNITY_CHAT_URL
#define LORV_COMMUNITY_CHAT_URL ""
#endif
#ifndef LORV_REPORT_ISSUE_URL
#define LORV_REPORT_ISSUE_URL ""
#endif
#ifndef LORV_HOME_PAGE_URL
#define LORV_HOME_PAGE_URL ""
#endif

namespace lorv_app::window::view {

namespace {
namespace log = lorv_core::base::log;
constexpr std::string_view kLinksLog = "lorv_app::window::view";
}  // namespace

// The views refer to string literals and stay valid for the whole run.
std::string_view build_link(BuildLink which) {
    switch (which) {
        case BuildLink::Documentation: return LORV_DOCUMENTATION_URL;
        case BuildLink::CommunityChat: return LORV_COMMUNITY_CHAT_URL;
        case BuildLink::ReportIssue: return LORV_REPORT_ISSUE_URL;
        case BuildLink::HomePage: return LORV_HOME_PAGE_URL;
    }
    // Reached only by a value outside the enumerators; `open_build_link` treats it like a missing
    // address.
    return {};
}

void open_build_link(lorv::ui::App& app, BuildLink which) {
    const auto address = build_link(which);
    if (address.empty()) return log::info(kLinksLog, "this build names no web address for that");
    app.open_url(std::string(address));
}

}  // namespace lorv_app::window::view
