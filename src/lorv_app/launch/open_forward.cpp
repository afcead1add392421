/*
 * Offers an open request to the running interface by a short exchange with the local server.
 * forward_open_path first rules out a recorded server process that is dead, then has
 * open_request_text make the path independent of this process's working directory, and deliver
 * sends it over a connection used for that one request. Only a Bool reply of true counts as taken.
 */
#include "lorv_app/launch/open_forward.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lorv_app/launch/url_open.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/server/control_service.hpp"
#include "lorv_core/server/pidfile.hpp"

namespace lorv_app::launch {

namespace {

namespace log = lorv_core::base::log;
namespace control = lorv_core::wire::control;
constexpr std::string_view kOpenForwardLog = "lorv_app::launch";

// A process that exists, can be read and is not a zombie.
bool live_process(int pid) {
    // The line reads like "812 (a) b) S 1": the name in parentheses may itself hold spaces and
    // parentheses, so the state letter is found from the last ')', two characters on.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!in || !std::getline(in, line)) return false;
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    return line[close + 2] != 'Z';
}

// The results are not checked: an option that cannot be set leaves the socket as it was.
void socket_options(int fd) {
    int size = 262144;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    // One second for each blocking send or receive, not for the whole exchange.
    timeval second{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &second, sizeof second);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
}

lorv_core::base::Result<control::ReplyOk> deliver(std::optional<std::string> text) {
    auto path = LORV_TRY(lorv_core::wire::control_socket::control_socket_path());
    auto stream = LORV_TRY(lorv_core::wire::transport::connect_path(path));
    // Set before the client takes over the stream, so the limits already hold during the hello.
    socket_options(stream.fd());
    control::ControlHello hello;
    hello.control_version = 9;
    // The process id keeps the tokens of two processes that forward at the same moment apart.
    hello.client_token = "lorv-app-open-" + std::to_string(::getpid());
    hello.client_hostname = "this computer";
    hello.gui = false;
    auto client = LORV_TRY(lorv_core::client::control::ControlClient::over_unix(std::move(stream), hello, nullptr));
    auto reply = client->call_full(control::req::GuiOpen{std::move(text), std::nullopt});
    // Closed before the reply is examined, so the error path closes the connection too.
    client->close();
    if (!reply) return std::unexpected(std::move(reply.error()));
    return std::move(reply->reply);
}

}  // namespace

// From /home/u, "src" becomes "/home/u/src" and "../x" becomes "/home/u/../x": the path is joined
// but not normalised, and nothing checks that it exists.
std::optional<std::string> open_request_text(const std::string& path) {
    if (lorv_app::launch::is_openable_url(path) || path.starts_with('/')) {
        if (!lorv_core::base::text::is_valid_utf8(path)) return std::nullopt;
        return path;
    }
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (ec) {
        log::debug(kOpenForwardLog, "could not resolve the relative GUI open path: {}", ec.message());
        return std::nullopt;
    }
    // Joining an empty path would add a trailing slash, so the working directory is taken by
    // itself.
    std::string joined = (path.empty() ? cwd : cwd / path).string();
    if (!lorv_core::base::text::is_valid_utf8(joined)) return std::nullopt;
    return joined;
}

bool forward_open_path(const std::optional<std::string>& path) {
    // A missing pid file, a pid below 5 or our own pid skips this test, and the connection attempt
    // decides instead.
    if (auto pid = lorv_core::server::pidfile::read(); pid && *pid >= 5 && static_cast<int>(*pid) != ::getpid())
        if (!live_process(static_cast<int>(*pid))) return false;
    std::optional<std::string> text;
    // Without a path the text stays empty and the request is still sent.
    if (path) {
        text = open_request_text(*path);
        if (!text) {
            if (!lorv_core::base::text::is_valid_utf8(*path) || path->starts_with('/'))
                log::debug(kOpenForwardLog, "the explicit GUI open path is not valid UTF-8; opening it locally");
            return false;
        }
    }
    auto reply = deliver(std::move(text));
    if (!reply) {
        log::debug(kOpenForwardLog, "the early GuiOpen request was not delivered: {}", reply.error().to_string());
        return false;
    }
    if (auto* b = std::get_if<control::reply::Bool>(&*reply)) return b->value;
    log::debug(kOpenForwardLog, "the daemon answered the early GuiOpen request with {}", control::debug(*reply));
    return false;
}

}  // namespace lorv_app::launch
