#pragma once
// The web addresses the Help actions open. They are settings of the build
// (LORV_DOCUMENTATION_URL, LORV_COMMUNITY_CHAT_URL, LORV_REPORT_ISSUE_URL,
// LORV_HOME_PAGE_URL);
// a build without one logs that and opens nothing.

#include "lorv_ui/app.hpp"

namespace lorv_app::window::view {

enum class BuildLink : std::uint8_t { Documentation,
                                      CommunityChat,
                                      ReportIssue,
                                      HomePage };

std::string_view build_link(BuildLink which);
void open_build_link(lorv::ui::App& app, BuildLink which);

}  // namespace lorv_app::window::view
