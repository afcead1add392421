/*
 * Splits an absolute URL into its parts without decoding percent escapes, which is left to the
 * callers. The work narrows one view step by step: scheme, fragment, query, authority, and what
 * remains is the path. The order matters, as each cut assumes that the earlier delimiters are
 * gone. Only file URLs get special handling, for backslashes and the host.
 */
#include "lorv_app/launch/url_parse.hpp"

#include <algorithm>
#include <charconv>

#include "lorv_core/base/text.hpp"

namespace lorv_app::launch {

namespace {

// The first character must be a letter, so "x-man-page" is a scheme and "3x" is not.
bool scheme_char(char c, bool first) {
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// C0 controls and space are stripped at both ends; tab and newlines anywhere.
std::string clean(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    std::string out;
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    return out;
}

}  // namespace

std::expected<ParsedUrl, std::string> parse_url(std::string_view input) {
    std::string text = clean(input);
    std::string_view rest = text;
    auto colon = rest.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::unexpected("relative URL without a base");
    for (std::size_t i = 0; i < colon; ++i)
        if (!scheme_char(rest[i], i == 0)) return std::unexpected("relative URL without a base");
    ParsedUrl url;
    url.scheme = lorv_core::base::text::ascii_lower(rest.substr(0, colon));
    rest.remove_prefix(colon + 1);
    bool special = url.scheme == "file";
    if (special) std::replace(text.begin() + std::ptrdiff_t(colon) + 1, text.end(), '\\', '/');

    // The fragment is cut before the query because a "?" after "#" belongs to it: "a#b?c" has the
    // fragment "b?c" and no query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        url.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    // Without "//" the host stays unset, not empty: x-man-page:ls has only the path "ls".
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto end = rest.find('/');
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        // The last "@" ends the user part and the first ":" in it starts the password: "a@b:c@box"
        // gives user "a@b", password "c", host "box".
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            std::string_view userinfo = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            auto pc = userinfo.find(':');
            url.username = std::string(userinfo.substr(0, pc));
            if (pc != std::string_view::npos) url.password = std::string(userinfo.substr(pc + 1));
        }
        std::string_view host = authority;
        std::string_view port;
        // Brackets keep the address's own colons apart from the port's: "[::1]:22" gives host
        // "::1" and port 22. Only the characters inside are checked, not the form of the address.
        if (host.starts_with('[')) {
            auto close = host.find(']');
            if (close == std::string_view::npos) return std::unexpected("invalid IPv6 address");
            std::string_view inside = host.substr(1, close - 1);
            if (inside.empty() || inside.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
                return std::unexpected("invalid IPv6 address");
            std::string_view after = host.substr(close + 1);
            if (!after.empty() && after.front() != ':') return std::unexpected("invalid IPv6 address");
            if (!after.empty()) port = after.substr(1);
            url.host = lorv_core::base::text::ascii_lower(inside);
        } else {
            if (auto pc = host.rfind(':'); pc != std::string_view::npos) {
                port = host.substr(pc + 1);
                host = host.substr(0, pc);
            }
            if (host.find_first_of(" <>^|") != std::string_view::npos) return std::unexpected("invalid domain character");
            // Outside brackets, the host keeps its case for schemes other than file.
            url.host = special ? lorv_core::base::text::ascii_lower(host) : std::string(host);
        }
        // An empty port, as in "box:", leaves the port unset. The number must use up the whole
        // text and fit 16 bits, so "22x" and "65536" are refused.
        if (!port.empty()) {
            unsigned value = 0;
            auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
            if (ec != std::errc() || p != port.data() + port.size() || value > 65535)
                return std::unexpected("invalid port number");
            url.port = static_cast<std::uint16_t>(value);
        }
        if (special && url.host == "localhost") url.host = "";
        if (url.host && url.host->empty() && !special) url.host = std::string();
    }
    url.path = std::string(rest);
    return url;
}

}  // namespace lorv_app::launch
