// The remote host over a real socket pair, against a small peer that plays
// the machine's server with the real control codec: it answers the hello,
// then each request as the test scripts it, and pushes events.

#include "lorv_core/host/remote_host.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

#include "lorv_core/base/log_capture.hpp"
#include "lorv_core/base/overload.hpp"
#include "lorv_core/client/control_peer.hpp"

namespace {

using namespace lorv_core::wire::control;
using namespace lorv_core::host;
using namespace lorv_core::host::remote;
using namespace std::chrono_literals;
using lorv_core::base::ErrorKind;
using lorv_core::wire::transport::UnixStream;
namespace protocol = lorv_core::wire::protocol;

// The client's half of the handshake, the same for every connection in these tests.
ControlHello test_hello() { return ControlHello{CONTROL_VERSION, std::nullopt, "token", "laptop", true}; }

// The peer's half of the handshake. The separator decides how the host joins and judges paths, the
// directory is what home() returns, and the feature list decides whether pane processes are asked
// for at all. Tests change one of these and keep the rest.
ControlHelloOk server_hello(std::string separator = "/", std::vector<std::string> features = {"pane-procs"}) {
    return ControlHelloOk{CONTROL_VERSION, 6, "peer-build", std::move(separator), "/home/far", std::move(features),
                          "inst"};
}

// The machine's server, as far as each test scripts it. The handler runs on
// the peer's thread for every request and may answer, push events or hang up.
class Server : public lorv_testing::ControlPeer<Server> {
public:
    using Handler = std::function<void(Server&, std::uint64_t id, const ControlRequest&, const Bytes& blob)>;

    // A null handler is allowed: the peer then answers the hello and leaves every request without
    // a reply.
    explicit Server(Handler handler, ControlHelloOk ok = server_hello())
        : ControlPeer(std::move(ok)), handler_(std::move(handler)) {}
    // stop() is called here because handler_, which on_message uses on the peer's thread, would
    // already be destroyed by the time a base destructor ran.
    ~Server() { stop(); }

    // Without bytes the reply goes out as a plain Response, with bytes as a ResponseBlob, as for
    // the "hello" that files_server gives to a file read.
    void reply(std::uint64_t id, ReplyOk r, Bytes blob = {}) {
        if (blob.empty())
            send({smsg::Response{id, ReplyOkBody{std::move(r)}}});
        else
            send({smsg::ResponseBlob{id, ReplyOkBody{std::move(r)}, std::move(blob)}});
    }
    void error(std::uint64_t id, WireErrorKind kind, std::string msg) {
        send({smsg::Response{id, ReplyErrBody{WireError{kind, std::move(msg)}}}});
    }
    // An event answers no request and so carries no request id. Watch and git stream events name
    // their target inside the event.
    void event(ControlEvent e) { send({smsg::Event{std::move(e)}}); }

    // The requests seen so far, blobs and cancels left out.
    std::vector<ControlRequest> requests() {
        // Plain requests and those with a blob come out in one list in order of arrival. Keepalive
        // pings are requests too and are counted here, so tests that compare the whole list rely
        // on no ping having been due.
        std::vector<ControlRequest> out;
        for (auto& m : seen()) {
            if (auto* r = std::get_if<cmsg::Request>(&m.msg)) out.push_back(r->req);
            if (auto* rb = std::get_if<cmsg::RequestBlob>(&m.msg)) out.push_back(rb->req);
        }
        return out;
    }

