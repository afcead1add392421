// The control-channel half of the real backend, and the -m route.

#include <unistd.h>

#include <cstdlib>

#include "lorv_cli/address.hpp"
#include "lorv_cli/backend.hpp"
#include "lorv_cli/reach.hpp"

#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/server/control_service.hpp"
#include "lorv_core/wire/control_replies.hpp"
#include "lorv_core/wire/control_requests.hpp"
#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_cli::backend::real {

using lorv_core::base::Error;
using lorv_core::base::ErrorKind;
using lorv_core::base::fail;
namespace control = lorv_core::wire::control;
using lorv_core::client::cli_control::ControlClient;
using lorv_core::config::session::RemoteTarget;
namespace router = lorv_core::wire::router;

namespace {

constexpr int kSocketBuffer = 256 * 1024;

// Connects and exchanges the hello, through an in-place restart of the
// server.
Result<ControlClient> connect_local(const control::ControlHello& hello) {
    auto path = lorv_core::wire::control_socket::control_socket_path();
    if (!path) return std::unexpected(std::move(path.error()).context(kUnreachable));
    auto client = through_restart([&] { return ControlClient::connect_path(*path, hello); }, connection_lost);
    if (!client) return std::unexpected(std::move(client.error()).context(kUnreachable));
    return client;
}

std::string far_context(const RemoteTarget& far) { return "could not reach the lorv server of " + far.display(); }

// The local server's pane socket, the route to `far` set up on it.
Result<lorv_core::wire::transport::UnixStream> routed_stream(const RemoteTarget& far, router::RouteChannel channel) {
    auto stream = through_restart([] { return lorv_core::wire::transport::imp_unix::connect(); }, connection_lost);
    if (!stream) return std::unexpected(std::move(stream.error()).context(kUnreachable));
    if (auto ack = router::negotiate(*stream, router::RouteHeader::to(far, channel)); !ack)
        return std::unexpected(std::move(ack.error()).context(far_context(far)));
    return stream;
}

// The control connection over a route, its hello exchanged.
Result<ControlClient> connect_far(const RemoteTarget& far, const control::ControlHello& hello) {
    auto stream = LORV_TRY(routed_stream(far, router::RouteChannel::Control));
    stream.set_buffer_sizes(kSocketBuffer);
    auto client = ControlClient::over_stream(std::move(stream), hello);
    if (!client) return std::unexpected(std::move(client.error()).context(far_context(far)));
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

Result<std::optional<RemoteTarget>> RealBackend::route() {
    if (!machine_) return std::nullopt;
    if (far_) return far_;
    const std::string& name = *machine_;
    auto client = LORV_TRY(connect_local(hello_msg()));
    auto reply = client.request(control::req::Routes{});
    if (!reply) return std::unexpected(std::move(reply.error()).context("asking the local server for its machine links"));
    const auto* routes = std::get_if<control::reply::Routes>(&*reply);
    if (!routes) return fail(ErrorKind::InvalidData, "the server answered Routes with " + control::debug(*reply));
    std::vector<const control::RouteInfo*> all, matches;
    for (const auto& r : routes->routes) {
        all.push_back(&r);
        if (link_matches(r.key, name)) matches.push_back(&r);
    }
    if (matches.empty() && all.empty())
        return fail(ErrorKind::NotFound, "no machine '" + name +
                                             "' — save an SSH host in Settings or name it in ~/.ssh/config (`lorv "
                                             "machine ls` shows the machines)");
    if (matches.empty())
        return fail(ErrorKind::NotFound, "no machine '" + name + "' — known machines: " + join_keys(all));
    if (matches.size() > 1)
        return fail(ErrorKind::InvalidInput, "'" + name + "' names " + std::to_string(matches.size()) +
                                                 " machines — use the full key: " + join_keys(matches));
    // A server that does not say what its link reaches cannot be followed.
    if (!matches.front()->target)
        return fail(ErrorKind::Unsupported, "SSH machine links are not a daemon route — open the host from the GUI");
    const RemoteTarget& far = *matches.front()->target;
    // The local server links the machine as a window would, or keeps the
    // link it holds for a while longer, so the routes below find it up.
    // A link over a local program is the interface's own; it is not started
    // again from here.
    if (std::holds_alternative<RemoteTarget::LocalStdio>(far.kind)) {
        if (!matches.front()->connected)
            return fail(ErrorKind::NotConnected, "the link to machine '" + matches.front()->key +
                                                     "' is down — the CLI will not dial a fresh connection");
    } else if (auto linked = client.request(control::req::MachineConnect{far}); !linked) {
        return std::unexpected(std::move(linked.error()).context(far_context(far)));
    }
    client.inner().close();
    far_ = far;
    return far_;
}

// --- the direct connection ---------------------------------------------------

Result<DirectControl> DirectControl::connect(const control::ControlHello& hello, const std::optional<RemoteTarget>& far) {
    auto stream = [&]() -> Result<lorv_core::wire::transport::UnixStream> {
        if (far) return routed_stream(*far, router::RouteChannel::Control);
        auto path = lorv_core::wire::control_socket::control_socket_path();
        if (!path) return std::unexpected(std::move(path.error()).context(kUnreachable));
        auto local = lorv_core::wire::transport::connect_path(*path);
        if (!local) return std::unexpected(std::move(local.error()).context(kUnreachable));
        return local;
    }();
    if (!stream) return std::unexpected(std::move(stream.error()));
    stream->set_buffer_sizes(kSocketBuffer);
    auto frame = LORV_TRY(control::ControlClientMsg{control::cmsg::Hello{hello}}.to_frame());
    DirectControl c;
    c.stream_ = std::move(*stream);
    LORV_TRY_VOID(protocol::write_frame(c.unsent_hello_, frame.kind, frame.payload));
    return c;
}

// The message goes out behind a hello not sent yet, in one write.
Result<void> DirectControl::write(const control::ControlClientMsg& msg, std::chrono::milliseconds bound) {
    auto frame = LORV_TRY(msg.to_frame());
    std::vector<std::uint8_t> bytes = std::move(unsent_hello_);
    unsent_hello_.clear();
    LORV_TRY_VOID(protocol::write_frame(bytes, frame.kind, frame.payload));
    LORV_TRY_VOID(stream_.set_write_timeout(bound));
    return stream_.write_all(bytes);
}

// Reads the server's answer to the hello; the request sent with it waits in
// the socket until then.
Result<void> DirectControl::finish_hello() {
    if (hello_ok_) return {};
    auto fail_handshake = [](Error e) { return std::unexpected(std::move(e).context(kUnreachable)); };
    if (!unsent_hello_.empty()) {
        LORV_TRY_VOID(stream_.set_write_timeout(lorv_core::client::control::kHandshakeBound));
        auto sent = stream_.write_all(unsent_hello_);
        if (!sent) return fail_handshake(std::move(sent.error()).context("control handshake"));
        unsent_hello_.clear();
    }
    auto ok = lorv_core::client::control::read_hello_ok(stream_, control::CONTROL_VERSION);
    if (!ok) return fail_handshake(std::move(ok.error()));
    hello_ok_ = std::move(*ok);
    return {};
}

Result<ControlHelloOk> DirectControl::hello_ok() {
    LORV_TRY_VOID(finish_hello());
    return *hello_ok_;
}

Result<ReplyOk> DirectControl::call(ControlRequest request) {
    const auto bound = lorv_core::client::control::default_deadline(request);
    const auto until = std::chrono::steady_clock::now() + bound;
    const std::uint64_t id = next_id_++;
    control::ControlClientMsg msg;
    if (std::holds_alternative<control::req::WriteFile>(request))
        msg.msg = control::cmsg::RequestBlob{id, std::move(request), {}};
    else
        msg.msg = control::cmsg::Request{id, std::move(request)};
    auto timed_out = [&] {
        return fail(ErrorKind::TimedOut, "control request " + std::to_string(id) + " timed out after " +
                                             lorv_core::client::control::short_duration(bound));
    };
    delivered_ = false;
    auto sent = write(msg, bound);
    LORV_TRY_VOID(finish_hello());
    delivered_ = sent.has_value();
    if (!sent) return sent.error().kind() == ErrorKind::WouldBlock ? timed_out() : std::unexpected(sent.error());
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) left = std::chrono::milliseconds(1);
        LORV_TRY_VOID(stream_.set_read_timeout(left));
        auto frame = protocol::read_frame(stream_);
        if (!frame) {
            auto kind = frame.error().kind();
            if (kind != ErrorKind::WouldBlock && kind != ErrorKind::TimedOut) return std::unexpected(frame.error());
            (void)write(control::ControlClientMsg{control::cmsg::Cancel{id}}, bound);
            return timed_out();
        }
        auto got = LORV_TRY(control::ControlServerMsg::from_frame(frame->kind, std::move(frame->payload)));
        control::ControlReply* reply = nullptr;
        if (auto* r = std::get_if<control::smsg::Response>(&got.msg); r && r->req_id == id) reply = &r->reply;
        if (auto* r = std::get_if<control::smsg::ResponseBlob>(&got.msg); r && r->req_id == id) reply = &r->reply;
        if (!reply) continue;  // a pushed event, or the late answer to a cancelled request
        if (auto* err = std::get_if<control::ReplyErrBody>(reply))
            return std::unexpected(std::move(err->value).into_io());
        return std::move(std::get<control::ReplyOkBody>(*reply).value);
    }
}

