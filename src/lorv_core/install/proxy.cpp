/*
 * Turns proxy settings into a Proxy that the download client can hand to libcurl. resolve tries
 * the manual text first, through normalize_manual, and then the environment variables in a fixed
 * order; both routes end in proxy_from_url, which parses with libcurl's URL API and checks the
 * scheme against kSchemes. Variables are read through an Environment function, so a caller can
 * supply other values than the process's own.
 */
#include "lorv_core/install/proxy.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

#include "lorv_core/base/text.hpp"

namespace lorv_core::install::proxy {

namespace {

namespace text = lorv_core::base::text;
using base::ErrorKind;

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Copies the part and frees libcurl's string, so the caller owns nothing of libcurl's. A part the
// URL lacks comes back as nullopt.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* out = nullptr;
    if (curl_url_get(url, which, &out, flags) != CURLUE_OK || !out) return std::nullopt;
    std::string value(out);
    curl_free(out);
    return value;
}

// Maps a written scheme to the protocol name given to libcurl, with the port used when the URL has
// none.
struct Scheme {
    std::string_view name;
    std::string_view protocol;
    std::uint16_t port;
    bool resolve_locally;
};

constexpr Scheme kSchemes[] = {
    {"http", "http", 80, false},
    {"https", "https", 443, false},
    {"socks4", "socks4", 1080, true},
    {"socks4a", "socks4a", 1080, false},
    {"socks5", "socks5", 1080, true},
    {"socks5h", "socks5h", 1080, false},
    {"socks", "socks5", 1080, true},
};

}  // namespace

std::string Proxy::address() const { return protocol + "://" + host + ":" + std::to_string(port); }

base::Result<Proxy> proxy_from_url(std::string_view url_text, const std::vector<std::string>& exceptions) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return base::fail(ErrorKind::OutOfMemory, "invalid proxy URL");
    std::string owned(url_text);
    // The first flag lets libcurl parse schemes it does not itself transfer, such as socks5,
    // leaving the decision to kSchemes. The second accepts text without a scheme.
    if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_DEFAULT_SCHEME) !=
        CURLUE_OK)
        return base::fail(ErrorKind::InvalidInput, "invalid proxy URL");
    auto host = part(url.get(), CURLUPART_HOST);
    if (!host || host->empty()) return base::fail(ErrorKind::InvalidInput, "invalid proxy URL: no host");
    std::string scheme = text::ascii_lower(part(url.get(), CURLUPART_SCHEME).value_or("http"));
    const Scheme* known = nullptr;
    for (const auto& s : kSchemes)
        if (s.name == scheme) known = &s;
    if (!known) return base::fail(ErrorKind::InvalidInput, "unsupported proxy scheme " + scheme);
    Proxy p;
    p.protocol = std::string(known->protocol);
    p.host = *host;
    p.port = known->port;
    if (auto port = part(url.get(), CURLUPART_PORT)) p.port = static_cast<std::uint16_t>(std::stoul(*port));
    // Credentials are percent-decoded, so "%40" becomes "@". A password is looked up only when
    // there is a user.
    p.user = part(url.get(), CURLUPART_USER, CURLU_URLDECODE);
    if (p.user) p.password = part(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    for (const auto& e : exceptions) {
        auto entry = text::trim(e);
        // A direct-connection entry is one word: a host, a ".domain" suffix,
        // an address or an address with a prefix length.
        if (entry.empty() || text::contains_white_space(entry) || entry.find_first_of("/:") == 0) continue;
        p.exceptions.emplace_back(entry);
    }
    p.resolve_locally = known->resolve_locally;
    return p;
}

std::optional<std::string> normalize_manual(std::string_view typed) {
    auto t = text::trim(typed);
    if (t.empty()) return std::nullopt;
    std::string candidate = t.find("://") != std::string_view::npos ? std::string(t) : "http://" + std::string(t);
    if (!proxy_from_url(candidate, {})) return std::nullopt;
    return candidate;
}

bool is_valid_manual(std::string_view typed) { return normalize_manual(typed).has_value(); }

Environment process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise, hence the copy.
        const char* v = std::getenv(std::string(name).c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    };
}

std::optional<Proxy> resolve(std::string_view, std::optional<std::string_view> manual, const Environment& env) {
    if (manual) {
        if (auto url = normalize_manual(*manual)) {
            // A manual proxy gets no exceptions: NO_PROXY applies only to proxies from the
            // environment.
            if (auto p = proxy_from_url(*url, {})) return *p;
        }
    }
    std::vector<std::string> exceptions;
    auto no_proxy = env("NO_PROXY");
    // The lower-case name is read only when the upper-case one is unset; a NO_PROXY set to nothing
    // still hides it.
    if (!no_proxy) no_proxy = env("no_proxy");
    if (no_proxy) {
        std::string_view rest = *no_proxy;
        while (!rest.empty()) {
            auto comma = rest.find(',');
            exceptions.emplace_back(text::trim(rest.substr(0, comma)));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
    // The first usable value wins. A blank or rejected one, such as an unknown scheme, passes to
    // the next name.
    for (std::string_view name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
        auto value = env(name);
        if (!value || text::trim(*value).empty()) continue;
        if (auto p = proxy_from_url(text::trim(*value), exceptions)) return *p;
    }
    return std::nullopt;
}

}  // namespace lorv_core::install::proxy
