#pragma once
// A pane record on one end of a socket pair, the test playing the server on
// the other end.

#include "pane_fixture.hpp"

namespace pane_testing {

using lorv_core::wire::transport::UnixStream;

inline protocol::Bytes bytes(std::string_view s) { return protocol::Bytes(s.begin(), s.end()); }

inline protocol::Bytes wire(const std::vector<DaemonMsg>& msgs) {
    protocol::Bytes out;
    protocol::VecWriter w(out);
    for (const auto& m : msgs) EXPECT_TRUE(m.encode(w));
    return out;
}

struct Peer {
    UnixStream server;
    std::optional<pt::RemoteTerminal> rt;

    explicit Peer(bool attached = false, protocol::Bytes leading = {}) {
        auto pair = UnixStream::pair();
        EXPECT_TRUE(pair);
        server = std::move(pair->second);
        auto r = pt::RemoteTerminal::from_stream_parts(std::move(pair->first), std::move(leading), attached);
        EXPECT_TRUE(r) << r.error().to_string();
        rt.emplace(std::move(*r));
    }
    void send(const std::vector<DaemonMsg>& msgs) { ASSERT_TRUE(server.write_all(wire(msgs))); }
    void send_raw(const protocol::Bytes& b) { ASSERT_TRUE(server.write_all(b)); }
    pt::PaneState& state() { return *rt->state; }
    std::string text() { return screen(*rt); }

    // Events so far (waits a little for them to settle).
    std::vector<lorv_vt::Event> events_after(std::chrono::milliseconds settle = 150ms) {
        std::this_thread::sleep_for(settle);
        return rt->events.drain();
    }
    // Waits until an event of type E arrives; the events seen on the way are dropped.
    template <class E>
    std::optional<E> wait_event(std::chrono::milliseconds limit = 20s) {
        std::optional<E> got;
        eventually(
            [&] {
                while (auto e = rt->events.try_recv())
                    if (auto* x = std::get_if<E>(&*e)) {
                        got = std::move(*x);
                        return true;
                    }
                return false;
            },
            limit);
        return got;
    }
    // The bytes of the next input the pane wrote (a program's answer), its
    // other frames passed over; none within `limit`.
    std::optional<std::string> next_input(std::chrono::milliseconds limit = 20s) {
        while (auto m = next_client_msg(limit))
            if (auto* in = std::get_if<ClientMsg::Input>(&m->msg)) return std::string(in->bytes.begin(), in->bytes.end());
        return std::nullopt;
    }
    // The next client frame the pane wrote.
    std::optional<ClientMsg> next_client_msg(std::chrono::milliseconds limit = 20s) {
        (void)server.set_read_timeout(limit);
        auto f = protocol::read_frame(server);
        if (!f) return std::nullopt;
        auto m = ClientMsg::from_frame(f->kind, std::move(f->payload));
        if (!m) return std::nullopt;
        return std::move(*m);
    }
};

template <class E>
inline std::size_t count_of(const std::vector<lorv_vt::Event>& events) {
    return std::size_t(std::count_if(events.begin(), events.end(), [](const auto& e) { return std::holds_alternative<E>(e); }));
}

}  // namespace pane_testing
