#pragma once
// The proxy an update download goes through: the manual setting
// ("http_proxy"), else the environment (NO_PROXY, ALL_PROXY, HTTPS_PROXY,
// HTTP_PROXY and their lower-case forms), else a direct connection.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/base/error.hpp"

namespace lorv_core::install::proxy {

struct Proxy {
    // http, https, socks4, socks4a, socks5 or socks5h.
    std::string protocol;
    std::string host;
    std::uint16_t port = 0;
    std::optional<std::string> user;
    std::optional<std::string> password;
    // Hosts, domain suffixes and networks reached directly.
    std::vector<std::string> exceptions;
    // The target's name is resolved on this computer (socks4, socks5), not
    // by the proxy.
    bool resolve_locally = false;

    // "{protocol}://{host}:{port}" without the credentials: safe to log.
    std::string address() const;
    bool operator==(const Proxy&) const = default;
};

// A typed proxy as a URL ("http://" put in front of a bare host), or none
// when it is empty or not usable.
std::optional<std::string> normalize_manual(std::string_view typed);
bool is_valid_manual(std::string_view typed);

base::Result<Proxy> proxy_from_url(std::string_view url, const std::vector<std::string>& exceptions);

// Reads one environment variable; nothing when it is unset.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;
// The process's own environment.
Environment process_environment();

// Never fails: a rejected source moves on to the next, ending with none.
std::optional<Proxy> resolve(std::string_view target_url, std::optional<std::string_view> manual,
                             const Environment& env = process_environment());

}  // namespace lorv_core::install::proxy
