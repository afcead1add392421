#pragma once
// Helpers for tests that run real Unix sockets: environment overrides that
// are put back afterwards, and a small server that serves one connection
// at a time with the test's own handler.

#include <sys/socket.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "lorv_core/wire/transport.hpp"

namespace lorv_testing {

// Accepts `connections` connections on `listener`, one after the other, and
// hands each to `handler` on its own thread. Joined on destruction.
class TestServer {
public:
    using Handler = std::function<void(lorv_core::wire::transport::UnixStream&)>;

    TestServer(lorv_core::wire::transport::UnixListener listener, Handler handler, int connections = 1)
        : listener_(std::move(listener)) {
        thread_ = std::thread([this, handler = std::move(handler), connections] {
            for (int i = 0; i < connections; ++i) {
                auto conn = listener_.accept();
                if (!conn) return;
                handler(*conn);
            }
        });
    }
    ~TestServer() {
        // Wakes an accept that no client will satisfy.
        ::shutdown(listener_.fd(), SHUT_RDWR);
        thread_.join();
    }

private:
    lorv_core::wire::transport::UnixListener listener_;
    std::thread thread_;
};

}  // namespace lorv_testing
