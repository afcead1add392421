#pragma once
// The parts of a URL the desktop hands over (ssh, x-man-page, file), read
// as the URL Standard reads them: the scheme lower-cased, an authority after
// "//" with user, password, host and port, then path, query and fragment.
// Hosts are kept as written (percent escapes and case included); an IPv6
// host is given without its brackets.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace lorv_app::launch {

struct ParsedUrl {
    std::string scheme;
    std::string username;
    std::optional<std::string> password;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// The parser's complaint on failure.
std::expected<ParsedUrl, std::string> parse_url(std::string_view text);

}  // namespace lorv_app::launch