    void on_message(const ControlClientMsg& m) {
        if (!handler_) return;
        // A message holds one alternative, so at most one of these two lines calls the handler,
        // the first with an empty blob. A cancel matches neither and is seen only in the record of
        // messages.
        if (auto* r = std::get_if<cmsg::Request>(&m.msg)) handler_(*this, r->req_id, r->req, {});
        if (auto* rb = std::get_if<cmsg::RequestBlob>(&m.msg)) handler_(*this, rb->req_id, rb->req, rb->blob);
    }

private:
    Handler handler_;
};

// Moves the client end out of the server, so it can be called once per Server. A failed handshake
// is recorded and gives null, which callers check before they go on. The key is what the host's id
// is made from.
std::shared_ptr<RemoteHost> connect(Server& s, Timing timing = {}, std::string_view key = "ssh:me@far:22") {
    auto h = RemoteHost::over_unix(std::move(s.client_end), key, test_hello(), timing);
    EXPECT_TRUE(h) << h.error().to_string();
    return h ? *h : nullptr;
}

// Polls a condition that another thread makes true; a safety net, not a clock.
template <class F>
bool eventually(F f) {
    // At most about 20 seconds. A true condition is evaluated at least twice, so it has to stay
    // true.
    for (int i = 0; i < 2000 && !f(); ++i) std::this_thread::sleep_for(10ms);
    return f();
}

// Collects what a process-wide observer hears while it lives.
class Observed {
public:
    // The observer is one slot for the whole process, so two of these must not live at the same
    // time. Events arrive on another thread, hence the lock around the list.
    Observed() {
        lorv_core::client::control::set_event_observer(std::make_shared<const lorv_core::client::control::EventObserver>([this](HostId id, ControlEvent e) {
            std::lock_guard lock(mu_);
            heard_.emplace_back(id, std::move(e));
            cv_.notify_all();
        }));
    }
    // The registered function points at this object, so it is taken out before the members it
    // writes to are destroyed.
    ~Observed() { lorv_core::client::control::set_event_observer(nullptr); }
    // Returns a copy of everything heard so far: fewer than n after 20 seconds without enough
    // events, or more than n if others came in. Callers therefore check the size.
    std::vector<std::pair<HostId, ControlEvent>> wait_for(std::size_t n) {
        std::unique_lock lock(mu_);
        // The predicate is tested before the first sleep too, so events heard before this call are
        // not missed.
        cv_.wait_for(lock, 20s, [&] { return heard_.size() >= n; });
        return heard_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::pair<HostId, ControlEvent>> heard_;
};

// The negative part of the time checks that a sign survives the trip in both directions of the
// codec.
const Meta kMeta{false, false, 5, MTime{-2, 500'000'000}, true};

// Answers every file, search, git and shell request with fixed data.
void files_server(Server& s, std::uint64_t id, const ControlRequest& r, const Bytes& blob) {
    // Several answers depend on the request, so that a test can tell from the result that an
    // argument arrived. Requests without a case of their own fall to the generic one at the end
    // and get a plain acknowledgement.
    std::visit(lorv_core::base::Overload{
                   [&](const req::ReadDir& q) {
                       // Without a root the entry is "a" with its last flag false; with "/r" it is
                       // "ignored" with the flag true.
                       s.reply(id, reply::Entries{{Entry{q.root ? "ignored" : "a", true, false, q.root.has_value()}}});
                   },
                   [&](const req::Stat&) { s.reply(id, reply::Meta{kMeta}); },
                   [&](const req::Exists& q) { s.reply(id, reply::Bool{q.path == "/there"}); },
                   [&](const req::ReadFile&) { s.reply(id, reply::FileMeta{kMeta}, Bytes{'h', 'e', 'l', 'l', 'o'}); },
                   [&](const req::Canonicalize&) { s.reply(id, reply::Path{"/real/x"}); },
                   [&](const req::Search&) { s.reply(id, reply::Hits{{SearchHit{"x.txt", "/r/x.txt", false, false}}}); },
                   [&](const req::WriteFile&) {
                       // The length is that of the bytes received, so writing three bytes must
                       // come back as 3.
                       s.reply(id, reply::Meta{Meta{false, false, blob.size(), std::nullopt, false}});
                   },
                   [&](const req::RepoRoot& q) {
                       s.reply(id, reply::OptPath{q.path == "/r/x" ? std::optional<std::string>("/r") : std::nullopt});
                   },
                   [&](const req::Git&) {
                       // The explicit length 7 keeps the zero byte in the middle; without it the
                       // string would end at "out". The missing status stands for a process that
                       // left no exit code.
                       s.reply(id, reply::Output{Output{std::nullopt, std::string("out\0put", 7), "err"}});
                   },
                   [&](const req::Shells&) {
                       s.reply(id, reply::Shells{{{{"zsh", "/bin/zsh", {"-l"}, true, false}}, "zsh"}});
                   },
                   [&](const auto&) { s.reply(id, reply::Unit{}); },
               },
               r);
}

// First the results of each operation are checked against the fixed answers, then the list of
// requests the server recorded. The two halves go together: adding, dropping or moving a call
// above means the same change in the expected list.
TEST(RemoteHost, OperationsTravelAsRequestsAndRepliesComeBackAsResults) {
    Server server(files_server);
    auto host = connect(server);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->home(), "/home/far");
    EXPECT_EQ(host->separator(), '/');
    EXPECT_TRUE(host->is_connected());
    EXPECT_EQ(host->join("/a/b", "c"), "/a/b/c");

    EXPECT_EQ(*host->read_dir("/r/src", std::nullopt), (std::vector<Entry>{{"a", true, false, false}}));
    EXPECT_EQ(*host->read_dir("/r/src", "/r"), (std::vector<Entry>{{"ignored", true, false, true}}));
    EXPECT_EQ(*host->stat("/r/x"), kMeta);
    EXPECT_TRUE(host->exists("/there"));
    EXPECT_FALSE(host->exists("/gone"));
    EXPECT_EQ(*host->read_file("/r/x", 100), "hello");
    EXPECT_EQ(*host->canonicalize("/r/./x"), "/real/x");
    EXPECT_EQ(*host->search({"/r", "/s"}, "x", 10, 50, true),
              (std::vector<SearchHit>{{"x.txt", "/r/x.txt", false, false}}));
    // Three bytes with a zero among them, to show that contents are not cut short at the zero.
    auto written = host->write_file("/r/y", std::string("a\0b", 3));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->len, 3u);
    EXPECT_TRUE(host->create_file_new("/r/new"));
    EXPECT_TRUE(host->create_dir("/r/d/e", true));
    EXPECT_TRUE(host->rename("/r/a", "/r/b"));
    EXPECT_TRUE(host->remove("/r/d", false));
    EXPECT_EQ(*host->repo_root("/r/x"), std::optional<std::string>("/r"));
    // A path outside any repository is a good result with nothing in it, not an error.
    EXPECT_EQ(*host->repo_root("/elsewhere"), std::nullopt);
    auto out = host->git("/r", {"status", "--porcelain"});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, std::nullopt);
    EXPECT_EQ(out->stdout_bytes, std::string("out\0put", 7));
    EXPECT_EQ(out->stderr_bytes, "err");
    EXPECT_TRUE(host->git_with_deadline("/r", {"log"}, 3s));
    auto shells = host->shells();
    ASSERT_TRUE(shells);
    EXPECT_EQ(shells->default_name, "zsh");
    ASSERT_EQ(shells->shells.size(), 1u);
    EXPECT_EQ(shells->shells[0].program, "/bin/zsh");
    // A path that is not UTF-8 travels with the bad bytes replaced.
    EXPECT_TRUE(host->stat("/r/\xff"));

    // One request per remote operation, in call order. home, separator, is_connected and join are
    // not in the list because they are answered without asking the server. The 3s deadline travels
    // as 3000, while the plain git call carries none. The byte 0xff in the last path has become
    // the three bytes ef bf bd, the UTF-8 form of the replacement character.
    const std::vector<ControlRequest> expected{
        req::ReadDir{"/r/src", std::nullopt},
        req::ReadDir{"/r/src", "/r"},
        req::Stat{"/r/x"},
        req::Exists{"/there"},
        req::Exists{"/gone"},
        req::ReadFile{"/r/x", 100},
        req::Canonicalize{"/r/./x"},
        req::Search{{"/r", "/s"}, "x", 10, 50, true},
        req::WriteFile{"/r/y"},
        req::CreateFileNew{"/r/new"},
        req::CreateDir{"/r/d/e", true},
        req::Rename{"/r/a", "/r/b"},
        req::Remove{"/r/d", false},
        req::RepoRoot{"/r/x"},
        req::RepoRoot{"/elsewhere"},
        req::Git{"/r", {"status", "--porcelain"}, std::nullopt},
        req::Git{"/r", {"log"}, 3000},
        req::Shells{},
        req::Stat{"/r/\xef\xbf\xbd"},
    };
    EXPECT_EQ(server.requests(), expected);
    // The written bytes go out as the request's blob.
    auto seen = server.seen();
    // Index 8 is the write: it is the ninth message, after two listings, a stat, two exists, a
    // read, a canonicalize and a search. A call added before it shifts this index.
    auto* w = std::get_if<cmsg::RequestBlob>(&seen[8].msg);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->blob, (Bytes{'a', 0, 'b'}));
}

