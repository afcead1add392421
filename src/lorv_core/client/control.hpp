#pragma once
// The command-line client's control connection: one request at a time, and
// the pushed events read as a stream.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "lorv_core/daemon/control_client.hpp"
#include "lorv_core/daemon/router.hpp"

namespace lorv_core::client::control {

using daemon::control::ControlEvent;
using daemon::control::ControlHello;
using daemon::control::ControlRequest;
using daemon::control::ReplyOk;

// Events waiting to be read. Bounded: a command that never reads its events
// must not grow without limit, so beyond `kCapacity` new events are dropped.
class EventQueue {
public:
    static constexpr std::size_t kCapacity = 4096;

    void push(ControlEvent event);
    void close();
    // Blocks for the next event; nullopt once closed and drained.
    std::optional<ControlEvent> pop();
    std::size_t dropped() const;

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<ControlEvent> items_;
    bool closed_ = false;
    std::size_t dropped_ = 0;
};

class ControlClient {
public:
    static core::Result<ControlClient> over_stream(daemon::transport::UnixStream stream, const ControlHello& hello);
    // Connects to a control socket at `path`.
    static core::Result<ControlClient> connect_path(const std::filesystem::path& path, const ControlHello& hello);
    // Through the local server to another machine's server.
    static core::Result<ControlClient> routed(daemon::router::RouteTarget target, const ControlHello& hello);
    static core::Result<ControlClient> routed_over(daemon::transport::UnixStream stream,
                                                   daemon::router::RouteTarget target, const ControlHello& hello);

    // No blob goes out; a reply blob is dropped.
    core::Result<ReplyOk> request(ControlRequest request);
    // The next pushed event; nullopt once the connection's reader stopped and
    // every queued event was returned.
    std::optional<ControlEvent> next_event();

    daemon::control::ControlClient& inner() { return *client_; }

private:
    ControlClient(std::unique_ptr<daemon::control::ControlClient> client, std::shared_ptr<EventQueue> events)
        : client_(std::move(client)), events_(std::move(events)) {}

    std::unique_ptr<daemon::control::ControlClient> client_;
    std::shared_ptr<EventQueue> events_;
};

}  // namespace lorv_core::client::control
