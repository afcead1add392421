#include "lorv_core/client/cli_control.hpp"

#include "lorv_core/base/log.hpp"
#include "lorv_core/wire/control_socket.hpp"

namespace lorv_core::client::cli_control {

using base::Result;
using wire::transport::UnixStream;

namespace {
constexpr int kSocketBuffer = 256 * 1024;
}

void EventQueue::push(ControlEvent event) {
    // Only the connection's reader pushes, so the first refusal is seen once.
    if (!events_.send(std::move(event)) && !events_.closed() && events_.dropped() == 1)
        base::log::warn("lorv::control", "{} control events wait unread; dropping new ones", kCapacity);
}

Result<ControlClient> ControlClient::over_stream(UnixStream stream, const ControlHello& hello) {
    auto events = std::make_shared<EventQueue>();
    // The queue closes when the reader lets go of the callback, that is when
    // the reader stops.
    struct Closer {
        std::shared_ptr<EventQueue> q;
        ~Closer() {
            if (q) q->close();
        }
    };
    auto closer = std::make_shared<Closer>();
    closer->q = events;
    auto client = LORV_TRY(control::ControlClient::over_unix(
        std::move(stream), hello, [closer](ControlEvent e) { closer->q->push(std::move(e)); }));
    return ControlClient(std::move(client), std::move(events));
}

Result<ControlClient> ControlClient::connect(const ControlHello& hello) {
    auto path = LORV_TRY(wire::control_socket::control_socket_path());
    return connect_path(path, hello);
}

Result<ControlClient> ControlClient::connect_path(const std::filesystem::path& path, const ControlHello& hello) {
    auto stream = LORV_TRY(wire::transport::connect_path(path));
    stream.set_buffer_sizes(kSocketBuffer);
    return over_stream(std::move(stream), hello);
}

Result<ControlClient> ControlClient::routed(wire::router::RouteTarget target, const ControlHello& hello) {
    auto stream = LORV_TRY(wire::transport::imp_unix::connect());
    return routed_over(std::move(stream), std::move(target), hello);
}

Result<ControlClient> ControlClient::routed_over(UnixStream stream, wire::router::RouteTarget target,
                                                 const ControlHello& hello) {
    wire::router::RouteHeader header{std::move(target), std::nullopt, wire::router::RouteChannel::Control,
                                     wire::router::RouteAction::Forward};
    if (auto r = wire::router::negotiate(stream, header); !r) {
        stream.close();
        return std::unexpected(std::move(r.error()));
    }
    return over_stream(std::move(stream), hello);
}

Result<ReplyOk> ControlClient::request(ControlRequest request) {
    auto r = LORV_TRY(client_->call_full(std::move(request)));
    return std::move(r.reply);
}

std::optional<ControlEvent> ControlClient::next_event() { return events_->pop(); }

}  // namespace lorv_core::client::cli_control