TEST(RemoteHost, AReplyOfTheWrongKindNamesWhatWasRequired) {
    // Acknowledgements where data was wanted, and a pong where an
    // acknowledgement was.
    Server server([](Server& s, std::uint64_t id, const ControlRequest& r, const Bytes&) {
        // Sorts requests by the reply they expect, so that the wrong one can be chosen: those
        // content with an acknowledgement get a Pong, the others get an acknowledgement.
        const bool wants_unit = std::holds_alternative<req::CreateFileNew>(r) || std::holds_alternative<req::CreateDir>(r) ||
                                std::holds_alternative<req::Rename>(r) || std::holds_alternative<req::Remove>(r) ||
                                std::holds_alternative<req::GitStream>(r) || std::holds_alternative<req::WatchSet>(r);
        if (wants_unit)
            s.reply(id, reply::Pong{});
        else
            s.reply(id, reply::Unit{});
    });
    auto host = connect(server);
    ASSERT_TRUE(host);
    const auto& h = *host;
    struct Case {
        std::string required;
        std::function<lorv_core::base::Error()> run;
    };
    // Generic because the operations return different result types; only their error is of
    // interest here. It relies on the call having failed.
    auto err = [](auto r) { return r.error(); };
    // The first text is the end of the expected message, in the words the host uses for that
    // operation. Both git calls share one text, as do the four operations that want an
    // acknowledgement.
    const std::vector<Case> cases{
        {"a directory listing", [&] { return err(h.read_dir("/d", std::nullopt)); }},
        {"file metadata", [&] { return err(h.stat("/f")); }},
        {"file contents", [&] { return err(h.read_file("/f", 10)); }},
        {"a canonical path", [&] { return err(h.canonicalize("/f")); }},
        {"search hits", [&] { return err(h.search({"/"}, "q", 1, 1, false)); }},
        {"the written file's metadata", [&] { return err(h.write_file("/f", "x")); }},
        {"a repository root", [&] { return err(h.repo_root("/f")); }},
        {"a process result", [&] { return err(h.git("/f", {"log"})); }},
        {"a process result", [&] { return err(h.git_with_deadline("/f", {"log"}, 2s)); }},
        {"a shell inventory", [&] { return err(h.shells()); }},
        {"a watch id", [&] { return err(h.watch({"/d"})); }},
        {"an acknowledgement", [&] { return err(h.create_file_new("/f")); }},
        {"an acknowledgement", [&] { return err(h.create_dir("/f", false)); }},
        {"an acknowledgement", [&] { return err(h.rename("/f", "/g")); }},
        {"an acknowledgement", [&] { return err(h.remove("/f", true)); }},
        {"an accepted git stream", [&] { return err(h.git_lines("/f", {"log"}, [](std::string_view) {})); }},
    };
    for (const auto& c : cases) {
        auto e = c.run();
        // Mirrors the choice made in the server's handler: these two texts belong to the requests
        // answered with Pong.
        const std::string got = c.required == "an acknowledgement" || c.required == "an accepted git stream" ? "Pong" : "Unit";
        EXPECT_EQ(e.kind(), ErrorKind::InvalidData) << c.required;
        EXPECT_EQ(e.message(), "control peer answered with " + got + " where " + c.required + " was required");
    }
    // exists gives false rather than an error.
    EXPECT_FALSE(host->exists("/f"));
    // A reply of the wrong kind fails its own call and leaves the link up.
    EXPECT_TRUE(host->is_connected());
}

