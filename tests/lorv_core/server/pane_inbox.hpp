#pragma once
// What one subscriber of a pane receives, collected for tests.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lorv_core/server/pane_channel.hpp"

namespace lorv_testing {

using lorv_core::server::MsgReceiver;
using lorv_core::server::MsgSender;
using lorv_core::wire::protocol::DaemonMsg;

// Collects what a subscriber receives.
struct Inbox {
    MsgReceiver rx;
    std::vector<DaemonMsg> got;
    std::string text;  // Output and Snapshot bytes so far
    // Told the size of each output taken, as a socket's writer lowers its
    // pane's gate by what it wrote; unset, the subscriber is one that never
    // writes anything out.
    std::function<void(std::int64_t)> took;

    bool pump(std::chrono::milliseconds wait = std::chrono::milliseconds(50)) {
        auto m = rx.recv_for(wait);
        if (!m) return false;
        if (auto o = m->get<DaemonMsg::Output>()) {
            text.append(o->bytes.begin(), o->bytes.end());
            if (took) took(std::int64_t(o->bytes.size()));
        }
        if (auto s = m->get<DaemonMsg::Snapshot>()) text.append(s->bytes.begin(), s->bytes.end());
        got.push_back(std::move(*m));
        return true;
    }
    // Waits (at most 30 s) until `pred` holds.
    template <class P>
    bool until(P pred) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pump();
        }
        return true;
    }
    bool saw(std::string_view s) {
        return until([&] { return text.find(s) != std::string::npos; });
    }
    std::optional<std::optional<std::int32_t>> exited() const {
        for (const auto& m : got)
            if (auto e = m.get<DaemonMsg::Exited>()) return e->code;
        return std::nullopt;
    }
};

inline std::pair<MsgSender, Inbox> subscriber() {
    auto [tx, rx] = lorv_core::server::message_channel();
    return {std::move(tx), Inbox{std::move(rx), {}, {}, {}}};
}

}  // namespace lorv_testing
