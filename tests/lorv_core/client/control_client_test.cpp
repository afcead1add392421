// The multiplexing control client over a real socket pair, against a small
// peer that plays the server's side of the channel as each test scripts it.

#include "lorv_core/client/control_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

#include "control_peer.hpp"
#include "lorv_core/client/cli_control.hpp"

namespace {

using namespace lorv_core::wire::control;
using namespace std::chrono_literals;
using lorv_core::base::ErrorKind;
using lorv_core::wire::transport::UnixStream;
namespace protocol = lorv_core::wire::protocol;

ControlHello test_hello() { return ControlHello{CONTROL_VERSION, std::nullopt, "token", "testhost", false}; }

ControlHelloOk hello_ok(std::uint32_t version = CONTROL_VERSION) {
    return ControlHelloOk{version, 6, "peer-build", "/", "/home/peer", {"control"}, "inst"};
}

// The server's end: answers the hello, then hands every later message to the
// test's handler, which may answer through `send`.
class Peer : public lorv_testing::ControlPeer<Peer> {
public:
    using Handler = std::function<void(Peer&, const ControlClientMsg&)>;

    explicit Peer(Handler handler, std::uint32_t version = CONTROL_VERSION)
        : ControlPeer(hello_ok(version)), handler_(std::move(handler)) {}
    ~Peer() { stop(); }

    void on_message(const ControlClientMsg& m) {
        if (handler_) handler_(*this, m);
    }

private:
    Handler handler_;
};

std::uint64_t id_of(const ControlClientMsg& m) {
    return std::visit([](const auto& x) -> std::uint64_t {
        if constexpr (requires { x.req_id; })
            return x.req_id;
        else
            return 0;
    },
                      m.msg);
}

void answer(Peer& p, std::uint64_t id, ReplyOk r) { p.send(ControlServerMsg{smsg::Response{id, ReplyOkBody{std::move(r)}}}); }

// Answers pings with pong, read_file with a blob, anything else not at all.
void pong_peer(Peer& p, const ControlClientMsg& m) {
    if (auto* r = std::get_if<cmsg::Request>(&m.msg)) {
        if (std::holds_alternative<req::Ping>(r->req)) answer(p, r->req_id, reply::Pong{});
        if (std::holds_alternative<req::ReadFile>(r->req))
            p.send(ControlServerMsg{smsg::ResponseBlob{r->req_id, ReplyOkBody{reply::FileMeta{}}, Bytes{'h', 'i'}}});
        if (std::holds_alternative<req::RepoRoot>(r->req))
            p.send(ControlServerMsg{smsg::Response{r->req_id, ReplyErrBody{WireError{WireErrorKind::GitUnavailable, "no git here"}}}});
    }
}

std::unique_ptr<lorv_core::client::control::ControlClient> connect(Peer& peer, lorv_core::client::control::EventCallback cb = nullptr) {
    auto c = lorv_core::client::control::ControlClient::over_unix(std::move(peer.client_end), test_hello(), std::move(cb));
    EXPECT_TRUE(c) << c.error().to_string();
    return c ? std::move(*c) : nullptr;
}

TEST(ControlClient, CallsCarryIdsRepliesAndBlobs) {
    Peer peer(pong_peer);
    auto client = connect(peer);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->hello_ok().home, "/home/peer");
    EXPECT_EQ(client->rtt_micros(), 0u);
    ASSERT_TRUE(client->call_full(req::Ping{}));
    EXPECT_GE(client->rtt_micros(), 1u);
    EXPECT_LT(client->idle_for(), 10s);

    auto file = client->call_full(req::ReadFile{"/f", 10});
    ASSERT_TRUE(file);
    EXPECT_EQ(file->blob, (Bytes{'h', 'i'}));

    auto git = client->call_full(req::RepoRoot{"/r"});
    ASSERT_FALSE(git);
    EXPECT_EQ(git.error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(git.error().message(), "no git here");

    (void)client->call_with_deadline(req::WriteFile{"/w"}, {}, 50ms);
    // The unanswered write is cancelled once its deadline passes; the peer
    // may or may not have read that Cancel yet.
    auto seen = peer.wait_for(4);
    ASSERT_GE(seen.size(), 4u);
    for (std::uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(id_of(seen[i]), i + 1);
        EXPECT_TRUE(std::holds_alternative<cmsg::Request>(seen[i].msg));
    }
    // An empty write still goes out with its (empty) blob.
    EXPECT_TRUE(std::holds_alternative<cmsg::RequestBlob>(seen[3].msg));
}

TEST(ControlClient, DeadlineSendsCancelAndDropsTheLateReply) {
    Peer peer(pong_peer);
    auto client = connect(peer);
    ASSERT_TRUE(client);
    auto r = client->call_with_deadline(req::Status{}, {}, 200ms);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::TimedOut);
    EXPECT_EQ(r.error().message(), "control request 1 timed out after 200ms");
    auto seen = peer.wait_for(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], (ControlClientMsg{cmsg::Cancel{1}}));
    answer(peer, 1, reply::Status{});  // late: nobody waits for it
    EXPECT_TRUE(client->call_full(req::Ping{}));
    EXPECT_TRUE(client->is_alive());
    EXPECT_EQ(lorv_core::client::control::short_duration(5s), "5s");
}