TEST(RemoteHost, ServerErrorsComeBackWithTheirKindAndMessage) {
    // The mapping is not one to one: NotFound and GitUnavailable both arrive as NotFound, so a
    // caller cannot tell them apart by kind.
    const std::vector<std::pair<WireErrorKind, ErrorKind>> kinds{
        {WireErrorKind::NotFound, ErrorKind::NotFound},
        {WireErrorKind::PermissionDenied, ErrorKind::PermissionDenied},
        {WireErrorKind::AlreadyExists, ErrorKind::AlreadyExists},
        {WireErrorKind::InvalidInput, ErrorKind::InvalidInput},
        {WireErrorKind::NotADirectory, ErrorKind::NotADirectory},
        {WireErrorKind::IsADirectory, ErrorKind::IsADirectory},
        {WireErrorKind::DirectoryNotEmpty, ErrorKind::DirectoryNotEmpty},
        {WireErrorKind::FileTooLarge, ErrorKind::FileTooLarge},
        {WireErrorKind::GitUnavailable, ErrorKind::NotFound},
        {WireErrorKind::TimedOut, ErrorKind::TimedOut},
        {WireErrorKind::ConnectionReset, ErrorKind::ConnectionReset},
        {WireErrorKind::Other, ErrorKind::Other},
    };
    // The path names the wire kind to fail with.
    Server server([&](Server& s, std::uint64_t id, const ControlRequest& r, const Bytes&) {
        std::string path;
        if (auto* st = std::get_if<req::Stat>(&r)) path = st->path;
        if (auto* rf = std::get_if<req::ReadFile>(&r)) path = rf->path;
        // Drops the leading slash and reads the rest as the number of the wire kind: "/7" gives 7,
        // which is FileTooLarge. Only stat and file reads carry a path this far; for another
        // request the number would be missing and stoi would throw.
        const auto k = static_cast<WireErrorKind>(std::stoi(path.substr(1)));
        s.error(id, k, "server says " + path);
    });
    auto host = connect(server);
    ASSERT_TRUE(host);
    for (auto [wire, kind] : kinds) {
        const std::string path = "/" + std::to_string(static_cast<int>(wire));
        auto r = host->stat(path);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), kind) << path;
        EXPECT_EQ(r.error().message(), "server says " + path);
    }
    // The same error through a request that normally answers with a blob.
    auto big = host->read_file("/" + std::to_string(static_cast<int>(WireErrorKind::FileTooLarge)), 4);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().kind(), ErrorKind::FileTooLarge);
    EXPECT_EQ(big.error().message(), "server says /7");
    EXPECT_TRUE(host->is_connected());
}

TEST(RemoteHost, IdIsTheHashOfTheConnectionKey) {
    // Servers a and b are separate connections under one key and must give equal ids, so an id
    // names the machine and not the link. A different key, and the local host, must give other
    // ids.
    Server a(files_server), b(files_server), c(files_server);
    auto ha = connect(a, {}, "ssh:me@far:22");
    auto hb = connect(b, {}, "ssh:me@far:22");
    auto hc = connect(c, {}, "ssh:me@near:22");
    ASSERT_TRUE(ha && hb && hc);
    EXPECT_EQ(ha->id(), hb->id());
    EXPECT_NE(ha->id(), hc->id());
    EXPECT_EQ(ha->id(), HostId::from_connection_key("ssh:me@far:22"));
    EXPECT_NE(ha->id(), HostId::local());
}

TEST(RemoteHost, AbsolutePathsFollowTheServersSeparator) {
    Server win(files_server, server_hello("\\")), posix(files_server);
    auto w = connect(win);
    auto p = connect(posix);
    ASSERT_TRUE(w && p);
    EXPECT_EQ(w->separator(), '\\');
    // With a '\' separator a path is absolute if it starts with either slash, or with a drive
    // letter, a colon and a slash of either kind; "C:x" lacks that slash and is relative. With a
    // '/' separator only a leading '/' counts, so "C:\x" is relative there.
    const std::vector<std::tuple<std::string, bool, bool>> cases{
        // path, on a '\' server, on a '/' server
        {"C:\\x", true, false},
        {"c:/x", true, false},
        {"\\x", true, false},
        {"\\\\share\\x", true, false},
        {"/x", true, true},
        {"C:x", false, false},
        {"x", false, false},
        {"", false, false},
    };
    for (const auto& [path, on_windows, on_posix] : cases) {
        EXPECT_EQ(w->is_absolute(path), on_windows) << path;
        EXPECT_EQ(p->is_absolute(path), on_posix) << path;
    }
    // The separator is added only where the directory does not already end in one, and a '/' at
    // the end counts even on a '\' server.
    EXPECT_EQ(w->join("C:\\dir", "x"), "C:\\dir\\x");
    EXPECT_EQ(w->join("C:/dir/", "x"), "C:/dir/x");
}

TEST(RemoteHost, ARequestPastItsDeadlineTimesOutAndIsCancelled) {
    Server server(nullptr);  // never answers
    auto host = connect(server);
    ASSERT_TRUE(host);
    // The short limit applies to this one call, so the test does not wait for the ordinary one.
    auto r = host->git_with_deadline("/r", {"log"}, 200ms);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::TimedOut);
    // The handshake uses up no request id, so the first request is number 1. The cancel below has
    // to name the same id, or the server would go on working for a caller that has left.
    EXPECT_EQ(r.error().message(), "control request 1 timed out after 200ms");
    // Two messages are awaited, the request and then its cancel, since the peer may take in the
    // cancel only after the call has returned.
    auto seen = server.wait_for(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], (ControlClientMsg{cmsg::Cancel{1}}));
    // One late answer does not condemn the link.
    EXPECT_TRUE(host->is_connected());
}

TEST(RemoteHost, HandshakeOfAnotherDialectIsRefused) {
    auto ok = server_hello();
    ok.control_version = CONTROL_VERSION + 1;
    Server server(files_server, ok);
    // Calls over_unix directly, because connect() would record the refusal as a test failure.
    auto h = RemoteHost::over_unix(std::move(server.client_end), "k", test_hello());
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error().kind(), ErrorKind::Unsupported);
}

