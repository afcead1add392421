// The control-channel half of the real backend, and the -m route.

#include <unistd.h>

#include <cstdlib>

#include "lorv_cli/address.hpp"
#include "lorv_cli/backend.hpp"

#include "lorv_core/host/server.hpp"
#include "lorv_core/core/config.hpp"
#include "lorv_core/core/text.hpp"
#include "lorv_core/daemon/control_wire.hpp"

namespace lorv_cli::backend::real {

using lorv_core::core::ErrorKind;
using lorv_core::core::fail;
namespace control = lorv_core::daemon::control;
using lorv_core::client::control::ControlClient;

namespace {

constexpr std::string_view kUnreachable =
    "could not reach the lorv server on this machine — `lorv server start` brings one up";


Result<ControlClient> connect_local(const control::ControlHello& hello) {
    auto path = lorv_core::host::server::sock::control_socket_path();
    if (!path) return std::unexpected(std::move(path.error()).context(kUnreachable));
    auto client = ControlClient::connect_path(*path, hello);
    if (!client) return std::unexpected(std::move(client.error()).context(kUnreachable));
    return client;
}

// The host of a link key's first field "user@host[:port]", when it has one.
std::optional<std::string_view> key_host(std::string_view key) {
    std::string_view first = key.substr(0, key.find('|'));
    auto at = first.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view host = first.substr(at + 1);
    host = host.substr(0, host.find('@'));
    return host.substr(0, host.find(':'));
}

std::string join_keys(const std::vector<const control::RouteInfo*>& routes) {
    std::string out;
    for (const auto* r : routes) out += (out.empty() ? "" : ", ") + r->key;
    return out;
}

}  // namespace

bool link_matches(std::string_view key, std::string_view name) { return key == name || key_host(key) == name; }

control::ControlHello RealBackend::hello_msg() const {
    control::ControlHello h;
    h.control_version = control::CONTROL_VERSION;
    h.workspace = std::nullopt;
    h.client_token = "lorv-cli-" + std::to_string(::getpid());
    h.client_hostname = address::env_text("COMPUTERNAME").value_or(address::env_text("HOSTNAME").value_or("lorv-cli"));
    h.gui = false;
    return h;
}

Result<void> RealBackend::route() {
    if (!machine_) return {};
    const std::string& name = *machine_;
    auto client = LORV_TRY(connect_local(hello_msg()));
    auto reply = client.request(control::req::Routes{});
    client.inner().close();
    if (!reply) return std::unexpected(std::move(reply.error()).context("asking the local server for its machine links"));
    const auto* routes = std::get_if<control::reply::Routes>(&*reply);
    if (!routes) return fail(ErrorKind::InvalidData, "the server answered Routes with " + control::debug(*reply));
    std::vector<const control::RouteInfo*> all, matches;
    for (const auto& r : routes->routes) {
        all.push_back(&r);
        if (link_matches(r.key, name)) matches.push_back(&r);
    }
    if (matches.empty() && all.empty())
        return fail(ErrorKind::NotFound,
                    "the local server holds no machine links — connect one from the GUI first (`lorv machine ls` "
                    "shows them)");
    if (matches.empty())
        return fail(ErrorKind::NotFound, "no machine '" + name + "' — known machines: " + join_keys(all));
    if (matches.size() > 1)
        return fail(ErrorKind::InvalidInput, "'" + name + "' names " + std::to_string(matches.size()) +
                                                 " machines — use the full key: " + join_keys(matches));
    if (!matches.front()->connected)
        return fail(ErrorKind::NotConnected,
                    "the link to machine '" + matches.front()->key + "' is down — the CLI will not dial a fresh connection");
    return fail(ErrorKind::Unsupported, "SSH machine links are not a daemon route — open the host from the GUI");
}

Result<ControlClient*> RealBackend::control_client() {
    if (control_) return &*control_;
    auto hello = hello_msg();
    LORV_TRY_VOID(route());
    control_.emplace(LORV_TRY(connect_local(hello)));
    return &*control_;
}

Result<ReplyOk> RealBackend::control(ControlRequest request) {
    auto* client = LORV_TRY(control_client());
    auto reply = client->inner().call_full(std::move(request), {});
    if (!reply) return std::unexpected(std::move(reply.error()));
    return std::move(reply->reply);
}

Result<ControlHelloOk> RealBackend::hello() {
    auto* client = LORV_TRY(control_client());
    return client->inner().hello_ok();
}

Result<void> RealBackend::events(const EventCallback& callback) {
    auto* client = LORV_TRY(control_client());
    while (auto event = client->next_event()) LORV_TRY_VOID(callback(*event));
    return {};
}

}  // namespace lorv_cli::backend::real
