#pragma once
// Loopback addresses printed by programs in a pane (a development server on
// localhost): which texts are such addresses, the address that is opened,
// and what opening one means for the pane's machine. On this computer the
// address opens as it is; for a pane on another machine there is no forward
// to it here, so it is not opened and the pane says where the address lives.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lorv_app::terminal::link {

enum class LoopbackHost : std::uint8_t { Localhost,
                                         Ipv4,
                                         Ipv6 };

struct LoopbackUrl {
    std::string scheme;  // "http" or "https"
    LoopbackHost host = LoopbackHost::Localhost;
    std::uint16_t port = 0;
    std::string rest;  // empty, or starting with "/", "?" or "#"

    // scheme "://" host ":" port rest, the port without leading zeros.
    std::string normalized() const;
    bool operator==(const LoopbackUrl&) const = default;
};

std::string_view loopback_host_text(LoopbackHost host);

std::optional<LoopbackUrl> parse_loopback_url(std::string_view text);

// What a click on a loopback address of a pane does.
struct OpenLoopback {
    std::string url;
    bool operator==(const OpenLoopback&) const = default;
};
struct LoopbackNotice {
    std::string message;
    bool operator==(const LoopbackNotice&) const = default;
};
using LoopbackAction = std::variant<OpenLoopback, LoopbackNotice>;

// `remote_machine` names the pane's machine when it is not this computer
// (empty when it has no known name); the notice is in the active language.
LoopbackAction loopback_action(const LoopbackUrl& url, const std::optional<std::string>& remote_machine);

}  // namespace lorv_app::terminal::link