TEST(RemoteHost, LinkLatencyIsAbsentUntilAPingSucceedsAndOutlivesTheLink) {
    // Atomic because the test's thread sets it while the peer's thread reads it.
    std::atomic<bool> answer_pings{false};
    Server server([&](Server& s, std::uint64_t id, const ControlRequest&, const Bytes&) {
        if (answer_pings)
            s.reply(id, reply::Pong{});
        else
            s.error(id, WireErrorKind::Other, "not now");
    });
    auto host = connect(server);
    ASSERT_TRUE(host);
    lorv_testing::LogCapture logs;
    // link_rtt sends a ping itself. The server refuses this one, so there is no latency to give
    // yet and the reason goes to the log.
    EXPECT_EQ(host->link_rtt(), std::nullopt);
    bool logged = false;
    for (const auto& l : logs.lines())
        logged |= l == "lorv_core::host | could not ping " + host->id().debug() + ": not now";
    EXPECT_TRUE(logged);

    answer_pings = true;
    auto rtt = host->link_rtt();
    ASSERT_TRUE(rtt);
    // Over a socket pair the answer can be very quick, but a measured latency is not reported as
    // less than a microsecond.
    EXPECT_GE(*rtt, 1us);

    server.hang_up();
    ASSERT_TRUE(eventually([&] { return !host->is_connected(); }));
    // With the link down the last measured value is given again. The count below covers the
    // refused ping and the answered one, so this call sent nothing.
    EXPECT_EQ(host->link_rtt(), rtt);
    EXPECT_EQ(server.requests().size(), 2u);  // nothing sent on a dead link
}

TEST(RemoteHost, AfterTheLinkWentDownEverythingFailsAtOnce) {
    Server server(files_server);
    auto host = connect(server);
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->stat("/r/x"));
    server.hang_up();
    // The hang-up is noticed on another thread, so the test waits for the host to see it. Before
    // that a request could still fail in a different way.
    ASSERT_TRUE(eventually([&] { return !host->is_connected(); }));
    EXPECT_FALSE(host->exists("/there"));
    // This server does offer pane processes, so the null comes from the dead link and not from a
    // missing feature.
    EXPECT_EQ(host->pane_procs(3), nullptr);
    auto r = host->stat("/r/x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::ConnectionReset);
    // The same message for a plain request and for a stream: both are refused before anything is
    // sent. A stream that was already running ends with another message.
    EXPECT_EQ(r.error().message(), "control connection is down");
    auto lines = host->git_lines("/r", {"log"}, [](std::string_view) {});
    ASSERT_FALSE(lines);
    EXPECT_EQ(lines.error().message(), "control connection is down");
}

TEST(RemoteHost, DroppingTheHostClosesItsLink) {
    Server server(files_server);
    Timing t;
    t.tick = 10ms;
    auto host = connect(server, t);
    ASSERT_TRUE(host);
    // Held weakly, since a shared pointer here would itself keep the connection alive and the wait
    // below could not succeed.
    std::weak_ptr<lorv_core::client::control::ControlClient> client = host->client();
    host.reset();
    // Neither the keepalive nor the event router keeps the connection.
    EXPECT_TRUE(eventually([&] { return client.expired(); }));
}

TEST(RemoteHost, PaneProcessesAreAskedForOnlyWhenTheServerOffersThem) {
    const lorv_core::wire::protocol::PaneProcs procs{
        {{42, "zsh", 0, false}, {43, "vim", 1, true}}, {{8080, 43, "vim", "127.0.0.1"}}, {}, std::nullopt};
    // Pane 7 gets real data, pane 8 an error, and pane 9 a reply of the wrong kind.
    auto handler = [&](Server& s, std::uint64_t id, const ControlRequest& r, const Bytes&) {
        if (auto* q = std::get_if<req::PaneProcs>(&r); q && q->pane_id == 7)
            s.reply(id, reply::PaneProcs{procs});
        else if (q && q->pane_id == 8)
            s.error(id, WireErrorKind::NotFound, "no pane 8");
        else
            s.reply(id, reply::Unit{});
    };
    // Both servers share the handler and differ only in the feature list, so any difference in
    // behaviour comes from that list.
    Server without(handler, server_hello("/", {})), with(handler);
    auto plain = connect(without);
    auto able = connect(with);
    ASSERT_TRUE(plain && able);

    EXPECT_EQ(plain->pane_procs(7), nullptr);
    // Without the feature the host answers null by itself and sends no request.
    EXPECT_TRUE(without.requests().empty());

    lorv_testing::LogCapture logs;
    auto got = able->pane_procs(7);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, procs);
    EXPECT_EQ(able->pane_procs(8), nullptr);
    // A server error and a reply of the wrong kind look alike to the caller, both null. The log
    // lines checked below are what tells them apart.
    EXPECT_EQ(able->pane_procs(9), nullptr);
    EXPECT_EQ(with.requests(), (std::vector<ControlRequest>{req::PaneProcs{7}, req::PaneProcs{8}, req::PaneProcs{9}}));
    auto lines = logs.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "lorv_core::host | could not read pane 8's processes: no pane 8"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "lorv_core::host | PaneProcs answered with Unit"),
              lines.end());
}

// --- the keepalive ----------------------------------------------------------------

TEST(RemoteHostKeepalive, ASilentLinkGetsOnePingAndIsClosed) {
    Server server([](Server& s, std::uint64_t id, const ControlRequest& r, const Bytes&) {
        if (std::holds_alternative<req::GitStream>(r)) s.reply(id, reply::Unit{});  // and then nothing
    });
    lorv_testing::LogCapture logs;
    // Scaled down: a second ping could only come after the link is declared dead.
    Timing t;
    // The first ping is due after 300ms of silence and the next at least 150ms later, at 450ms,
    // which is when the link is given up. The ping's own deadline of 100ms passes before that.
    t.tick = 10ms;
    t.ping_after = 300ms;
    t.ping_gap = 150ms;
    t.dead_after = 450ms;
    t.ping_deadline = 100ms;
    auto host = connect(server, t);
    ASSERT_TRUE(host);
    // git_lines blocks until its stream ends, so it runs on a thread of its own while this one
    // watches the link. It ends through the closing of the link, not through an answer.
    auto stream = std::async(std::launch::async, [&] { return host->git_lines("/r", {"log"}, [](std::string_view) {}); });
    ASSERT_TRUE(eventually([&] { return !host->is_connected(); }));
    auto r = stream.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "the control connection closed mid-stream");

    int pings = 0;
    // Each ping adds one and other requests add zero; the GitStream request is in the list as
    // well.
    for (const auto& q : server.requests()) pings += std::holds_alternative<req::Ping>(q);
    EXPECT_EQ(pings, 1);
    bool dead = false;
    // The length of the silence varies from run to run, so only the text before and after it is
    // compared.
    for (const auto& l : logs.lines())
        dead |= l.starts_with("lorv_core::host | control link silent for ") &&
                l.ends_with("s; treating it as dead");
    EXPECT_TRUE(dead);
}

