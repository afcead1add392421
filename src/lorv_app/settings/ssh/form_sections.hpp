#pragma once
// The host form's two collapsible sections below the jump host: the port
// forwards (a row per rule, with a note under an incomplete one) and the
// advanced options (proxies, algorithms, keep-alive, session and security
// switches, the two settings a host may take from the defaults).

#include "lorv_app/settings/rows.hpp"
#include "lorv_app/settings/ssh/host_form.hpp"

namespace lorv_app::settings::ssh {

// "1 rule, opened with the connection", "(none)", ...
std::string forwards_summary(const std::vector<ForwardTexts>& rows);
// Which proxy wins (ProxyCommand, else SOCKS5, else HTTP, by the texts as
// typed): 0 none, 1 ProxyCommand, 2 SOCKS5, 3 HTTP.
int proxy_winner(std::string_view command, std::string_view socks, std::string_view http);

lorv::ui::AnyElement forwards_section(PageScope& scope, HostForm& form);
lorv::ui::AnyElement advanced_section(PageScope& scope, HostForm& form, const FormErrors& errors);

}  // namespace lorv_app::settings::ssh