// --- the backend's control side ---------------------------------------------------

Result<ControlClient*> RealBackend::control_client() {
    if (control_) return &*control_;
    auto hello = hello_msg();
    auto far = LORV_TRY(route());
    control_.emplace(LORV_TRY(far ? connect_far(*far, hello) : connect_local(hello)));
    return &*control_;
}

Result<DirectControl*> RealBackend::direct_control() {
    if (direct_) return &*direct_;
    auto hello = hello_msg();
    auto far = LORV_TRY(route());
    direct_.emplace(LORV_TRY(DirectControl::connect(hello, far)));
    return &*direct_;
}

// Runs one exchange on the direct connection. A connection that is lost
// before the answer is dropped, and the exchange is tried again on a fresh
// one while the server restarts in place (the old image ends every
// connection when it replaces itself, and the new one listens a moment
// later): always when it is `repeatable`, else only when the server cannot
// have acted on it.
template <class Exchange>
auto RealBackend::on_direct(Exchange&& exchange, bool repeatable)
    -> decltype(exchange(std::declval<DirectControl&>())) {
    bool delivered = false;
    auto r = through_restart(
        [&]() -> decltype(exchange(std::declval<DirectControl&>())) {
            delivered = false;
            auto* direct = LORV_TRY(direct_control());
            auto r = exchange(*direct);
            if (!r && connection_lost(r.error())) {
                delivered = direct->delivered();
                direct_.reset();
            }
            return r;
        },
        [&](const Error& e) { return connection_lost(e) && (repeatable || !delivered); });
    if (!r) return std::unexpected(name_missing_server(std::move(r.error())));
    return r;
}

// Requests go over the threaded connection only once `events` opened it.
Result<ReplyOk> RealBackend::control(ControlRequest request) {
    if (control_) {
        auto reply = control_->inner().call_full(std::move(request), {});
        if (!reply) return std::unexpected(name_missing_server(std::move(reply.error())));
        return std::move(reply->reply);
    }
    bool repeatable = repeats_harmlessly(request);
    return on_direct([&](DirectControl& direct) { return direct.call(request); }, repeatable);
}

Result<ControlHelloOk> RealBackend::hello() {
    if (control_) return control_->inner().hello_ok();
    return on_direct([](DirectControl& direct) { return direct.hello_ok(); }, true);
}

Result<void> RealBackend::events(const EventCallback& callback) {
    auto* client = LORV_TRY(control_client());
    while (auto event = client->next_event()) LORV_TRY_VOID(callback(*event));
    return {};
}

}  // namespace lorv_cli::backend::real
