#include "lorv_core/client/pane_client.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/socket_testing.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace lorv_core::client::pane;
using lorv_core::base::ErrorKind;
using lorv_core::wire::transport::UnixStream;
using lorv_testing::TempDir;
using lorv_testing::TestServer;
using protocol::Bytes;
using protocol::ClientMsg;
using protocol::DaemonMsg;

constexpr std::chrono::milliseconds kShortWait{100};
const protocol::WinSize kSize{80, 24, 8, 16};

Bytes b(std::string_view s) { return Bytes(s.begin(), s.end()); }

ClientMsg next_msg(UnixStream& conn) {
    auto f = protocol::read_frame(conn);
    EXPECT_TRUE(f) << f.error().to_string();
    if (!f) return ClientMsg::Version{};
    auto m = ClientMsg::from_frame(f->kind, std::move(f->payload));
    EXPECT_TRUE(m) << m.error().to_string();
    return m ? *m : ClientMsg(ClientMsg::Version{});
}

std::string wire_of(const std::vector<DaemonMsg>& msgs) {
    Bytes wire;
    protocol::VecWriter w(wire);
    for (const auto& m : msgs) EXPECT_TRUE(m.encode(w));
    return std::string(wire.begin(), wire.end());
}

void send(UnixStream& conn, const std::vector<DaemonMsg>& msgs) {
    // Everything in one write, as a server that batches would send it.
    ASSERT_TRUE(conn.write_all(b(wire_of(msgs))));
}

void wait_for_close(UnixStream& conn) {
    std::uint8_t byte;
    while (true) {
        auto n = conn.read_some(std::span(&byte, 1));
        if (!n || *n == 0) return;
    }
}

// A pane server in a temporary directory that serves `connections` clients
// with `handler`.
struct Fixture {
    TempDir dir;
    fs::path sock = dir.path() / "daemon.sock";
    std::optional<TestServer> server;

    void serve(TestServer::Handler handler, int connections = 1) {
        auto listener = lorv_core::wire::transport::bind_path(sock);
        ASSERT_TRUE(listener) << listener.error().to_string();
        server.emplace(std::move(*listener), std::move(handler), connections);
    }
    PaneClient client(std::chrono::milliseconds wait = kReplyWait) const {
        return PaneClient(PaneClient::Path{sock}, wait);
    }
};

TEST(PaneClient, RequestsGetTheirReplies) {
    Fixture f;
    protocol::PaneProcs procs{{{1, "zsh", 0, true}}, {}, protocol::PortProbe::restricted(), std::nullopt};
    f.serve(
        [&](UnixStream& conn) {
            ClientMsg m = next_msg(conn);
            if (std::holds_alternative<ClientMsg::List>(m.msg))
                send(conn, {DaemonMsg::PaneList{{protocol::PaneInfo{.pane_id = 4, .alive = true}}}});
            else if (auto* q = std::get_if<ClientMsg::QueryProcs>(&m.msg); q && q->pane_id == 4)
                send(conn, {DaemonMsg::Procs{procs}});
            else if (std::holds_alternative<ClientMsg::Version>(m.msg))
                send(conn, {DaemonMsg::Version{protocol::DaemonVersion::current()}});
            else if (m == ClientMsg(ClientMsg::SendInput{4, {}}))
                send(conn, {DaemonMsg::InputAck{999}});  // the id is not compared
            else
                send(conn, {DaemonMsg::Error{"unexpected " + m.debug()}});
        },
        4);
    auto c = f.client();
    auto list = c.list();
    ASSERT_TRUE(list) << list.error().to_string();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].pane_id, 4u);
    auto p = c.procs(4);
    ASSERT_TRUE(p) << p.error().to_string();
    EXPECT_EQ(*p, procs);
    auto v = c.version();
    ASSERT_TRUE(v) << v.error().to_string();
    EXPECT_EQ(v->instance, protocol::process_instance());
    auto sent = c.send_input(4, {});
    EXPECT_TRUE(sent) << sent.error().to_string();
}

