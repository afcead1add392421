#pragma once
// The server's end of a control channel over a real socket pair, for tests of
// the clients: it answers the hello with the given HelloOk, records every
// later message and hands it to `Self::on_message`, which scripts the rest.
// The derived class calls `stop()` first in its destructor, so that no
// message reaches it while its members go.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "lorv_core/wire/control_frames.hpp"
#include "lorv_core/wire/frame.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_testing {

template <class Self>
class ControlPeer {
public:
    using ControlClientMsg = lorv_core::wire::control::ControlClientMsg;
    using ControlServerMsg = lorv_core::wire::control::ControlServerMsg;

    explicit ControlPeer(lorv_core::wire::control::ControlHelloOk ok) : ok_(std::move(ok)) {
        auto pair = *lorv_core::wire::transport::UnixStream::pair();
        client_end = std::move(pair.first);
        end_ = std::move(pair.second);
        thread_ = std::thread([this] { run(); });
    }
    ~ControlPeer() { stop(); }
    ControlPeer(const ControlPeer&) = delete;
    ControlPeer& operator=(const ControlPeer&) = delete;

    void send(const ControlServerMsg& msg) {
        auto f = *msg.to_frame();
        std::lock_guard lock(write_mu_);
        (void)lorv_core::wire::protocol::write_frame(end_, f.kind, f.payload);
    }
    void hang_up() { (void)end_.shutdown(); }

    // Waits (generously) until `n` messages after the hello have arrived.
    std::vector<ControlClientMsg> wait_for(std::size_t n) {
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, std::chrono::seconds(20), [&] { return seen_.size() >= n; });
        return seen_;
    }
    std::vector<ControlClientMsg> seen() {
        std::lock_guard lock(mu_);
        return seen_;
    }

    lorv_core::wire::transport::UnixStream client_end;

protected:
    void stop() {
        hang_up();
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        namespace protocol = lorv_core::wire::protocol;
        namespace smsg = lorv_core::wire::control::smsg;
        if (!protocol::read_frame(end_)) return;
        send(ControlServerMsg{smsg::HelloOk{ok_}});
        for (;;) {
            auto frame = protocol::read_frame(end_);
            if (!frame) return;
            auto msg = ControlClientMsg::from_frame(frame->kind, std::move(frame->payload));
            if (!msg) return;
            {
                std::lock_guard lock(mu_);
                seen_.push_back(*msg);
            }
            cv_.notify_all();
            static_cast<Self&>(*this).on_message(*msg);
        }
    }

    lorv_core::wire::control::ControlHelloOk ok_;
    lorv_core::wire::transport::UnixStream end_;
    std::thread thread_;
    std::mutex write_mu_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<ControlClientMsg> seen_;
};

}  // namespace lorv_testing