TEST(RemoteHostKeepalive, AnsweredPingsKeepAQuietLinkOpen) {
    Server server([](Server& s, std::uint64_t id, const ControlRequest& r, const Bytes&) {
        if (std::holds_alternative<req::Ping>(r)) s.reply(id, reply::Pong{});
    });
    Timing t;
    t.tick = 10ms;
    t.ping_after = 100ms;
    t.ping_gap = 50ms;
    t.dead_after = 2s;
    auto host = connect(server, t);
    ASSERT_TRUE(host);
    // The test makes no request of its own, so the messages that arrive have to be pings. Three of
    // them show that pinging goes on after an answer.
    auto seen = server.wait_for(3);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_TRUE(host->is_connected());
    for (const auto& m : seen) {
        auto* r = std::get_if<cmsg::Request>(&m.msg);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(std::holds_alternative<req::Ping>(r->req));
    }
}

TEST(RemoteHostKeepalive, DurationsRenderAsTheLogShowsThem) {
    // The largest unit that gives at least 1 is used, with trailing zeros dropped: 45s and 250ms
    // is 45.25s, while 300ms stays in milliseconds and 1500us becomes 1.5ms.
    EXPECT_EQ(duration_debug(45s + 250ms), "45.25s");
    EXPECT_EQ(duration_debug(45s), "45s");
    EXPECT_EQ(duration_debug(300ms), "300ms");
    EXPECT_EQ(duration_debug(1500us), "1.5ms");
    EXPECT_EQ(duration_debug(12us), "12\u00b5s");
    EXPECT_EQ(duration_debug(7ns), "7ns");
}

// --- watches ----------------------------------------------------------------------

// Opens watches 7, 9, ... in turn and acknowledges everything else.
Server::Handler watch_server() {
    // The counter is held by pointer because a std::function needs a copyable callable and an
    // atomic cannot be copied. Copies of the handler therefore share one sequence.
    return [next = std::make_shared<std::atomic<std::uint64_t>>(7)](Server& s, std::uint64_t id,
                                                                    const ControlRequest& r, const Bytes&) {
        // fetch_add returns the value before the step, so the first watch is 7 and the second 9.
        // The 8 between them stays free for a test to use as an unknown id.
        if (std::holds_alternative<req::WatchOpen>(r))
            s.reply(id, reply::WatchId{next->fetch_add(2)});
        else
            s.reply(id, reply::Unit{});
    };
}

std::optional<PathBatch> next_batch(BatchReceiver& rx) {
    // Gives nothing both when the queue has ended and when 20 seconds pass without a batch.
    return rx.recv_until(std::chrono::steady_clock::now() + 20s);
}

TEST(RemoteWatch, EventsReachTheSubscriptionOfTheirId) {
    Server server(watch_server());
    auto host = connect(server);
    ASSERT_TRUE(host);
    auto first = host->watch({"/r/a", "/r/b"});
    auto second = host->watch({"/r/c"});
    ASSERT_TRUE(first && second);

    // Registered before the first event is sent, so that none of those meant for the observer goes
    // by unheard.
    Observed observed;
    server.event(event::Watch{9, {"/r/c/x"}});
    server.event(event::Watch{7, {}});            // empty: dropped
    server.event(event::Watch{8, {"/nowhere"}});  // unknown: dropped
    server.event(event::Watch{7, {"/r/a/y", "/r/b"}});
    // An overflow says that changes were lost and names no path. The host turns it into a batch of
    // the watched directories themselves, here "/r/a" and "/r/b", so that the subscriber looks at
    // them again.
    server.event(event::WatchOverflow{7});
    server.event(event::WatchOverflow{8});
    server.event(event::PaneExited{4, 0});
    server.event(event::LayoutResync{});

    // Each subscription has a queue of its own, so the second can be read first although the
    // batches were sent in another order.
    EXPECT_EQ(next_batch(second->batches), (PathBatch{"/r/c/x"}));
    EXPECT_EQ(next_batch(first->batches), (PathBatch{"/r/a/y", "/r/b"}));
    EXPECT_EQ(next_batch(first->batches), (PathBatch{"/r/a", "/r/b"}));  // the overflow
    // Everything else reaches the interface under this host's id, in order.
    auto heard = observed.wait_for(2);
    // Eight events were sent and two reach the observer: watch events, including those for the
    // unknown id 8, are not passed on to it.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].first, host->id());
    EXPECT_EQ(heard[0].second, (ControlEvent{event::PaneExited{4, 0}}));
    EXPECT_EQ(heard[1].second, (ControlEvent{event::LayoutResync{}}));
    // Events are routed in the order they came. The last of them has been heard above, so an empty
    // queue now means that the empty batch and the unknown ids were really dropped and are not
    // just late.
    EXPECT_EQ(first->batches.try_recv(), std::nullopt);
    EXPECT_EQ(second->batches.try_recv(), std::nullopt);

    // A new set of directories is what a later overflow reports.
    ASSERT_TRUE(first->handle->set_dirs({"/r/z"}));
    server.event(event::WatchOverflow{7});
    EXPECT_EQ(next_batch(first->batches), (PathBatch{"/r/z"}));
    // The events caused no requests. The change of directories went out under the id the server
    // gave to the first watch.
    EXPECT_EQ(server.requests(), (std::vector<ControlRequest>{req::WatchOpen{{"/r/a", "/r/b"}}, req::WatchOpen{{"/r/c"}},
                                                              req::WatchSet{7, {"/r/z"}}}));
}