TEST(PaneClient, RefusalsAndWrongRepliesBecomeErrors) {
    struct Case {
        DaemonMsg reply;
        ErrorKind kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        {DaemonMsg::Error{"no panes here"}, ErrorKind::Other, "no panes here"},
        {DaemonMsg::Output{b("\x01")}, ErrorKind::InvalidData, "unexpected daemon reply to List: Output([1])"},
        {DaemonMsg::Spawned{1}, ErrorKind::InvalidData, "unexpected daemon reply to List: Spawned { pane_id: 1 }"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.serve([&](UnixStream& conn) {
            next_msg(conn);
            send(conn, {c.reply});
        });
        auto list = f.client().list();
        ASSERT_FALSE(list);
        EXPECT_EQ(list.error().kind(), c.kind);
        EXPECT_EQ(list.error().to_string(), c.text);
    }
}

TEST(PaneClient, KillSendsAndHangsUpWithoutReading) {
    Fixture f;
    std::optional<ClientMsg> got;
    bool closed = false;
    f.serve([&](UnixStream& conn) {
        got = next_msg(conn);
        wait_for_close(conn);
        closed = true;
    });
    ASSERT_TRUE(f.client().kill(12345));
    f.server.reset();
    EXPECT_EQ(got, ClientMsg(ClientMsg::Kill{12345}));
    EXPECT_TRUE(closed);
}

TEST(PaneClient, SpawnReturnsTheSessionWithOutputThatCameAlong) {
    Fixture f;
    std::vector<ClientMsg> got;
    std::vector<std::uint8_t> kinds;
    f.serve(
        [&](UnixStream& conn) {
            auto frame = protocol::read_frame(conn);
            ASSERT_TRUE(frame);
            kinds.push_back(frame->kind);
            got.push_back(*ClientMsg::from_frame(frame->kind, frame->payload));
            send(conn, {DaemonMsg::Spawned{7}, DaemonMsg::Output{b("$ ")}});
            got.push_back(next_msg(conn));
        },
        2);
    auto c = f.client();
    auto session = c.spawn({.size = kSize});
    ASSERT_TRUE(session) << session.error().to_string();
    EXPECT_EQ(session->pane_id(), 7u);
    auto out = session->output().recv();
    ASSERT_TRUE(out) << out.error().to_string();
    EXPECT_EQ(*out, DaemonMsg(DaemonMsg::Output{b("$ ")}));
    ASSERT_TRUE(std::move(*session).kill());

    auto owned = c.spawn({.size = kSize, .owner = "gui"});
    ASSERT_TRUE(owned) << owned.error().to_string();
    ASSERT_TRUE(std::move(*owned).detach());
    f.server.reset();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(kinds, (std::vector<std::uint8_t>{1, 53}));
    EXPECT_EQ(got[1], ClientMsg(ClientMsg::Kill{7}));
    EXPECT_EQ(got[3], ClientMsg(ClientMsg::Detach{}));
}

// A server that keeps the socket open but never answers cannot hang a
// one-shot request; input is acknowledged only once the program took it, so
// its answer is awaited however long that takes.
TEST(PaneClient, SilentServerTimesRequestsOutButNotInput) {
    Fixture f;
    f.serve(
        [&](UnixStream& conn) {
            ClientMsg m = next_msg(conn);
            if (std::holds_alternative<ClientMsg::SendInput>(m.msg)) {
                std::this_thread::sleep_for(kShortWait * 3);
                send(conn, {DaemonMsg::InputAck{4}});
            }
            wait_for_close(conn);
        },
        4);
    auto c = f.client(kShortWait);
    auto list = c.list();
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().kind(), ErrorKind::TimedOut);
    EXPECT_EQ(list.error().to_string(), "no answer to List within 100ms");
    EXPECT_EQ(c.procs(4).error().to_string(), "no answer to QueryProcs within 100ms");
    EXPECT_EQ(c.version().error().to_string(), "no answer to Version within 100ms");
    auto sent = c.send_input(4, {});
    EXPECT_TRUE(sent) << sent.error().to_string();
}

