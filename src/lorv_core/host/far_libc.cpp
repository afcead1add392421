/*
 * Turns the text another machine printed about its C library into a Libc value, and decides from
 * that value whether the server can load there. The parse decodes a bounded prefix, splits it into
 * trimmed non-blank lines, then tries getconf's form, glibc's ldd banner and musl's banner in that
 * order. A form whose version cannot be read falls through to the next test, and text that fits
 * none ends as Unknown with its first line kept for display. No state is kept between calls.
 */
#include "lorv_core/host/far_libc.hpp"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "lorv_core/base/text.hpp"

namespace lorv_core::host::far_libc {

namespace text = base::text;

namespace {

// More than any real answer; the rest is not looked at.
constexpr std::size_t kReadBytes = 4096;
constexpr std::size_t kShownBytes = 60;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "2.36", "2.36-9+deb12u4", "2.35.9000": major and minor; none unless the
// word starts with digits, a dot and digits.
std::optional<Version> version_of(std::string_view word) {
    Version v;
    std::size_t i = 0;
    // Reads at most six digits, so the value stays below 1,000,000 and cannot overflow. A seventh
    // digit makes the number fail instead of being cut. In "2.36-9+deb12u4" the first call stops
    // at the dot with 2, the second at '-' with 36.
    auto number = [&](unsigned& out) {
        const std::size_t start = i;
        while (i < word.size() && is_digit(word[i]) && i - start < 6) out = out * 10 + unsigned(word[i++] - '0');
        return i > start && (i == word.size() || !is_digit(word[i]));
    };
    if (!number(v.major) || i >= word.size() || word[i] != '.') return std::nullopt;
    ++i;
    if (!number(v.minor)) return std::nullopt;
    return v;
}

std::vector<std::string_view> lines_of(std::string_view s) {
    std::vector<std::string_view> out;
    while (!s.empty()) {
        const std::size_t nl = s.find('\n');
        std::string_view line = text::trim(s.substr(0, nl));
        if (!line.empty()) out.push_back(line);
        if (nl == std::string_view::npos) break;
        s.remove_prefix(nl + 1);
    }
    return out;
}

std::string_view last_word(std::string_view line) {
    const std::size_t space = line.find_last_of(" \t");
    return space == std::string_view::npos ? line : line.substr(space + 1);
}

// A line shown to the user: no control characters, cut on a character.
std::string shown_line(std::string_view line) {
    std::string out;
    for (char c : text::cut_utf8(line, kShownBytes)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    return out;
}

Libc glibc(Version v) { return Libc{Libc::Kind::Glibc, v, v.text()}; }

}  // namespace

std::string Version::text() const { return fmt::format("{}.{}", major, minor); }

Libc parse(std::string_view answer) {
    // The lines below are views into this string, so it has to outlive them; what is returned
    // holds copies.
    const std::string decoded = text::lossy(answer.substr(0, kReadBytes));
    const auto lines = lines_of(decoded);
    if (lines.empty()) return {};
    const std::string_view first = lines.front();
    // getconf: "glibc 2.36".
    if (first.starts_with("glibc "))
        if (auto v = version_of(text::trim(first.substr(6)))) return glibc(*v);
    // glibc's ldd: "ldd (Debian GLIBC 2.36-9+deb12u4) 2.36", "ldd (GNU libc) 2.28".
    const std::string lower = text::ascii_lower(first);
    if (lower.starts_with("ldd ") && (lower.find("glibc") != std::string::npos || lower.find("gnu libc") != std::string::npos))
        if (auto v = version_of(last_word(first))) return glibc(*v);
    // musl's loader: "musl libc (x86_64)", then "Version 1.2.4".
    if (lower.starts_with("musl")) {
        Libc m{Libc::Kind::Musl, {}, "musl"};
        if (lines.size() > 1 && lines[1].starts_with("Version "))
            if (auto v = version_of(text::trim(lines[1].substr(8)))) {
                m.version = *v;
                m.shown = "musl " + std::string(text::trim(lines[1].substr(8)).substr(0, 16));
            }
        m.shown = shown_line(m.shown);
        return m;
    }
    return Libc{Libc::Kind::Unknown, {}, shown_line(first)};
}

// The kind is tested first because musl fills in the same version field. Numbers compare major
// first, then minor, so 2.4 is older than 2.36.
bool suffices(const Libc& libc, Version floor) { return libc.kind == Libc::Kind::Glibc && libc.version >= floor; }

}  // namespace lorv_core::host::far_libc