TEST(RemoteWatch, ARefusedChangeKeepsTheOldDirectories) {
    Server server([](Server& s, std::uint64_t id, const ControlRequest& r, const Bytes&) {
        // The watch opens normally, but a change to it is answered with a Pong, which does not
        // count as an acknowledgement.
        if (std::holds_alternative<req::WatchOpen>(r))
            s.reply(id, reply::WatchId{3});
        else if (std::holds_alternative<req::WatchSet>(r))
            s.reply(id, reply::Pong{});
        else
            s.reply(id, reply::Unit{});
    });
    auto host = connect(server);
    ASSERT_TRUE(host);
    auto sub = host->watch({"/old"});
    ASSERT_TRUE(sub);
    auto r = sub->handle->set_dirs({"/new"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData);
    EXPECT_EQ(r.error().message(), "control peer answered with Pong where an acknowledgement was required");
    // The overflow brings to light which directories the client holds for this watch: had it
    // stored "/new" before the answer was checked, that is what the batch would say.
    server.event(event::WatchOverflow{3});
    EXPECT_EQ(next_batch(sub->batches), (PathBatch{"/old"}));
}

TEST(RemoteWatch, DestroyingTheHandleEndsTheQueueAndClosesTheWatch) {
    Server server(watch_server());
    auto host = connect(server);
    ASSERT_TRUE(host);
    auto sub = host->watch({"/r"});
    ASSERT_TRUE(sub);
    // Only the handle goes. The batches belong to the subscription, so the queue can still be read
    // to its end.
    sub->handle.reset();
    EXPECT_EQ(next_batch(sub->batches), std::nullopt);
    EXPECT_EQ(server.requests(), (std::vector<ControlRequest>{req::WatchOpen{{"/r"}}, req::WatchClose{7}}));

    // With the link down the queue still ends, and nothing is sent.
    auto other = host->watch({"/s"});
    ASSERT_TRUE(other);
    server.hang_up();
    ASSERT_TRUE(eventually([&] { return !host->is_connected(); }));
    other->handle.reset();
    EXPECT_EQ(next_batch(other->batches), std::nullopt);
    // Two opens and one close. The second close is missing because the link was already down when
    // its handle was destroyed.
    EXPECT_EQ(server.requests().size(), 3u);
}

// --- git streams ------------------------------------------------------------------

// Accepts every stream and plays `script` for it on the peer's thread.
Server::Handler stream_server(std::function<void(Server&, std::uint64_t stream)> script) {
    // Accepts the stream first and then runs the script, so its events follow the acceptance on
    // the wire. The script gets the stream's id, which the client chose and which is separate from
    // the request id. Requests of other kinds get no answer.
    return [script = std::move(script)](Server& s, std::uint64_t id, const ControlRequest& r, const Bytes&) {
        auto* g = std::get_if<req::GitStream>(&r);
        if (!g) return;
        s.reply(id, reply::Unit{});
        script(s, g->id);
    };
}

// Returns the lines and puts the outcome into result, because lines delivered before a failure
// matter to the tests as much as the failure.
std::vector<std::string> collect(RemoteHost& host, lorv_core::base::Result<std::optional<std::int32_t>>& result) {
    std::vector<std::string> lines;
    result = host.git_lines("/r", {"log", "--oneline"}, [&](std::string_view l) { lines.emplace_back(l); });
    return lines;
}

TEST(RemoteGitStream, LinesArriveInOrderAcrossChunkBoundaries) {
    Server server(stream_server([](Server& s, std::uint64_t stream) {
        s.event(event::GitChunk{stream + 100, "not ours\n"});  // an unknown stream: dropped
        // The second line is split across two chunks: "abc2 sec" waits for "ond" and loses both
        // "\r" and "\n", giving "abc2 second". The last line has no newline and is delivered when
        // the stream ends.
        s.event(event::GitChunk{stream, "abc1 first\nabc2 sec"});
        s.event(event::GitChunk{stream, "ond\r\n"});
        s.event(event::GitChunk{stream, "abc3 third\nabc4 no newline"});
        s.event(event::GitEnd{stream, 3, false});
    }));
    auto host = connect(server);
    ASSERT_TRUE(host);
    lorv_core::base::Result<std::optional<std::int32_t>> result;
    auto lines = collect(*host, result);
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(*result, 3);  // a failing git is still a finished stream
    EXPECT_EQ(lines, (std::vector<std::string>{"abc1 first", "abc2 second", "abc3 third", "abc4 no newline"}));

    // Each stream takes the next id.
    ASSERT_TRUE(collect(*host, result).size() == 4 && result);
    // The client numbers its streams itself, from 1 upwards, and sends no deadline with them.
    EXPECT_EQ(server.requests(), (std::vector<ControlRequest>{req::GitStream{1, "/r", {"log", "--oneline"}, std::nullopt},
                                                              req::GitStream{2, "/r", {"log", "--oneline"}, std::nullopt}}));
}

TEST(RemoteGitStream, AnEndWithoutExitCodeOrWithTheFailedFlag) {
    std::atomic<int> mode{0};
    Server server(stream_server([&](Server& s, std::uint64_t stream) {
        s.event(event::GitChunk{stream, "one\ntwo"});
        // The failed flag is set in the second round only. Both rounds end without an exit code,
        // so the flag alone turns the ending into an error.
        s.event(event::GitEnd{stream, std::nullopt, mode == 1});
    }));
    auto host = connect(server);
    ASSERT_TRUE(host);
    lorv_core::base::Result<std::optional<std::int32_t>> result;
    EXPECT_EQ(collect(*host, result), (std::vector<std::string>{"one", "two"}));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt);  // ended by a signal

    mode = 1;
    // The lines from before the failure are still delivered, including the unfinished "two".
    EXPECT_EQ(collect(*host, result), (std::vector<std::string>{"one", "two"}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::Other);
    EXPECT_EQ(result.error().message(), "the server could not run git");
}

TEST(RemoteGitStream, LosingTheLinkEndsTheStreamAfterWhatWasQueued) {
    Server server(stream_server([](Server& s, std::uint64_t stream) {
        s.event(event::GitChunk{stream, "a\nb\n"});
        s.event(event::GitChunk{stream, "c\n"});
        // The link is cut right behind the chunks and without an end event, so the host has to
        // finish what is queued and then report the loss.
        s.hang_up();
    }));
    auto host = connect(server);
    ASSERT_TRUE(host);
    lorv_core::base::Result<std::optional<std::int32_t>> result;
    EXPECT_EQ(collect(*host, result), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::Other);
    EXPECT_EQ(result.error().message(), "the control connection closed mid-stream");

    EXPECT_TRUE(collect(*host, result).empty());
    ASSERT_FALSE(result);
    // A link lost during a stream gives Other; a stream asked for on a dead link gives
    // ConnectionReset, as it was never begun.
    EXPECT_EQ(result.error().kind(), ErrorKind::ConnectionReset);
    EXPECT_EQ(result.error().message(), "control connection is down");
}

TEST(RemoteGitStream, AConsumerThatFallsBehindLosesTheStreamAfterTheQueuedChunks) {
    Server server(stream_server([](Server& s, std::uint64_t stream) {
        // Each chunk is "line-0000" and a newline, ten bytes, so the hundred make 1000 bytes and
        // are sent without a pause.
        for (int i = 0; i < 100; ++i) s.event(event::GitChunk{stream, fmt::format("line-{:04}\n", i)});
        s.event(event::GitEnd{stream, 0, false});
        s.event(event::LayoutResync{});  // tells the test everything was routed
    }));
    Timing t;
    // Room for six chunks of ten bytes; a seventh would make 70. The stalled consumer below is
    // sure to be overrun.
    t.stream_queue_limit = 64;
    auto host = connect(server, t);
    ASSERT_TRUE(host);
    std::promise<void> routed;
    auto routed_future = routed.get_future().share();
    // The function refers to the promise on this stack, so it is unregistered as soon as the
    // stream has ended. LayoutResync is sent once here; a second set_value would throw.
    lorv_core::client::control::set_event_observer(std::make_shared<const lorv_core::client::control::EventObserver>([&](HostId, ControlEvent e) {
        if (std::holds_alternative<event::LayoutResync>(e)) routed.set_value();
    }));
    std::vector<std::string> lines;
    // Taking the first line blocks until the observer has heard the final event. By then the
    // remaining chunks have been routed against a queue that nobody was emptying.
    auto r = host->git_lines("/r", {"log"}, [&](std::string_view l) {
        if (lines.empty()) routed_future.wait_for(20s);  // stop taking until every chunk arrived
        lines.emplace_back(l);
    });
    lorv_core::client::control::set_event_observer(nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Other);
    EXPECT_EQ(r.error().message(), "the git stream outran this client by more than 64 queued bytes");
    // What was queued before the overflow is delivered first, in order.
    ASSERT_GE(lines.size(), 2u);
    // How much was delivered depends on when the first chunk was taken, so only bounds are
    // checked: at least something beyond the first line, and not the whole stream. The loop below
    // shows there is no gap before the cut.
    ASSERT_LT(lines.size(), 100u);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], fmt::format("line-{:04}", i));
    // The ordinary limit, 32 times 1024 times 1024 bytes, which this test lowers to 64 through
    // Timing.
    EXPECT_EQ(kStreamQueueLimit, 33554432u);
}