TEST(PaneClient, SpawnFailsOnSilenceRefusalAndStrangeReplies) {
    struct Case {
        std::optional<DaemonMsg> reply;  // none: stay silent
        ErrorKind kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        {std::nullopt, ErrorKind::TimedOut, "no answer to Spawn within 100ms"},
        {DaemonMsg::Error{"too many panes"}, ErrorKind::Other, "daemon refused Spawn: too many panes"},
        {DaemonMsg::Exited{1}, ErrorKind::InvalidData, "unexpected daemon reply to Spawn: Exited { code: Some(1) }"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.serve([&](UnixStream& conn) {
            next_msg(conn);
            if (c.reply) send(conn, {*c.reply});
            wait_for_close(conn);
        });
        auto session = f.client(kShortWait).spawn({.size = kSize});
        ASSERT_FALSE(session) << c.text;
        EXPECT_EQ(session.error().kind(), c.kind);
        EXPECT_EQ(session.error().to_string(), c.text);
    }
}

TEST(PaneClient, ObserveCatchesAnImmediateRefusalAndWaitsOutSilence) {
    struct Case {
        std::string wire;  // raw bytes the server sends first; then it closes
        bool close;
        std::optional<ErrorKind> kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        {wire_of({DaemonMsg::Error{"no such pane 3"}}), false, ErrorKind::Other, "daemon refused Observe: no such pane 3"},
        {std::string("\x03\0\0\0\x08xyz", 8), false, ErrorKind::Other, "daemon refused Observe for pane 3"},
        {"", true, ErrorKind::UnexpectedEof, "the daemon closed the connection without answering Observe for pane 3"},
        {"", false, std::nullopt, ""},
        {wire_of({DaemonMsg::Snapshot{b("screen")}}), false, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.serve([&](UnixStream& conn) {
            EXPECT_EQ(next_msg(conn), ClientMsg(ClientMsg::Observe{3, kSize}));
            if (!c.wire.empty()) {
                ASSERT_TRUE(conn.write_all(b(c.wire)));
            }
            if (c.close) return;
            wait_for_close(conn);
        });
        auto session = f.client(kShortWait).observe(3, kSize);
        if (!c.kind) {
            ASSERT_TRUE(session) << session.error().to_string();
            EXPECT_EQ(session->pane_id(), 3u);
            if (!c.wire.empty()) {
                auto first = session->output().recv();
                ASSERT_TRUE(first);
                EXPECT_EQ(*first, DaemonMsg(DaemonMsg::Snapshot{b("screen")}));
            }
            continue;
        }
        ASSERT_FALSE(session) << c.text;
        EXPECT_EQ(session.error().kind(), *c.kind);
        EXPECT_EQ(session.error().to_string(), c.text);
    }
}

TEST(PaneClient, HandOffSucceedsOnlyWhenTheServerLeavesWithoutAWord) {
    struct Case {
        std::string wire;
        bool close;
        std::optional<ErrorKind> kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"", true, std::nullopt, ""},
        {"", false, ErrorKind::TimedOut, "no answer to Handoff within 100ms"},
        {wire_of({DaemonMsg::Error{"handoff refused"}}), true, ErrorKind::Other, "handoff refused"},
        {std::string("\x05\0\0", 3), true, ErrorKind::UnexpectedEof, "failed to fill whole buffer"},
        {std::string("\x01\0\0\0\x01x", 6), true, ErrorKind::InvalidData, "at line 1 column 1"},
        {std::string("\x01\0\0\0\x01\x37", 6), true, ErrorKind::InvalidData,
         "unexpected daemon reply to Handoff: Spawned { pane_id: 7 }"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.serve([&](UnixStream& conn) {
            EXPECT_EQ(next_msg(conn), ClientMsg(ClientMsg::Handoff{"/opt/new-server"}));
            if (!c.wire.empty()) {
                ASSERT_TRUE(conn.write_all(b(c.wire)));
            }
            if (!c.close) wait_for_close(conn);
        });
        auto r = f.client(kShortWait).hand_off("/opt/new-server");
        if (!c.kind) {
            EXPECT_TRUE(r) << r.error().to_string();
            continue;
        }
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().kind(), *c.kind) << c.text;
        EXPECT_NE(r.error().to_string().find(c.text), std::string::npos) << r.error().to_string();
    }
}

TEST(PaneOutput, SplitsFramesOutOfWhateverArrives) {
    auto pair = UnixStream::pair();
    ASSERT_TRUE(pair);
    auto& [server, client] = *pair;
    PaneOutput out(std::move(client));
    Bytes wire;
    protocol::VecWriter w(wire);
    ASSERT_TRUE(DaemonMsg(DaemonMsg::Output{}).encode(w));
    ASSERT_TRUE(DaemonMsg(DaemonMsg::Cwd{"/w"}).encode(w));
    ASSERT_TRUE(DaemonMsg(DaemonMsg::Output{Bytes(40000, 'x')}).encode(w));
    std::thread writer([&, wire] {
        // Four bytes of the first header, then the rest in uneven pieces.
        std::size_t cuts[] = {4, 1, 3, 9000, wire.size()};
        std::size_t at = 0;
        for (std::size_t cut : cuts) {
            cut = std::min(cut + at, wire.size());
            ASSERT_TRUE(server.write_all(std::span(wire).subspan(at, cut - at)));
            at = cut;
        }
        server.close();
    });
    std::vector<DaemonMsg> got;
    for (int i = 0; i < 3; ++i) {
        auto m = out.recv();
        ASSERT_TRUE(m) << m.error().to_string();
        got.push_back(*m);
    }
    auto end = out.recv();
    writer.join();
    EXPECT_EQ(got[0], DaemonMsg(DaemonMsg::Output{}));
    EXPECT_EQ(got[1], DaemonMsg(DaemonMsg::Cwd{"/w"}));
    EXPECT_EQ(got[2], DaemonMsg(DaemonMsg::Output{Bytes(40000, 'x')}));
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().kind(), ErrorKind::UnexpectedEof);
    EXPECT_EQ(end.error().to_string(), "the daemon closed the pane connection");
}

