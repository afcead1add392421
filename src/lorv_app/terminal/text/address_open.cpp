/*
 * Decides what opening an address from the terminal does: hand it on as a web address, open a file
 * or directory of this machine, or refuse with a translated message. address_action picks by the
 * scheme alone first, and only "file" addresses go on to be turned into a path and looked up on
 * disk. The caller supplies the host name that file addresses are compared with.
 */
#include "lorv_app/terminal/text/address_open.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::terminal::text {

namespace {

namespace msg = lorv_app::i18n::msg;

constexpr std::array<std::string_view, 4> kWebSchemes = {"http", "https", "mailto", "ftp"};

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_host(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace

std::optional<std::string> address_scheme(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !ascii_alpha(url[0])) return std::nullopt;
    std::string scheme;
    for (char c : url.substr(0, colon)) {
        const bool ok = ascii_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!ok) return std::nullopt;
        scheme.push_back(ascii_lower(c));
    }
    return scheme;
}

std::optional<std::string> local_file_path(std::string_view url, std::string_view host_name) {
    if (address_scheme(url) != "file") return std::nullopt;
    std::string_view rest = url.substr(url.find(':') + 1);
    // Query and fragment are no part of a path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !same_host(host, "localhost") && !same_host(host, host_name)) return std::nullopt;
        if (slash == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(slash);
    }
    // Relative forms such as "file:notes.txt" end here.
    if (!rest.starts_with('/')) return std::nullopt;
    std::string path = lorv_core::base::text::percent_decode(rest);
    // A NUL would cut the path short where the system reads it.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

AddressAction address_action(std::string_view url, std::string_view host_name) {
    const auto scheme = address_scheme(url);
    if (!scheme) return RefusedAddress{std::string(lorv_app::i18n::t(msg::LinkNoScheme))};
    for (auto web : kWebSchemes)
        if (*scheme == web) return OpenWebAddress{std::string(url)};
    if (*scheme != "file") return RefusedAddress{lorv_app::i18n::t_fmt(msg::LinkSchemeRefused, {{"scheme", *scheme}})};
    const auto path = local_file_path(url, host_name);
    // stat follows links: a link to a device is refused as the device is.
    struct stat st {};
    if (!path || ::stat(path->c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        // The message shows the decoded path if there is one, otherwise the address as it was
        // given.
        const std::string shown = path ? *path : std::string(url);
        return RefusedAddress{lorv_app::i18n::t_fmt(msg::LinkNotLocalFile, {{"path", shown}})};
    }
    return OpenLocalFile{*path};
}

std::string this_host_name() {
    std::array<char, HOST_NAME_MAX + 1> name{};
    // The last byte is withheld from the call and stays zero, so the text is terminated even if
    // the name is cut short.
    if (::gethostname(name.data(), name.size() - 1) != 0) return {};
    return std::string(name.data());
}

}  // namespace lorv_app::terminal::text
