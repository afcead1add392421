#pragma once
// Which addresses a modifier-click opens. A program can attach any address
// to its text (OSC 8) and the text need not show it, so only the kinds a
// user means to follow are handed on: web, mail and FTP addresses, and
// file addresses that name an existing file or folder of this computer
// (opened as file links are). Everything else is refused with a notice.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lorv_app::terminal::text {

// Handed to the desktop as it is.
struct OpenWebAddress {
    std::string url;
    bool operator==(const OpenWebAddress&) const = default;
};
// A file or folder of this computer, opened through the file-link rules.
struct OpenLocalFile {
    std::string path;
    bool operator==(const OpenLocalFile&) const = default;
};
// Not opened; the notice says why.
struct RefusedAddress {
    std::string notice;
    bool operator==(const RefusedAddress&) const = default;
};
using AddressAction = std::variant<OpenWebAddress, OpenLocalFile, RefusedAddress>;

// The scheme of an address, lower-cased ("HTTPS://a" gives "https"); none
// when it does not begin with one.
std::optional<std::string> address_scheme(std::string_view url);

// The local path a "file:" address names (percent-decoded), when its host
// is empty, "localhost" or `host_name`; none otherwise.
std::optional<std::string> local_file_path(std::string_view url, std::string_view host_name);

// What a modifier-click on `url` does; `host_name` is this computer's name.
AddressAction address_action(std::string_view url, std::string_view host_name);

// This computer's host name, as file addresses may name it.
std::string this_host_name();

}  // namespace lorv_app::terminal::text
