#pragma once
// The multiplexing control client: one control connection shared by any
// number of threads. Each call goes out under a fresh request id and waits
// for the reply with that id; a reader thread (`lorv-control-reader`) hands
// replies to their callers and pushed events to a callback.
//
// Also the process-wide observer through which pushed events reach the
// interface, tagged with the host they came from.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>

#include "lorv_core/config/host_id.hpp"
#include "lorv_core/wire/control_frames.hpp"
#include "lorv_core/wire/link_shutdown.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::client::control {

using EventCallback = std::function<void(wire::control::ControlEvent)>;
using LinkDownCallback = std::function<void()>;

struct CallReply {
    wire::control::ReplyOk reply;
    wire::control::Bytes blob;  // empty when the server sent none
};

// How long a request kind may take by default.
std::chrono::milliseconds default_deadline(const wire::control::ControlRequest& request);

// How long the hello exchange may take.
inline constexpr std::chrono::milliseconds kHandshakeBound{10'000};

class ClientInner;

class ControlClient {
public:
    // Runs the handshake (bounded by kHandshakeBound) and starts the reader.
    // On failure nothing of the connection survives.
    static base::Result<std::unique_ptr<ControlClient>> connect_with(wire::transport::UnixStream read, wire::transport::UnixStream write,
                                                                     std::shared_ptr<wire::control::LinkShutdown> shutdown,
                                                                     const wire::control::ControlHello& hello, EventCallback on_event);
    // Splits a connected stream and continues with connect_with.
    static base::Result<std::unique_ptr<ControlClient>> over_unix(wire::transport::UnixStream stream, const wire::control::ControlHello& hello,
                                                                  EventCallback on_event);

    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;
    ~ControlClient();

    // Sends the request and waits for its reply. Both the write and the wait
    // are bounded by `deadline`; when the wait runs out a Cancel goes out.
    base::Result<CallReply> call_with_deadline(wire::control::ControlRequest request, std::span<const std::uint8_t> blob,
                                               std::chrono::milliseconds deadline);
    base::Result<CallReply> call_full(wire::control::ControlRequest request, std::span<const std::uint8_t> blob = {});
    // As call_full, but an error reply comes back as the server sent it, its
    // wire kind kept (a local error names fewer kinds); only transport
    // failures are errors.
    base::Result<wire::control::ControlReply> call_reply(wire::control::ControlRequest request);

    // Fails every waiting call, shuts the link and waits at most 500 ms for
    // the reader (never when called from the reader itself).
    void close();
    std::chrono::nanoseconds idle_for() const;
    // Called each time the link fails or is closed, and at once when it is
    // already down. Must be safe to call repeatedly and from any thread.
    void on_link_down(LinkDownCallback callback);
    const wire::control::ControlHelloOk& hello_ok() const;
    bool is_alive() const;
    std::uint64_t rtt_micros() const;

private:
    struct RawReply {
        wire::control::ControlReply reply;
        wire::control::Bytes blob;
    };
    base::Result<RawReply> call_raw(wire::control::ControlRequest request, std::span<const std::uint8_t> blob,
                                    std::chrono::milliseconds deadline);
    ControlClient(std::shared_ptr<ClientInner> inner, std::thread reader);

    std::shared_ptr<ClientInner> inner_;
    std::mutex reader_mu_;
    std::optional<std::thread> reader_;
};

// "5s", "500ms".
std::string short_duration(std::chrono::milliseconds d);

// Reads the server's answer to a hello of dialect `version`, waiting at most
// kHandshakeBound, and accepts only a HelloOk of that same dialect.
base::Result<wire::control::ControlHelloOk> read_hello_ok(wire::transport::UnixStream& read, std::uint32_t version);

// --- the process-wide event observer -------------------------------------------

using EventObserver = std::function<void(config::HostId, wire::control::ControlEvent)>;

// Replaces the observer; the old one finishes any call still running.
void set_event_observer(std::shared_ptr<const EventObserver> observer);
// Hands the event to the current observer on this thread, or drops it.
void observe_event(config::HostId host, wire::control::ControlEvent event);

}  // namespace lorv_core::client::control