TEST(ControlClient, CloseFailsCallsInFlightAndRunsLinkDownCallbacks) {
    Peer peer(nullptr);  // never answers
    auto client = connect(peer);
    ASSERT_TRUE(client);
    std::atomic<int> downs{0};
    client->on_link_down([&] { ++downs; });
    std::vector<std::future<lorv_core::base::Result<lorv_core::client::control::CallReply>>> calls;
    for (int i = 0; i < 3; ++i)
        calls.push_back(std::async(std::launch::async, [&] { return client->call_with_deadline(req::Ping{}, {}, 60s); }));
    ASSERT_EQ(peer.wait_for(3).size(), 3u);
    client->close();
    std::set<std::string> messages;
    for (auto& f : calls) {
        auto r = f.get();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), ErrorKind::ConnectionReset);
        messages.insert(r.error().message());
    }
    EXPECT_EQ(messages, (std::set<std::string>{"control connection closed by this client (request 1)",
                                               "control connection closed by this client (request 2)",
                                               "control connection closed by this client (request 3)"}));
    EXPECT_GE(downs.load(), 1);
    auto later = client->call_full(req::Ping{});
    EXPECT_EQ(later.error().message(), "control connection is down");
    int before = downs.load();
    client->close();  // again: nothing new fails, the callbacks run once more
    EXPECT_EQ(downs.load(), before + 1);
}

TEST(ControlClient, PeerHangingUpFailsWaitersAndLateCallbacksRunAtOnce) {
    Peer peer([](Peer& p, const ControlClientMsg&) { p.hang_up(); });
    auto client = connect(peer);
    ASSERT_TRUE(client);
    std::promise<void> down;
    client->on_link_down([&, once = std::make_shared<std::once_flag>()] {
        std::call_once(*once, [&] { down.set_value(); });
    });
    auto r = client->call_with_deadline(req::Ping{}, {}, 60s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "control connection lost (request 1)");
    down.get_future().wait();
    bool called = false;
    client->on_link_down([&] { called = true; });
    EXPECT_TRUE(called);
    EXPECT_FALSE(client->is_alive());
}

TEST(ControlClient, SecondHelloOkEndsTheConnection) {
    Peer peer([](Peer& p, const ControlClientMsg&) { p.send(ControlServerMsg{smsg::HelloOk{hello_ok()}}); });
    auto client = connect(peer);
    ASSERT_TRUE(client);
    auto r = client->call_with_deadline(req::Ping{}, {}, 60s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "control peer re-sent its handshake (request 1)");
}

TEST(ControlClient, HandshakeRefusals) {
    Peer old(nullptr, 8);
    auto r = lorv_core::client::control::ControlClient::over_unix(std::move(old.client_end), test_hello(), nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Unsupported);
    EXPECT_EQ(r.error().message(), "control peer (build peer-build) speaks control v8, this build speaks v9");
    EXPECT_TRUE(is_dialect_refusal(r.error().to_string()));

    auto pair = *UnixStream::pair();
    std::thread wrong([&] {
        (void)protocol::read_frame(pair.second);
        auto f = *ControlServerMsg{smsg::Event{event::LayoutResync{}}}.to_frame();
        (void)protocol::write_frame(pair.second, f.kind, f.payload);
    });
    auto bad = lorv_core::client::control::ControlClient::over_unix(std::move(pair.first), test_hello(), nullptr);
    wrong.join();
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), ErrorKind::InvalidData);
    EXPECT_TRUE(bad.error().message().starts_with("control peer answered the handshake with Event(LayoutResync)"))
        << bad.error().message();
}

// A route whose program (ssh) ended says so in a refusal of its own, then
// hangs up. Whether the hang-up comes before the client's hello is written,
// while it is in flight, or after it was read, the client reports the
// route's words; without any, what broke.
TEST(ControlClient, ARouteThatEndedIsReportedInItsOwnWordsAtEveryStepOfTheHandshake) {
    const std::string words = "ssh: Could not resolve hostname nowhere.invalid: Name or service not known";
    enum class Step : std::uint8_t { BeforeTheHello,
                                     AfterTheHello };
    struct Case {
        const char* what;
        Step step;
        bool says;
        ErrorKind kind;
        std::string message;
    };
    const Case cases[] = {
        {"refused and gone before the hello", Step::BeforeTheHello, true, ErrorKind::ConnectionRefused, words},
        {"refused after reading the hello", Step::AfterTheHello, true, ErrorKind::ConnectionRefused, words},
        {"gone without a word before the hello", Step::BeforeTheHello, false, ErrorKind::BrokenPipe, ""},
        {"gone without a word after the hello", Step::AfterTheHello, false, ErrorKind::UnexpectedEof, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto pair = *UnixStream::pair();
        auto refuse = [&] {
            if (c.says) {
                ControlServerMsg msg{smsg::Response{~std::uint64_t{0}, ControlReply{ReplyErrBody{WireError{WireErrorKind::Other, words}}}}};
                auto f = *msg.to_frame();
                ASSERT_TRUE(protocol::write_frame(pair.second, f.kind, f.payload));
            }
            pair.second = UnixStream{};
        };
        std::thread route;
        if (c.step == Step::BeforeTheHello)
            refuse();
        else
            route = std::thread([&] {
                (void)protocol::read_frame(pair.second);
                refuse();
            });
        auto r = lorv_core::client::control::ControlClient::over_unix(std::move(pair.first), test_hello(), nullptr);
        if (route.joinable()) route.join();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), c.kind) << r.error().to_string();
        if (!c.message.empty()) {
            EXPECT_EQ(r.error().message(), c.message);
        }
    }
}

