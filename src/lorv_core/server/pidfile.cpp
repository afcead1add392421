/*
 * Keeps a process id in a small file in the configuration directory, so that another process can
 * find it. Writing, reading and removing each work out the path anew and do nothing when there is
 * no such directory. None of them reports an error to the caller: a failed write is logged, a
 * failed read gives no value.
 */
#include "lorv_core/server/pidfile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>

#include "lorv_core/base/log.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_core::server::pidfile {

namespace {
constexpr std::string_view kTarget = "lorv_core::server";
}

// from_chars takes no plus sign or leading space, so both are removed first: " +123\n" gives 123.
// Text left over, as in "12 34", or a number above 4294967295 gives nothing.
std::optional<std::uint32_t> parse(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void write_current() {
    auto dir = config::config_dir();
    if (!dir) return;
    std::error_code ec;
    // An error here is not looked at, because the open below then fails and is logged.
    std::filesystem::create_directories(*dir, ec);
    auto path = *dir / "daemon.pid";
    // Never through a link: it would make the server overwrite another file.
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    auto wrote = fd ? platform::write_all(fd.get(), std::to_string(::getpid()))
                    : base::Result<void>(std::unexpected(base::Error::last_os()));
    if (!wrote) base::log::warn(kTarget, "could not write pidfile {}: {}", path.string(), wrote.error().to_string());
}

std::optional<std::uint32_t> read() {
    auto dir = config::config_dir();
    if (!dir) return std::nullopt;
    // A link is refused here as it is when writing.
    platform::UniqueFd fd(::open((*dir / "daemon.pid").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return std::nullopt;
    auto text = platform::read_all(fd.get(), 4096);
    if (!text) return std::nullopt;
    return parse(*text);
}

void remove() {
    auto dir = config::config_dir();
    if (!dir) return;
    std::error_code ec;
    // The error_code keeps a failed removal from throwing.
    std::filesystem::remove(*dir / "daemon.pid", ec);
}

}  // namespace lorv_core::server::pidfile
