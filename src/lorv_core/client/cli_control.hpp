#pragma once
// The command-line client's control connection: one request at a time, and
// the pushed events read as a stream.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "lorv_core/base/channel.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/wire/route.hpp"

namespace lorv_core::client::cli_control {

using wire::control::ControlEvent;
using wire::control::ControlHello;
using wire::control::ControlRequest;
using wire::control::ReplyOk;

// Events waiting to be read. Bounded: a command that never reads its events
// must not grow without limit, so beyond `kCapacity` new events are dropped.
class EventQueue {
public:
    static constexpr std::size_t kCapacity = 4096;

    void push(ControlEvent event);
    void close() { events_.close(); }
    // Blocks for the next event; nullopt once closed and drained.
    std::optional<ControlEvent> pop() { return events_.recv(); }
    std::size_t dropped() const { return events_.dropped(); }

private:
    base::channel::Channel<ControlEvent> events_{kCapacity};
};

class ControlClient {
public:
    static base::Result<ControlClient> over_stream(wire::transport::UnixStream stream, const ControlHello& hello);
    // Connects to the local server's control socket.
    static base::Result<ControlClient> connect(const ControlHello& hello);
    // Connects to a control socket at `path`.
    static base::Result<ControlClient> connect_path(const std::filesystem::path& path, const ControlHello& hello);
    // Through the local server to another machine's server.
    static base::Result<ControlClient> routed(wire::router::RouteTarget target, const ControlHello& hello);
    static base::Result<ControlClient> routed_over(wire::transport::UnixStream stream,
                                                   wire::router::RouteTarget target, const ControlHello& hello);

    // No blob goes out; a reply blob is dropped.
    base::Result<ReplyOk> request(ControlRequest request);
    // The next pushed event; nullopt once the connection's reader stopped and
    // every queued event was returned.
    std::optional<ControlEvent> next_event();

    control::ControlClient& inner() { return *client_; }

private:
    ControlClient(std::unique_ptr<control::ControlClient> client, std::shared_ptr<EventQueue> events)
        : client_(std::move(client)), events_(std::move(events)) {}

    std::unique_ptr<control::ControlClient> client_;
    std::shared_ptr<EventQueue> events_;
};

}  // namespace lorv_core::client::cli_control
