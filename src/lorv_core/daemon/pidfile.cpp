/*
 * Keeps the process id of a running daemon as decimal text in daemon.pid under the configuration
 * directory. The file is the only state that writing, reading and removing share; when there is no
 * configuration directory they do nothing or return none.
 */
#include "lorv_core/daemon/pidfile.hpp"

#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "lorv_core/core/config.hpp"
#include "lorv_core/core/log.hpp"

namespace lorv_core::daemon::pidfile {

namespace {
constexpr std::string_view kTarget = "lorv_core::daemon::pidfile";
}

std::optional<std::uint32_t> parse(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    // from_chars takes no plus sign, so one is dropped here; a digit must follow, so "++5" gives
    // none.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text and fit 32 bits: "12 34" and "4294967296" both give
    // none.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void write_current() {
    auto dir = core::config::config_dir();
    if (!dir) return;
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    auto path = *dir / "daemon.pid";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << ::getpid();
    out.flush();
    // A failed open, write or flush leaves the stream in a failed state, so this one test covers
    // all three.
    if (!out) core::log::warn(kTarget, "could not write pidfile {}: {}", path.string(), std::strerror(errno));
}

std::optional<std::uint32_t> read() {
    auto dir = core::config::config_dir();
    if (!dir) return std::nullopt;
    std::ifstream in(*dir / "daemon.pid", std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str());
}

void remove() {
    auto dir = core::config::config_dir();
    if (!dir) return;
    std::error_code ec;
    std::filesystem::remove(*dir / "daemon.pid", ec);
}

}  // namespace lorv_core::daemon::pidfile
