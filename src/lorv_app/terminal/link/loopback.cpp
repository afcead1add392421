/*
 * Recognises web addresses on the loopback host and decides what opening one leads to.
 * parse_loopback_url splits a text into scheme, host, port and remainder, or returns nothing when
 * some part doesn't fit. normalized puts those parts together again in one uniform spelling.
 * loopback_action uses that spelling either as the address to open or inside a notice naming the
 * pane's machine. Nothing here opens an address or keeps state; the caller acts on the returned
 * variant.
 */
#include "lorv_app/terminal/link/loopback.hpp"

#include <fmt/format.h>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::terminal::link {

namespace base_text = lorv_core::base::text;
namespace i18n = lorv_app::i18n;

// The notice for an address that lives on the pane's machine, and the name
// it gives a machine it knows no name of.
namespace msg = lorv_app::i18n::msg;

std::string_view loopback_host_text(LoopbackHost host) {
    switch (host) {
        case LoopbackHost::Localhost: return "localhost";
        case LoopbackHost::Ipv4: return "127.0.0.1";
        case LoopbackHost::Ipv6: return "[::1]";
    }
    return "localhost";
}

std::string LoopbackUrl::normalized() const {
    return fmt::format("{}://{}:{}{}", scheme, loopback_host_text(host), port, rest);
}

std::optional<LoopbackUrl> parse_loopback_url(std::string_view s) {
    if (s.empty() || base_text::contains_white_space(s)) return std::nullopt;
    LoopbackUrl url;
    std::string_view rest = s;
    if (auto sep = s.find("://"); sep != std::string_view::npos) {
        std::string_view scheme = s.substr(0, sep);
        if (scheme != "http" && scheme != "https") return std::nullopt;
        url.scheme = std::string(scheme);
        rest = s.substr(sep + 3);
    } else {
        url.scheme = "http";
    }
    // Five characters is the length of the shortest accepted host, "[::1]".
    if (rest.size() < 5) return std::nullopt;
    if (rest.starts_with("[::1]")) {
        url.host = LoopbackHost::Ipv6;
        rest.remove_prefix(5);
    } else if (rest.size() >= 9 && base_text::ascii_lower(rest.substr(0, 9)) == "localhost") {
        url.host = LoopbackHost::Localhost;
        rest.remove_prefix(9);
    } else if (rest.starts_with("127.0.0.1")) {
        url.host = LoopbackHost::Ipv4;
        rest.remove_prefix(9);
    } else {
        return std::nullopt;
    }
    if (rest.size() < 2 || rest[0] != ':') return std::nullopt;
    rest.remove_prefix(1);
    std::size_t digits = 0;
    std::uint32_t port = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
        port = port * 10 + std::uint32_t(rest[digits] - '0');
        // Checked after each digit, so the 32-bit accumulator can't overflow however long the
        // digit run is; 65536 is refused at its last digit.
        if (port > 65535) return std::nullopt;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    rest.remove_prefix(digits);
    // Refuses text that runs on from the port, such as "localhost:3000abc" or
    // "localhost:3000.example".
    if (!rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#') return std::nullopt;
    url.port = std::uint16_t(port);
    url.rest = std::string(rest);
    return url;
}

LoopbackAction loopback_action(const LoopbackUrl& url, const std::optional<std::string>& remote_machine) {
    if (!remote_machine) return OpenLoopback{url.normalized()};
    // A present but empty name still means another machine; only an absent one leads to opening.
    const std::string machine = remote_machine->empty() ? std::string(i18n::t(msg::AnotherMachine)) : *remote_machine;
    return LoopbackNotice{i18n::fill_once(i18n::t(msg::AddressOnOtherMachine), {{"url", url.normalized()}, {"machine", machine}})};
}

}  // namespace lorv_app::terminal::link
