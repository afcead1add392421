/*
 * Finds the account of a uid in passwd text, and that of the running process in /etc/passwd. find
 * goes line by line, fields_of splits a line and uid_of reads its number; a malformed line is
 * skipped, and the first match wins. The file is read directly, so an account known only to a
 * directory service is not found.
 */
#include "lorv_core/platform/account.hpp"

#include <array>
#include <charconv>

#include <unistd.h>

#include "lorv_core/platform/fd.hpp"

namespace lorv_core::platform::account {

namespace {

// Far more than any real passwd file.
constexpr std::size_t kPasswdLimit = std::size_t(16) << 20;

// "name:password:uid:gid:gecos:home:shell"
constexpr std::size_t kFields = 7;

std::optional<std::array<std::string_view, kFields>> fields_of(std::string_view line) {
    std::array<std::string_view, kFields> out;
    for (std::size_t i = 0; i + 1 < kFields; ++i) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        out[i] = line.substr(0, colon);
        line.remove_prefix(colon + 1);
    }
    // A seventh colon means an eighth field, so the line is rejected.
    if (line.find(':') != std::string_view::npos) return std::nullopt;
    out[kFields - 1] = line;
    return out;
}

std::optional<uid_t> uid_of(std::string_view field) {
    unsigned long v = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    if (ec != std::errc() || end != field.data() + field.size() || field.empty()) return std::nullopt;
    // Catches numbers too wide for uid_t: with 32 bits, 4294967296 would wrap to 0 and pass for
    // root.
    if (v != static_cast<uid_t>(v)) return std::nullopt;
    return static_cast<uid_t>(v);
}

}  // namespace

std::optional<Entry> find(std::string_view passwd, uid_t uid) {
    while (!passwd.empty()) {
        const std::size_t nl = passwd.find('\n');
        std::string_view line = passwd.substr(0, nl);
        passwd.remove_prefix(nl == std::string_view::npos ? passwd.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // NIS's "+" and "-" lines name no account of their own.
        if (line.empty() || line.front() == '#' || line.front() == '+' || line.front() == '-') continue;
        const auto f = fields_of(line);
        // An unreadable uid is nullopt, which compares unequal to any uid, so its line is skipped.
        if (!f || (*f)[0].empty() || uid_of((*f)[2]) != uid) continue;
        return Entry{std::string((*f)[0]), std::string((*f)[5]), std::string((*f)[6])};
    }
    return std::nullopt;
}

std::optional<Entry> own() {
    auto text = read_regular_file("/etc/passwd", kPasswdLimit);
    if (!text) return std::nullopt;
    return find(*text, ::getuid());
}

}  // namespace lorv_core::platform::account