TEST(PaneOutput, RefusesAnOversizeFrameAndKeepsTheBuffer) {
    auto pair = UnixStream::pair();
    ASSERT_TRUE(pair);
    PaneOutput out(std::move(pair->second));
    ASSERT_TRUE(pair->first.write_all(Bytes{1, 0, 0, 4, 3}));
    auto r = out.recv();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "frame payload exceeds MAX_FRAME");
    EXPECT_EQ(out.buffered(), 5u);
}

TEST(PaneClient, RoutedClientNegotiatesThenSpeaksThePaneChannel) {
    TempDir cfg;
    lorv_testing::ScopedEnv env("LORV_CONFIG_DIR", cfg.path().string());
    namespace router = lorv_core::wire::router;
    struct Case {
        std::string ack;
        std::uint8_t kind;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {R"({"ok":false})", router::kRouteAck, "route refused"},
        {"screen", 2, "expected a route ack, got kind 2"},
        {R"({"ok":true})", router::kRouteAck, std::nullopt},
    };
    for (const auto& c : cases) {
        auto listener = lorv_core::wire::transport::imp_unix::bind();
        ASSERT_TRUE(listener) << listener.error().to_string();
        std::string header;
        {
            TestServer server(std::move(*listener), [&](UnixStream& conn) {
                auto h = protocol::read_frame(conn);
                ASSERT_TRUE(h);
                header = std::string(h->payload.begin(), h->payload.end());
                ASSERT_TRUE(protocol::write_frame(conn, c.kind, b(c.ack)));
                if (c.error) return wait_for_close(conn);
                EXPECT_EQ(next_msg(conn), ClientMsg(ClientMsg::List{}));
                send(conn, {DaemonMsg::PaneList{}});
            });
            auto list = PaneClient(PaneClient::Routed{"ssh", {"box"}}).list();
            if (c.error) {
                ASSERT_FALSE(list);
                EXPECT_EQ(list.error().to_string(), *c.error);
            } else {
                ASSERT_TRUE(list) << list.error().to_string();
                EXPECT_TRUE(list->empty());
            }
        }
        lorv_core::wire::transport::imp_unix::remove_stale_endpoint();
        EXPECT_EQ(header,
                  R"({"target":{"local_stdio":{"program":"ssh","args":["box"]}},"server_command":null,"channel":"pane","action":"forward"})");
    }
}

}  // namespace