TEST(RemoteGitStream, SilenceEndsAStreamButSteadyChunksDoNot) {
    Timing t;
    t.stream_silence = 300ms;
    // The reply to the request arrives in time, so it is the stream's own limit that ends the call
    // and not a request deadline.
    Server silent(stream_server([](Server&, std::uint64_t) {}));  // accepted, then nothing
    auto host = connect(silent, t);
    ASSERT_TRUE(host);
    lorv_core::base::Result<std::optional<std::int32_t>> result;
    EXPECT_TRUE(collect(*host, result).empty());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::TimedOut);
    EXPECT_EQ(result.error().message(), "the git stream went silent for 300ms while the link stayed up");

    // The limit starts again with every message: six chunks, each well
    // inside it, outlast it together.
    t.stream_silence = 2s;
    // Six pauses of 400ms add up to 2.4 seconds, more than the 2 second limit, while the longest
    // silence stays at about 0.4. A limit on the whole stream would cut it off before the end.
    Server steady(stream_server([](Server& s, std::uint64_t stream) {
        for (int i = 0; i < 6; ++i) {
            std::this_thread::sleep_for(400ms);
            s.event(event::GitChunk{stream, "tick\n"});
        }
        s.event(event::GitEnd{stream, 0, false});
    }));
    // Timing is passed by value, so changing t for this host did not touch the first one.
    auto host2 = connect(steady, t);
    ASSERT_TRUE(host2);
    EXPECT_EQ(collect(*host2, result).size(), 6u);
    EXPECT_TRUE(result);
}

}  // namespace