TEST(ControlClient, AWriteThatCannotFinishInTimeFailsTheCallAndDownsTheLink) {
    auto pair = *UnixStream::pair();
    std::promise<void> finished;
    std::thread silent([&] {
        (void)protocol::read_frame(pair.second);
        auto f = *ControlServerMsg{smsg::HelloOk{hello_ok()}}.to_frame();
        (void)protocol::write_frame(pair.second, f.kind, f.payload);
        finished.get_future().wait();  // never reads again
    });
    auto client = lorv_core::client::control::ControlClient::over_unix(std::move(pair.first), test_hello(), nullptr);
    ASSERT_TRUE(client);
    Bytes big(16 << 20, 'x');
    auto r = (*client)->call_with_deadline(req::WriteFile{"/big"}, big, 300ms);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::TimedOut);
    EXPECT_EQ(r.error().message(), "control request 1 timed out after 300ms");
    EXPECT_FALSE((*client)->is_alive());
    EXPECT_EQ((*client)->call_full(req::Ping{}).error().message(), "control connection is down");
    finished.set_value();
    (*client)->close();
    silent.join();
}

TEST(ControlClient, EventsReachTheCallbackAndTheObserver) {
    Peer peer([](Peer& p, const ControlClientMsg& m) {
        p.send(ControlServerMsg{smsg::Event{event::WatchOverflow{4}}});
        answer(p, id_of(m), reply::Pong{});
    });
    std::vector<std::pair<std::uint64_t, ControlEvent>> observed;
    std::mutex mu;
    lorv_core::client::control::set_event_observer(std::make_shared<const lorv_core::client::control::EventObserver>([&](lorv_core::config::HostId h, ControlEvent e) {
        std::lock_guard lock(mu);
        observed.emplace_back(h.value, std::move(e));
    }));
    auto client = connect(peer, [](ControlEvent e) { lorv_core::client::control::observe_event(lorv_core::config::HostId{42}, std::move(e)); });
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->call_full(req::Ping{}));  // the event came first on the stream
    {
        std::lock_guard lock(mu);
        ASSERT_EQ(observed.size(), 1u);
        EXPECT_EQ(observed[0].first, 42u);
        EXPECT_EQ(observed[0].second, ControlEvent(event::WatchOverflow{4}));
    }
    lorv_core::client::control::set_event_observer(nullptr);
    lorv_core::client::control::observe_event(lorv_core::config::HostId{1}, event::LayoutResync{});  // dropped
    std::lock_guard lock(mu);
    EXPECT_EQ(observed.size(), 1u);
}

TEST(ControlClient, CommandLineWrapperStreamsEventsUntilTheLinkEnds) {
    Peer peer([](Peer& p, const ControlClientMsg& m) {
        p.send(ControlServerMsg{smsg::Event{event::Preempted{"w", "desk"}}});
        answer(p, id_of(m), reply::Unit{});
        p.hang_up();
    });
    auto wrapper = lorv_core::client::cli_control::ControlClient::over_stream(std::move(peer.client_end), test_hello());
    ASSERT_TRUE(wrapper);
    auto r = wrapper->request(req::WorkspaceDetach{"w"});
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(*r, ReplyOk(reply::Unit{}));
    auto e = wrapper->next_event();
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, ControlEvent(event::Preempted{"w", "desk"}));
    EXPECT_FALSE(wrapper->next_event());
}

TEST(ControlClient, DroppingTheClientFromItsOwnEventCallbackDoesNotJoinItself) {
    Peer peer(nullptr);
    auto holder = std::make_shared<std::unique_ptr<lorv_core::client::control::ControlClient>>();
    std::promise<void> done;
    auto c = lorv_core::client::control::ControlClient::over_unix(std::move(peer.client_end), test_hello(), [holder, &done](ControlEvent) {
        holder->reset();
        done.set_value();
    });
    ASSERT_TRUE(c);
    *holder = std::move(*c);
    peer.send(ControlServerMsg{smsg::Event{event::LayoutResync{}}});
    done.get_future().wait();
    EXPECT_FALSE(*holder);
}

}  // namespace
