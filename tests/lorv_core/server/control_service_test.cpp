// The control service over its real socket in a temporary directory, with
// the real control client (and raw frames where ordering on the wire is what
// is tested).

#include "lorv_core/server/control_service.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <thread>

#include "lorv_core/client/control_client.hpp"
#include "lorv_core/host/local_host.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/wire/frame.hpp"
#include "lorv_core/wire/socket_testing.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

using namespace lorv_core::server::control_service;
using namespace std::chrono_literals;
using lorv_core::base::ErrorKind;
using lorv_core::wire::transport::UnixStream;
namespace control = lorv_core::wire::control;
namespace protocol = lorv_core::wire::protocol;
namespace machine = lorv_core::layout::machine;
namespace req = control::req;
namespace reply = control::reply;
namespace fs = std::filesystem;

// Pushed events as they arrive, with a bounded wait for the one a test needs.
class Events {
public:
    // The returned function keeps a bare pointer to this object, so an Events has to outlive the
    // client it is given to. The tests declare it before the client, since locals are destroyed in
    // reverse order. The lock allows the client to deliver events from a thread of its own.
    lorv_core::client::control::EventCallback callback() {
        return [this](control::ControlEvent e) {
            std::lock_guard lock(mu_);
            events_.push_back(std::move(e));
            cv_.notify_all();
        };
    }
    // The predicate runs with the mutex held and gets the list directly. It must not call all() or
    // wait(), which lock the same mutex.
    template <class P>
    bool wait(P pred) {
        std::unique_lock lock(mu_);
        // The predicate is tried before the first sleep, so an event that came earlier is not
        // missed. Events are not removed, so it sees the whole history, also what earlier steps of
        // the test caused. The result is false after 30 seconds.
        return cv_.wait_for(lock, 30s, [&] { return pred(events_); });
    }
    // Gives a copy, so that a test can go through it without the lock while more events arrive.
    std::vector<control::ControlEvent> all() {
        std::lock_guard lock(mu_);
        return events_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<control::ControlEvent> events_;
};

template <class E>
std::vector<E> of(const std::vector<control::ControlEvent>& events) {
    std::vector<E> out;
    for (const auto& e : events)
        if (auto* x = std::get_if<E>(&e)) out.push_back(*x);
    return out;
}

// A fixed set of panes standing in for the server's registry.
class FixedPanes final : public PaneDirectory {
public:
    // Has to be filled before agent states or processes are asked for: both look at infos.at(0),
    // which throws on an empty list. The handshake test leaves it empty because it asks for
    // neither.
    std::vector<protocol::PaneInfo> infos;
    std::uint64_t pane_count() const override { return infos.size(); }
    std::vector<protocol::PaneInfo> panes() const override { return infos; }
    std::vector<control::PaneAgentState> agent_states() const override {
        return {control::PaneAgentState{infos.at(0).pane_id, std::nullopt, {}}};
    }
    // Only the first pane has a process. Another id gives an empty list and no error, which the
    // status test checks with id 99.
    protocol::PaneProcs pane_procs(std::uint64_t id) const override {
        protocol::PaneProcs p;
        if (id == infos.at(0).pane_id) p.procs.push_back(protocol::ProcEntry{42, "sh", 0, true});
        return p;
    }
};

// Runs the service inside the test process on a socket of its own. The order of the members
// matters: dir exists before sock names a path in it, and listener comes last, so it is destroyed
// first, while the store, the services and the directory it works with are still there.
struct Service {
    lorv_testing::TempDir dir;
    // Nothing here creates the directory "s". Starting the listener has to do it, and the socket
    // test checks that it comes out with mode 0700.
    lorv_testing::ScopedEnv sock{"LORV_CONTROL_SOCK", (dir.path() / "s" / "control.sock").string()};
    std::shared_ptr<machine::MachineStore> store;
    Services services;
    std::unique_ptr<sock::ControlListener> listener;

    explicit Service(bool with_store = true, std::shared_ptr<PaneDirectory> panes = nullptr) {
        // Some tests end connections the server may still be writing to. The default action of
        // SIGPIPE would end the whole test program; with the signal ignored, such a write fails
        // with an error instead.
        lorv_core::platform::process::ignore_sigpipe();
        if (with_store) store = machine::MachineStore::open(dir.path() / "machine.json");
        // Without a store the pointer stays null, which gives a service that refuses tree
        // requests. Tests look into services.attachments later to see the claims made over the
        // socket.
        services = Services::with_machine(store);
        services.panes = std::move(panes);
        auto l = sock::spawn_control_listener_with(lorv_core::host::local::LocalHost::make(), services);
        EXPECT_TRUE(l) << l.error().to_string();
        listener = std::move(*l);
    }

    // The token tells whether two connections belong to the same client when claims are compared,
    // and the hostname is what a displaced holder or the next claimer is told. A workspace given
    // here is claimed by the handshake itself, and gui registers the connection as an interface.
    static control::ControlHello hello(std::string token = "tok-a", std::string hostname = "host-a",
                                       std::optional<std::string> workspace = std::nullopt, bool gui = false) {
        return control::ControlHello{control::CONTROL_VERSION, std::move(workspace), std::move(token),
                                     std::move(hostname), gui};
    }

    // Comes back after the handshake, so hello_ok() can be read at once. Without an Events object
    // the client gets an empty callback.
    std::unique_ptr<lorv_core::client::control::ControlClient> client(const control::ControlHello& h, Events* events = nullptr) {
        auto stream = lorv_core::wire::transport::connect_path(listener->path());
        EXPECT_TRUE(stream) << stream.error().to_string();
        auto c = lorv_core::client::control::ControlClient::over_unix(std::move(*stream), h,
                                                                      events ? events->callback() : lorv_core::client::control::EventCallback());
        EXPECT_TRUE(c) << c.error().to_string();
        return std::move(*c);
    }

    // Connects without saying hello, so the test decides what the first frame is.
    UnixStream raw() {
        auto s = lorv_core::wire::transport::connect_path(listener->path());
        EXPECT_TRUE(s);
        return std::move(*s);
    }
};

// A failed ASSERT leaves this function but not the test that called it. The test goes on and then
// usually fails at its next read.
void send_msg(UnixStream& s, const control::ControlClientMsg& m) {
    auto f = m.to_frame();
    ASSERT_TRUE(f);
    ASSERT_TRUE(protocol::write_frame(s, f->kind, f->payload));
}

// An ended connection and a message that cannot be decoded both give nullopt, but only the second
// is recorded as a failure here. That lets a caller treat the end of the connection as it likes.
std::optional<control::ControlServerMsg> recv_msg(UnixStream& s) {
    auto f = protocol::read_frame(s);
    if (!f) return std::nullopt;
    auto m = control::ControlServerMsg::from_frame(f->kind, std::move(f->payload));
    EXPECT_TRUE(m) << m.error().to_string();
    if (!m) return std::nullopt;
    return std::move(*m);
}

// A raw connection past its handshake.
UnixStream raw_session(Service& svc, std::string token = "raw") {
    auto s = svc.raw();
    send_msg(s, control::ControlClientMsg{control::cmsg::Hello{Service::hello(std::move(token))}});
    // The answer to the hello is taken off the stream here, so the first recv_msg of the test
    // gives the first message after the handshake.
    auto ok = recv_msg(s);
    EXPECT_TRUE(ok && std::holds_alternative<control::smsg::HelloOk>(ok->msg));
    return s;
}

// The test picks the id itself, which is what allows it to use one again while the first request
// is still in flight.
control::ControlClientMsg request(std::uint64_t id, control::ControlRequest r) {
    return control::ControlClientMsg{control::cmsg::Request{id, std::move(r)}};
}

// A refused request or a reply of another type is recorded as a failure, and a default R is
// returned so that the test can go on without touching an invalid result.
template <class R>
R call(lorv_core::client::control::ControlClient& c, control::ControlRequest r, std::span<const std::uint8_t> blob = {}) {
    auto out = c.call_full(std::move(r), blob);
    EXPECT_TRUE(out) << out.error().to_string();
    if (!out) return R{};
    auto* v = std::get_if<R>(&out->reply);
    EXPECT_NE(v, nullptr) << control::debug(out->reply);
    return v ? *v : R{};
}

lorv_core::base::Error call_err(lorv_core::client::control::ControlClient& c, control::ControlRequest r) {
    auto out = c.call_full(std::move(r));
    EXPECT_FALSE(out);
    return out ? lorv_core::base::Error() : out.error();
}

// What the kernel says the named threads of this process wait in.
std::vector<std::string> waits_of(std::string_view comm_prefix) {
    std::vector<std::string> out;
    for (const auto& t : fs::directory_iterator("/proc/self/task")) {
        // Linux keeps at most 15 characters of a thread name, so the callers pass names already
        // cut to that length, such as "lorv-control-wo".
        if (!lorv_testing::read_file(t.path() / "comm").starts_with(comm_prefix)) continue;
        // The kernel function the thread sleeps in. A thread that is running reads as "0", which a
        // caller has to tell apart from a wait.
        out.push_back(lorv_testing::read_file(t.path() / "wchan"));
    }
    return out;
}

// --- socket and handshake --------------------------------------------------------

TEST(ControlSocket, PathRulesAndFallback) {
    lorv_testing::TempDir dir;
    {
        lorv_testing::ScopedEnv sock("LORV_CONTROL_SOCK", std::string(120, 'x'));
        // A path set by hand is used unchanged, even at 120 characters, a length at which a path
        // derived from the configuration directory would have been replaced.
        EXPECT_EQ(*lorv_core::wire::control_socket::control_socket_path(), fs::path(std::string(120, 'x')));
    }
    lorv_testing::ScopedEnv sock("LORV_CONTROL_SOCK", std::string());
    lorv_testing::ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
    // "/control.sock" is 13 bytes: a directory of 87 bytes gives exactly 100.
    std::string base = dir.path().string() + "/";
    std::string exact = base + std::string(87 - base.size(), 'd');
    {
        lorv_testing::ScopedEnv cfg("LORV_CONFIG_DIR", exact);
        EXPECT_EQ(*lorv_core::wire::control_socket::control_socket_path(), fs::path(exact) / "control.sock");
    }
    // One byte more makes the path 101 bytes long, and the socket moves to the private temporary
    // directory under a made-up name.
    lorv_testing::ScopedEnv cfg("LORV_CONFIG_DIR", exact + "e");
    auto p = *lorv_core::wire::control_socket::control_socket_path();
    std::string name = lorv_core::wire::control_socket::fallback_socket_name(exact + "e");
    EXPECT_EQ(p.filename().string(), name);
    EXPECT_EQ(p.parent_path(), lorv_core::wire::transport::private_temp_dir());
    // 5 bytes for "lorv-", 16 in the middle and 13 for the ending: 34 in all, however long the
    // directory's own name is.
    EXPECT_EQ(name.size(), std::string("lorv-").size() + 16 + std::string("-control.sock").size());
    // The name depends on the configuration directory, so two directories that are both too long
    // do not end up sharing a socket.
    EXPECT_NE(name, lorv_core::wire::control_socket::fallback_socket_name(exact));
}

TEST(ControlSocket, BindsPrivatelyRefusesALiveServerAndReplacesAStaleFile) {
    Service svc;
    const auto& path = svc.listener->path();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(sock::control_endpoint_answers());

    // The second bind has to find out that a server is alive and leave its file in place, so the
    // endpoint is asked again afterwards.
    auto again = sock::bind_control_socket(path);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "a control server is already listening on " + path.string());
    EXPECT_TRUE(sock::control_endpoint_answers());

    // With the listener stopped nobody answers, and the same path must be free to bind again.
    svc.listener->stop();
    EXPECT_FALSE(sock::control_endpoint_answers());
    // Under this mask a plain bind would leave the socket file with mode 0755, so the 0600 checked
    // below has to come from the code under test.
    mode_t before = ::umask(022);
    auto rebound = sock::bind_control_socket(path);
    // umask() returns the mask it replaces. This one call therefore checks that binding left 022
    // in force and puts the test program's own mask back.
    EXPECT_EQ(::umask(before), 022);
    ASSERT_TRUE(rebound) << rebound.error().to_string();
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ControlConnection, HelloAnswerListsFeaturesByWhatTheServerHas) {
    struct Case {
        bool store;
        bool panes;
        std::vector<std::string> extra;
    };
    // Each case has just one of the two, so a feature listed for the wrong reason would show up in
    // the other case.
    for (const auto& c : {Case{true, false, {"machine-tree"}}, Case{false, true, {"pane-procs"}}}) {
        auto panes = std::make_shared<FixedPanes>();
        Service svc(c.store, c.panes ? panes : nullptr);
        auto client = svc.client(Service::hello());
        const auto& ok = client->hello_ok();
        EXPECT_EQ(ok.control_version, 9u);
        EXPECT_EQ(ok.protocol_version, 6u);
        EXPECT_EQ(ok.build, protocol::DaemonVersion::current().build);
        EXPECT_EQ(ok.separator, "/");
        EXPECT_EQ(ok.instance, control::server_instance());
        // The order is compared too: the fixed names, then what depends on the store or the panes,
        // then the features of the daemon's own version.
        std::vector<std::string> want{"control", "host-rpc", "stdio-bridge"};
        want.insert(want.end(), c.extra.begin(), c.extra.end());
        for (const auto& f : protocol::DaemonVersion::current().features) want.push_back(f);
        EXPECT_EQ(ok.features, want);
    }
}

TEST(ControlConnection, OtherDialectGetsTheAnswerThenTheEnd) {
    Service svc;
    auto s = svc.raw();
    auto h = Service::hello();
    // One below the server's 9. The server still answers with its own numbers, so that the client
    // can say what does not match, and then closes.
    h.control_version = 8;
    send_msg(s, control::ControlClientMsg{control::cmsg::Hello{h}});
    auto ok = recv_msg(s);
    ASSERT_TRUE(ok);
    auto* answer = std::get_if<control::smsg::HelloOk>(&ok->msg);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->hello_ok.control_version, 9u);
    EXPECT_EQ(answer->hello_ok.protocol_version, 6u);
    auto end = protocol::read_frame(s);
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().kind(), ErrorKind::UnexpectedEof);

    // The real client reports the refusal.
    auto stream = lorv_core::wire::transport::connect_path(svc.listener->path());
    auto c = lorv_core::client::control::ControlClient::over_unix(std::move(*stream), h, {});
    ASSERT_FALSE(c);
    EXPECT_TRUE(control::is_dialect_refusal(c.error().to_string())) << c.error().to_string();
}

TEST(ControlConnection, RequestBeforeHelloOrWithIdZeroClosesTheConnection) {
    Service svc;
    {
        auto s = svc.raw();
        send_msg(s, request(1, req::Ping{}));
        // The read fails without a message before it: a request ahead of the hello closes the
        // connection and gets no error reply.
        EXPECT_FALSE(protocol::read_frame(s));
    }
    auto s = raw_session(svc);
    // Id 0 cannot be encoded by the client, so the frame is built by hand.
    protocol::Bytes payload(12, 0);
    std::string head = R"("ping")";
    // The first eight of the twelve zero bytes are the id and stay 0. The byte at index 8 gets the
    // length of the head, which is 6 for the word ping with its two quotes.
    payload[8] = static_cast<std::uint8_t>(head.size());
    payload.insert(payload.end(), head.begin(), head.end());
    ASSERT_TRUE(protocol::write_frame(s, control::CONTROL_REQUEST, payload));
    EXPECT_FALSE(protocol::read_frame(s));
}

TEST(ControlConnection, ASecondHelloEndsTheConnectionAndItsRegistrations) {
    Service svc;
    auto ws = svc.store->workspace_create(std::nullopt, std::string("w"), std::nullopt)->id.to_string();
    auto s = svc.raw();
    send_msg(s, control::ControlClientMsg{control::cmsg::Hello{Service::hello("tok-g", "g", ws, true)}});
    ASSERT_TRUE(recv_msg(s));
    // An interface is registered just after its hello is answered, so that answer alone proves
    // nothing about the claims. Once the ping that follows has been answered, the claim can be
    // counted.
    send_msg(s, request(1, req::Ping{}));
    ASSERT_TRUE(recv_msg(s));
    EXPECT_EQ(svc.services.attachments->claims().size(), 1u);
    send_msg(s, control::ControlClientMsg{control::cmsg::Hello{Service::hello("tok-g", "g")}});
    EXPECT_FALSE(protocol::read_frame(s));
    // The handshake left its mark in three places: the claim, the list of interfaces and the
    // attachment in the stored tree. Ending the connection has to clear them all.
    auto released = [&] {
        return svc.services.attachments->claims().empty() && !svc.services.attachments->newest_gui() &&
               !svc.store->workspace(*machine::WorkspaceId::parse(ws))->attachment;
    };
    // The client can see the connection end before the server has finished cleaning up, so this
    // asks again for up to about 30 seconds.
    for (int i = 0; i < 3000 && !released(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(released());
}

// --- requests ---------------------------------------------------------------------

TEST(ControlRequests, FilesThroughTheLocalHost) {
    Service svc;
    auto c = svc.client(Service::hello());
    auto root = svc.dir.path() / "files";
    fs::create_directories(root);
    std::string f = (root / "a.txt").string();

    EXPECT_TRUE(std::holds_alternative<reply::Pong>(c->call_full(req::Ping{})->reply));
    std::string text = "hello";
    auto written = call<reply::Meta>(*c, req::WriteFile{f}, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    EXPECT_EQ(written.meta.len, 5u);
    EXPECT_EQ(call<reply::Meta>(*c, req::Stat{f}).meta.len, 5u);
    EXPECT_TRUE(call<reply::Bool>(*c, req::Exists{f}).value);
    EXPECT_FALSE(call<reply::Bool>(*c, req::Exists{f + ".missing"}).value);

    auto read = c->call_full(req::ReadFile{f, 100});
    ASSERT_TRUE(read);
    EXPECT_EQ(std::get<reply::FileMeta>(read->reply).meta.len, 5u);
    EXPECT_EQ(std::string(read->blob.begin(), read->blob.end()), "hello");

    // An empty write (no blob) gives an empty file; reading it still answers.
    std::string empty = (root / "empty").string();
    EXPECT_EQ(call<reply::Meta>(*c, req::WriteFile{empty}).meta.len, 0u);
    auto read_empty = c->call_full(req::ReadFile{empty, 100});
    ASSERT_TRUE(read_empty);
    EXPECT_TRUE(read_empty->blob.empty());

    // The file has 5 bytes and the request allows 2. It is refused whole; a shortened reply could
    // be mistaken for the full contents.
    EXPECT_EQ(call_err(*c, req::ReadFile{f, 2}).kind(), ErrorKind::FileTooLarge);
    EXPECT_EQ(call_err(*c, req::ReadFile{root.string(), 100}).kind(), ErrorKind::IsADirectory);

    call<reply::Unit>(*c, req::CreateFileNew{(root / "new").string()});
    // Creating a new file is exclusive: a second request for the same name fails and does not
    // empty the file that is there.
    EXPECT_EQ(call_err(*c, req::CreateFileNew{(root / "new").string()}).kind(), ErrorKind::AlreadyExists);
    // "d" does not exist yet, so the flag has to make the parents as well. The same flag on Remove
    // below takes away a directory that is not empty.
    call<reply::Unit>(*c, req::CreateDir{(root / "d" / "e").string(), true});
    call<reply::Unit>(*c, req::Rename{(root / "new").string(), (root / "d" / "moved").string()});
    auto entries = call<reply::Entries>(*c, req::ReadDir{(root / "d").string(), std::nullopt}).entries;
    // The directory "e" and the file renamed into place as "moved".
    ASSERT_EQ(entries.size(), 2u);
    call<reply::Unit>(*c, req::Remove{(root / "d").string(), true});
    EXPECT_FALSE(fs::exists(root / "d"));

    EXPECT_EQ(call<reply::Path>(*c, req::Canonicalize{(root / "." / "a.txt").string()}).path,
              fs::canonical(root / "a.txt").string());
    // A directory outside any repository is answered with no path and not with an error.
    EXPECT_EQ(call<reply::OptPath>(*c, req::RepoRoot{root.string()}).path, std::nullopt);
    auto hits = call<reply::Hits>(*c, req::Search{{root.string()}, "a.t", 10, 100, false}).hits;
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].name, "a.txt");
    auto git = call<reply::Output>(*c, req::Git{root.string(), {"--version"}, std::nullopt}).output;
    EXPECT_EQ(git.status, 0);
    EXPECT_TRUE(git.stdout_bytes.starts_with("git version"));
    (void)call<reply::Shells>(*c, req::Shells{});
}

TEST(ControlRequests, ReadFileMaximumIsClampedToWhatAFrameHolds) {
    Service svc;
    auto c = svc.client(Service::hello());
    std::string f = (svc.dir.path() / "big").string();
    {
        std::ofstream out(f, std::ios::binary);
        // Seeking to the limit and writing one byte makes a file exactly one byte too long,
        // without writing the bytes before it.
        out.seekp(static_cast<std::streamoff>(read_file_cap()));
        out.put('x');
    }
    // The largest possible maximum would let this file through if it were taken as given. The
    // error must name the server's own limit, which shows that the maximum was lowered first.
    auto err = call_err(*c, req::ReadFile{f, std::numeric_limits<std::uint64_t>::max()});
    EXPECT_EQ(err.kind(), ErrorKind::FileTooLarge);
    EXPECT_NE(err.message().find("over the " + std::to_string(read_file_cap()) + " limit"), std::string::npos)
        << err.message();
    // The connection is still fine.
    EXPECT_TRUE(c->call_full(req::Ping{}));
}

TEST(ControlRequests, StatusPanesAndRoutes) {
    auto panes = std::make_shared<FixedPanes>();
    panes->infos = {protocol::PaneInfo{7, "/tmp", "live seven", "osc", true, std::nullopt},
                    protocol::PaneInfo{8, std::nullopt, "eight", std::nullopt, true, std::nullopt}};
    Service svc(true, panes);
    // Pane 7 is in the stored tree with an older title; 8 is not stored.
    auto ws = svc.store->workspace_create(std::nullopt, std::string("w"), std::nullopt);
    ASSERT_TRUE(ws);
    // Puts pane 7 into the stored tree without the title and directory its live pane reports, so
    // the tree reply has something to fill in.
    ASSERT_TRUE(svc.store->tab_create(ws->id, std::nullopt, machine::PaneSeed{.pane = 7}, std::nullopt, std::nullopt));
    auto c = svc.client(Service::hello());

    auto st = call<reply::Status>(*c, req::Status{}).status;
    EXPECT_EQ(st.pid, static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(st.panes, 2u);
    EXPECT_EQ(st.control_version, 9u);
    EXPECT_EQ(st.protocol_version, 6u);
    EXPECT_EQ(st.socket, svc.listener->path().string());
    EXPECT_TRUE(call<reply::Routes>(*c, req::Routes{}).routes.empty());
    EXPECT_EQ(call<reply::AgentStates>(*c, req::AgentStates{}).states.size(), 1u);
    EXPECT_EQ(call<reply::PaneProcs>(*c, req::PaneProcs{7}).procs.procs.size(), 1u);
    EXPECT_TRUE(call<reply::PaneProcs>(*c, req::PaneProcs{99}).procs.procs.empty());

    // Live titles and directories belong in the reply only. The file is compared again at the end,
    // because reading the tree must not change what is stored.
    auto before = lorv_testing::read_file(svc.dir.path() / "machine.json");
    auto tree = call<reply::MachineTree>(*c, req::MachineGet{}).tree;
    // Pane 7 comes from the stored tree and pane 8 only from the live panes; the reply lists both,
    // without listing 7 twice.
    ASSERT_EQ(tree->panes.size(), 2u);
    auto find = [&](std::uint64_t id) {
        return *std::find_if(tree->panes.begin(), tree->panes.end(), [&](const auto& p) { return p.id == id; });
    };
    EXPECT_EQ(find(7).title, "live seven");
    EXPECT_EQ(find(7).cwd, "/tmp");
    EXPECT_TRUE(find(7).live);
    EXPECT_EQ(find(8).title, "eight");
    EXPECT_EQ(find(8).agent, std::nullopt);
    EXPECT_EQ(lorv_testing::read_file(svc.dir.path() / "machine.json"), before);
}

TEST(ControlRequests, TreeRequestsNeedALayoutStore) {
    Service svc(false);
    auto c = svc.client(Service::hello());
    auto ws = machine::WorkspaceId::new_v4();
    // The workspace id is fresh and exists nowhere. The answer must still be the one about the
    // missing tree, so the store is checked for before the workspace is looked up.
    std::vector<control::ControlRequest> tree_requests{
        req::MachineGet{}, req::WorkspaceTree{ws}, req::WorkspaceCreate{}, req::WorkspaceRemove{ws},
        req::WorkspaceAttach{ws.to_string()}, req::WorkspaceDetach{ws.to_string()}};
    for (auto& r : tree_requests) {
        auto e = call_err(*c, r);
        EXPECT_EQ(e.message(), "this server does not serve the machine tree") << control::debug(r);
    }
    EXPECT_TRUE(std::holds_alternative<reply::Pong>(c->call_full(req::Ping{})->reply));
    auto st = call<reply::Status>(*c, req::Status{}).status;
    EXPECT_EQ(st.panes, 0u);
    // The refused attach must not have left a claim behind.
    EXPECT_TRUE(svc.services.attachments->claims().empty());
}

// A read_file on a named pipe holds its worker until the pipe is written.
struct Blocker {
    // Opening a named pipe for reading blocks until someone opens it for writing, which holds a
    // request in its worker for as long as the test needs.
    std::string path;
    explicit Blocker(const fs::path& p) : path(p.string()) { EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0); }
    // Opening the pipe for writing wakes the readers waiting in their open, and itself blocks
    // while there is no reader. Closing it at the end of the function gives the readers their end
    // of file, so a read started before the release gets at most the one byte.
    void release() {
        std::ofstream out(path);
        out << "x";
    }
};

TEST(ControlRequests, AnIdStillInFlightIsRefusedWithoutTouchingTheFirst) {
    Service svc;
    Blocker fifo(svc.dir.path() / "fifo");
    auto s = raw_session(svc);
    // Id 5 stays in flight while the pipe has no writer, so the ping that uses it again cannot be
    // taken for a new request.
    send_msg(s, request(5, req::ReadFile{fifo.path, 100}));
    send_msg(s, request(5, req::Ping{}));
    auto refusal = recv_msg(s);
    ASSERT_TRUE(refusal);
    auto* r = std::get_if<control::smsg::Response>(&refusal->msg);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->req_id, 5u);
    auto* err = std::get_if<control::ReplyErrBody>(&r->reply);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->value.kind, control::WireErrorKind::InvalidInput);
    EXPECT_EQ(err->value.msg, "request id 5 is already in flight on this connection");

    // The first request has to finish normally with the contents of the pipe: the refusal must not
    // have removed or replaced its entry.
    fifo.release();
    auto first = recv_msg(s);
    ASSERT_TRUE(first);
    auto* blob = std::get_if<control::smsg::ResponseBlob>(&first->msg);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->req_id, 5u);
    EXPECT_EQ(std::string(blob->blob.begin(), blob->blob.end()), "x");
}

TEST(ControlRequests, CancelledRequestGetsNoReplyAndASlowOneIsAnsweredLast) {
    Service svc;
    Blocker fifo(svc.dir.path() / "fifo");
    auto s = raw_session(svc);
    send_msg(s, request(1, req::ReadFile{fifo.path, 100}));
    send_msg(s, request(2, req::Ping{}));
    // The ping overtakes the blocked read, since replies go out as requests finish and not in the
    // order they were sent.
    auto pong = recv_msg(s);
    ASSERT_TRUE(pong);
    EXPECT_EQ(std::get<control::smsg::Response>(pong->msg).req_id, 2u);
    send_msg(s, control::ControlClientMsg{control::cmsg::Cancel{1}});
    // No request has id 77. Such a cancel must be ignored, as it would also come when a reply and
    // a cancel cross on the way.
    send_msg(s, control::ControlClientMsg{control::cmsg::Cancel{77}});
    // Frames are read in order: once 3 is answered, both cancels were seen.
    send_msg(s, request(3, req::Ping{}));
    auto next = recv_msg(s);
    ASSERT_TRUE(next);
    EXPECT_EQ(std::get<control::smsg::Response>(next->msg).req_id, 3u);
    // Only now can the read finish, after its cancel has been seen. Its result must be dropped.
    fifo.release();
    send_msg(s, request(4, req::Ping{}));
    // A reply to the read would come as a ResponseBlob, or as a Response with id 1 if it failed,
    // and either one fails the test. The reply to request 4 ends the loop.
    for (;;) {
        auto m = recv_msg(s);
        ASSERT_TRUE(m);
        ASSERT_TRUE(std::holds_alternative<control::smsg::Response>(m->msg)) << m->debug();
        auto id = std::get<control::smsg::Response>(m->msg).req_id;
        EXPECT_NE(id, 1u);
        if (id == 4) break;
    }
}

// --- the pool ----------------------------------------------------------------------

TEST(ControlPool, GrowsToSixtyFourWorkersQueuesAThousandAndTwentyFourAndRetiresIdleOnes) {
    // The idle wait is cut to 50 ms so that the test can see workers leave.
    Pool pool(50ms);
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<int> ran{0};
    // Each job waits at the gate, so no worker becomes idle and every submit up to the 64th has to
    // start another one.
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(pool.submit([open, &ran] { open.wait(); ++ran; }));
    EXPECT_EQ(pool.counts().workers, 64u);
    // Wait until every worker has taken its job.
    while (pool.counts().queued != 0) std::this_thread::sleep_for(1ms);
    // These fill the queue exactly. The wait above is needed for that: a blocked job still in the
    // queue would take one of the 1024 places.
    for (int i = 0; i < 1024; ++i) ASSERT_TRUE(pool.submit([&ran] { ++ran; }));
    EXPECT_EQ(pool.counts().workers, 64u);
    // A full queue refuses the job at once; submit does not wait for room.
    EXPECT_FALSE(pool.submit([&ran] { ++ran; }));
    gate.set_value();
    while (ran.load() < 64 + 1024) std::this_thread::sleep_for(1ms);
    // Idle workers leave after their wait.
    while (pool.counts().workers != 0) std::this_thread::sleep_for(5ms);
    // A pool whose workers have all left must still start one for the next job.
    EXPECT_TRUE(pool.submit([&ran] { ++ran; }));
    EXPECT_EQ(pool.counts().workers, 1u);
    while (ran.load() < 64 + 1024 + 1) std::this_thread::sleep_for(1ms);
    // An idle worker is woken rather than a new one started.
    EXPECT_TRUE(pool.submit([&ran] { ++ran; }));
    // Not exactly 1: with an idle wait of 50 ms the worker may already have left again by the time
    // the count is read.
    EXPECT_LE(pool.counts().workers, 1u);
}

TEST(ControlPool, ClosingDropsQueuedJobsAndRefusesNewOnes) {
    Pool pool;
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<int> ran{0};
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(pool.submit([open, &ran] { open.wait(); ++ran; }));
    while (pool.counts().queued != 0) std::this_thread::sleep_for(1ms);
    // Adding 100 makes a job that ran by mistake easy to see: the final sum would be at least 164
    // instead of 64.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(pool.submit([&ran] { ran += 100; }));
    EXPECT_EQ(pool.counts().queued, 10u);
    // Close empties the queue but does not wait for the running jobs. The 64 are still at the gate
    // here, and closing would hang if it waited for them.
    pool.close();
    EXPECT_EQ(pool.counts().queued, 0u);
    EXPECT_FALSE(pool.submit([&ran] { ran += 100; }));
    gate.set_value();
    while (pool.counts().workers != 0) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(ran.load(), 64);
}

TEST(ControlPool, TheRequestBeyondAFullQueueIsRefusedOverTheSocket) {
    Service svc;
    Blocker fifo(svc.dir.path() / "fifo");
    auto s = raw_session(svc);
    // 64 blocked workers, then 1024 queued pings, then one more.
    for (std::uint64_t id = 1; id <= 64; ++id) send_msg(s, request(id, req::ReadFile{fifo.path, 100}));
    // Each blocked job's open of the pipe is seen through /proc: wait until
    // all 64 hold a worker before queueing the rest.
    auto blocked = [] {
        // The name of the wait inside the opening of a pipe differs between kernels, so any of
        // three words counts.
        int n = 0;
        for (const auto& wchan : waits_of("lorv-control-wo"))
            if (wchan.find("fifo") != std::string::npos || wchan.find("pipe") != std::string::npos ||
                wchan.find("partner") != std::string::npos)
                ++n;
        return n;
    };
    for (int i = 0; i < 30000 && blocked() < 64; ++i) std::this_thread::sleep_for(1ms);
    // A read still in the queue would take the place of a ping, and then more than one ping would
    // be refused.
    ASSERT_EQ(blocked(), 64);
    // These are 1025 pings with ids 100 to 1124. The first 1024 fill the queue, and the one with
    // id 1124 finds no room.
    for (std::uint64_t id = 100; id < 100 + 1024 + 1; ++id) send_msg(s, request(id, req::Ping{}));
    // The refusal is the first message to arrive, because every worker is held by the pipe and
    // nothing queued before it can be answered.
    auto refused = recv_msg(s);
    ASSERT_TRUE(refused);
    auto& r = std::get<control::smsg::Response>(refused->msg);
    EXPECT_EQ(r.req_id, 100u + 1024u);
    auto& e = std::get<control::ReplyErrBody>(r.reply).value;
    EXPECT_EQ(e.kind, control::WireErrorKind::Other);
    EXPECT_EQ(e.msg, "the control server has more requests queued than it will hold");
    // One release is enough for the 64 readers: one of them may get the byte, the others find the
    // end of the file.
    fifo.release();
    std::size_t answered = 0;
    // 64 reads and 1024 pings are 1088 answers, in whatever order. Counting them shows that no
    // accepted request was lost.
    while (answered < 64 + 1024) {
        auto m = recv_msg(s);
        ASSERT_TRUE(m);
        ++answered;
    }
}

// --- watches -----------------------------------------------------------------------

TEST(ControlWatches, EventsFollowTheReplyAndIdsCountPerConnection) {
    Service svc;
    auto watched = svc.dir.path() / "w";
    fs::create_directories(watched);
    auto s = raw_session(svc);
    // Files keep changing while the watch is opened.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Five files are written over and over, 2 ms apart, so a change can be noticed before the
        // reply to the open has gone out. The reply must still be the first message, because the
        // client learns the watch id from it.
        for (int i = 0; !stop.load(); ++i) {
            lorv_testing::write_file(watched / ("f" + std::to_string(i % 5)), std::to_string(i));
            std::this_thread::sleep_for(2ms);
        }
    });
    send_msg(s, request(1, req::WatchOpen{{watched.string()}}));
    auto first = recv_msg(s);
    ASSERT_TRUE(first);
    auto* r = std::get_if<control::smsg::Response>(&first->msg);
    ASSERT_NE(r, nullptr) << first->debug();
    EXPECT_EQ(std::get<reply::WatchId>(std::get<control::ReplyOkBody>(r->reply).value).id, 1u);
    auto ev = recv_msg(s);
    stop = true;
    writer.join();
    ASSERT_TRUE(ev);
    auto& event = std::get<control::smsg::Event>(ev->msg).event;
    ASSERT_TRUE(std::holds_alternative<control::event::Watch>(event)) << control::debug(event);
    EXPECT_EQ(std::get<control::event::Watch>(event).id, 1u);

    // Another connection numbers its watches from 1 as well.
    auto c = svc.client(Service::hello("tok-b"));
    EXPECT_EQ(call<reply::WatchId>(*c, req::WatchOpen{{watched.string()}}).id, 1u);
    // The second watch of the same connection gets 2, although it names the same directory:
    // watches are not merged.
    EXPECT_EQ(call<reply::WatchId>(*c, req::WatchOpen{{watched.string()}}).id, 2u);
    auto e = call_err(*c, req::WatchSet{7, {watched.string()}});
    EXPECT_EQ(e.kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(e.message(), "no such watch subscription 7");
    call<reply::Unit>(*c, req::WatchSet{2, {svc.dir.path().string()}});
    call<reply::Unit>(*c, req::WatchClose{1});
    // Closing a watch that is already closed is answered like the first time, unlike WatchSet,
    // which refuses an id it does not know.
    call<reply::Unit>(*c, req::WatchClose{1});
}

TEST(ControlWatches, RetargetedWatchKeepsItsIdAndReportsTheNewDirectory) {
    Service svc;
    auto a = svc.dir.path() / "a";
    auto b = svc.dir.path() / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    Events events;
    auto c = svc.client(Service::hello(), &events);
    auto id = call<reply::WatchId>(*c, req::WatchOpen{{a.string()}}).id;
    // The reply has to be in before the file is written below, or the change could happen before
    // the new directory is watched.
    call<reply::Unit>(*c, req::WatchSet{id, {b.string()}});
    lorv_testing::write_file(b / "new", "x");
    // Looks through all events, since changes can be reported in several. What counts is one that
    // has the old id together with the path in the new directory.
    ASSERT_TRUE(events.wait([&](const auto& all) {
        for (const auto& w : of<control::event::Watch>(all))
            for (const auto& p : w.paths)
                if (w.id == id && p == (b / "new").string()) return true;
        return false;
    }));
}

// --- git streams --------------------------------------------------------------------

TEST(ControlGitStreams, OutputArrivesInChunksThenOneEnd) {
    Service svc;
    auto repo = svc.dir.path() / "repo";
    fs::create_directories(repo);
    ASSERT_EQ(std::system(("git -C '" + repo.string() + "' init -q").c_str()), 0);
    Events events;
    auto c = svc.client(Service::hello(), &events);

    struct Case {
        std::uint64_t id;
        std::string cwd;
        std::vector<std::string> args;
        std::vector<std::string> chunks;
        // Empty when git did not get as far as an exit code. That goes with failed; an ordinary
        // non-zero exit code does not.
        std::optional<std::int32_t> code;
        bool failed;
    };
    // git prints the top directory with symbolic links resolved, and the temporary directory may
    // be reached through one.
    std::string top = fs::canonical(repo).string();
    // Three lines of output arrive as one chunk, no output gives no chunk at all, a missing
    // directory gives an end marked failed without a code, and an unknown revision gives exit code
    // 1 without being marked failed.
    std::vector<Case> cases{
        {1, repo.string(), {"rev-parse", "--show-toplevel", "--is-inside-work-tree", "--is-bare-repository"}, {top + "\ntrue\nfalse\n"}, 0, false},
        {2, repo.string(), {"status", "--porcelain"}, {}, 0, false},
        {3, (repo / "missing").string(), {"status"}, {}, std::nullopt, true},
        {4, repo.string(), {"rev-parse", "--verify", "--quiet", "nope"}, {}, 1, false},
    };
    for (const auto& k : cases) {
        // The reply says only that the stream was accepted. The output and the end come as events
        // under the id chosen here.
        call<reply::Unit>(*c, req::GitStream{k.id, k.cwd, k.args, std::nullopt});
        // The end is sent after the last chunk, so once it is there the chunks can be read without
        // waiting further.
        ASSERT_TRUE(events.wait([&](const auto& all) {
            for (const auto& e : of<control::event::GitEnd>(all))
                if (e.id == k.id) return true;
            return false;
        }));
        auto all = events.all();
        std::vector<std::string> chunks;
        for (const auto& ch : of<control::event::GitChunk>(all))
            if (ch.id == k.id) chunks.push_back(ch.bytes);
        EXPECT_EQ(chunks, k.chunks) << k.id;
        for (const auto& e : of<control::event::GitEnd>(all))
            if (e.id == k.id) {
                EXPECT_EQ(e, (control::event::GitEnd{k.id, k.code, k.failed}));
            }
    }
}

TEST(ControlGitStreams, ALineOfSixtyFourKibibytesIsSentAtOnce) {
    Service svc;
    auto repo = svc.dir.path() / "repo";
    fs::create_directories(repo);
    ASSERT_EQ(std::system(("git -C '" + repo.string() + "' init -q").c_str()), 0);
    Events events;
    auto c = svc.client(Service::hello(), &events);
    // `git var` echoes a configured value: one line of 65,535 bytes, then a short one.
    std::string long_value(65535 - std::string("x").size(), 'v');
    // With -c the value holds for this one run of git, so a long line can be printed without
    // writing it into the repository's configuration.
    call<reply::Unit>(*c, req::GitStream{9, repo.string(), {"-c", "a.b=" + long_value, "config", "--get-all", "a.b"}, std::nullopt});
    ASSERT_TRUE(events.wait([](const auto& all) { return !of<control::event::GitEnd>(all).empty(); }));
    auto chunks = of<control::event::GitChunk>(events.all());
    ASSERT_EQ(chunks.size(), 1u);
    // 65534 letters and the line's newline make 65535 bytes, one below 64 KiB. They must come in a
    // single event.
    EXPECT_EQ(chunks[0].bytes.size(), long_value.size() + 1);
}

// --- layout subscriptions ------------------------------------------------------------

TEST(ControlLayout, EditsReachEveryOtherConnectionButNotTheirOwn) {
    Service svc;
    Events ea, eb;
    auto a = svc.client(Service::hello("tok-a", "a"), &ea);
    auto b = svc.client(Service::hello("tok-b", "b"), &eb);
    auto ws = call<reply::WorkspaceTree>(*a, req::WorkspaceCreate{std::string("mine"), std::nullopt}).tree->id;
    // B has been told of the create before it renames. If A were going to hear of its own create
    // as well, that event would come before the rename.
    ASSERT_TRUE(eb.wait([](const auto& all) { return of<control::event::Layout>(all).size() == 1; }));
    EXPECT_EQ(of<control::event::Layout>(eb.all())[0].workspace, ws.to_string());
    call<reply::Unit>(*b, req::WorkspaceRename{ws, std::string("theirs")});
    ASSERT_TRUE(ea.wait([](const auto& all) { return !of<control::event::Layout>(all).empty(); }));
    // A's first event is B's rename: its own create never came back.
    auto first = of<control::event::Layout>(ea.all())[0];
    EXPECT_TRUE(std::holds_alternative<machine::delta::WorkspaceRenamed>(first.delta));
    // The server's own edits reach both.
    ASSERT_TRUE(svc.store->workspace_touch(ws, std::nullopt));
    EXPECT_TRUE(ea.wait([](const auto& all) { return of<control::event::Layout>(all).size() == 2; }));
    EXPECT_TRUE(eb.wait([](const auto& all) { return of<control::event::Layout>(all).size() == 2; }));
}

TEST(ControlLayout, APeerThatFallsBehindGetsOneResync) {
    Service svc;
    auto ws = svc.store->workspace_create(std::nullopt, std::string("w"), std::nullopt)->id;
    auto s = raw_session(svc);
    // One delta larger than any socket buffer holds the forwarder in its
    // write while the peer does not read.
    machine::PaneRecord big{.id = 1, .title = std::string(8 << 20, 't')};
    // Sends a delta straight to the subscribers, without an edit of the tree behind it, so its
    // size and number are up to the test.
    svc.store->notify_all({{ws, machine::delta::PaneFacts{big}}}, std::nullopt);
    auto writing = [] {
        auto w = waits_of("lorv-control-la");
        // There is one connection, so there must be one such thread. "0" means it is running and a
        // futex that it waits for work; any other wait is taken to be the write to the full
        // socket.
        return w.size() == 1 && w[0] != "0" && w[0].find("futex") == std::string::npos;
    };
    for (int i = 0; i < 30000 && !writing(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(writing());
    machine::PaneRecord small{.id = 1, .title = "t"};
    machine::Deltas deltas;
    // 1500 deltas are more than the 1024 that may be queued while the forwarder is stuck, so the
    // queue overflows during the next call.
    for (int i = 0; i < 1500; ++i) deltas.emplace_back(ws, machine::delta::PaneFacts{small});
    svc.store->notify_all(deltas, std::nullopt);

    int layouts = 0, resyncs = 0;
    bool marker_seen = false;
    std::thread later;
    while (!marker_seen) {
        auto m = recv_msg(s);
        ASSERT_TRUE(m);
        auto& e = std::get<control::smsg::Event>(m->msg).event;
        // The peer learns from this one event that deltas were dropped and that it has to fetch
        // the tree again. The marker is sent only after it has been read, so the marker cannot be
        // among the dropped ones.
        if (std::holds_alternative<control::event::LayoutResync>(e)) {
            ++resyncs;
            // Deltas after the resync follow it in order.
            later = std::thread([&] {
                machine::PaneRecord marker{.id = 2};
                svc.store->notify_all({{ws, machine::delta::PaneFacts{marker}}}, std::nullopt);
            });
        } else {
            auto& facts = std::get<machine::delta::PaneFacts>(std::get<control::event::Layout>(e).delta);
            if (facts.pane.id == 2)
                marker_seen = true;
            else
                ++layouts;
            // After the resync none of the small deltas with pane id 1 may turn up, as the peer
            // would apply old changes to a tree it has just fetched.
            EXPECT_TRUE(resyncs == 0 || facts.pane.id == 2);
        }
    }
    later.join();
    EXPECT_EQ(resyncs, 1);
    // The big delta was written; the 1024 queued behind it were discarded.
    EXPECT_EQ(layouts, 1);
}

// --- attachments -----------------------------------------------------------------------

TEST(ControlAttach, ATakeoverTellsTheHolderAndClosesAHandshakeClaim) {
    Service svc;
    auto ws = svc.store->workspace_create(std::nullopt, std::string("w"), std::nullopt)->id.to_string();
    // Runs once with the claim made in the handshake and once with a separate request, because
    // only the first kind loses its connection on a takeover.
    for (bool at_hello : {true, false}) {
        Events ea;
        std::promise<void> down;
        std::atomic<bool> fired{false};
        auto a = svc.client(Service::hello("tok-a", "host-a", at_hello ? std::optional(ws) : std::nullopt), &ea);
        if (!at_hello) call<reply::Attached>(*a, req::WorkspaceAttach{ws});
        a->on_link_down([&] {
            // The exchange lets the promise be set a single time even if the callback runs again;
            // a second set_value would throw.
            if (!fired.exchange(true)) down.set_value();
        });
        auto b = svc.client(Service::hello("tok-b", "b"));
        // The new holder is told the hostname of the one it displaced, and the displaced one is
        // told the new holder's name.
        EXPECT_EQ(call<reply::Attached>(*b, req::WorkspaceAttach{ws}).took_over_from, "host-a");
        ASSERT_TRUE(ea.wait([](const auto& all) { return !of<control::event::Preempted>(all).empty(); }));
        EXPECT_EQ(of<control::event::Preempted>(ea.all())[0], (control::event::Preempted{ws, "b"}));
        if (at_hello) {
            EXPECT_EQ(down.get_future().wait_for(30s), std::future_status::ready);
        } else {
            // A client that claimed by request may have other work on its connection, so it must
            // still be served.
            EXPECT_TRUE(a->call_full(req::Ping{}));
        }
        // Claiming again is no takeover.
        EXPECT_EQ(call<reply::Attached>(*b, req::WorkspaceAttach{ws}).took_over_from, std::nullopt);
        // Frees the workspace for the second round, which expects to take it over from host-a and
        // not from b.
        call<reply::Unit>(*b, req::WorkspaceDetach{ws});
    }
}

TEST(ControlAttach, EndOfTheHolderClearsItsClaimsAndReconnectsAreNoTakeover) {
    Service svc;
    auto ws = svc.store->workspace_create(std::nullopt, std::string("w"), std::nullopt)->id.to_string();
    std::string not_uuid = "not-a-uuid";
    {
        auto a = svc.client(Service::hello("tok-a", "host-a"));
        call<reply::Attached>(*a, req::WorkspaceAttach{ws});
        // Attaching does not demand a well-formed workspace id: this text is answered like any
        // other id that nobody holds.
        EXPECT_EQ(call<reply::Attached>(*a, req::WorkspaceAttach{not_uuid}).took_over_from, std::nullopt);
        // Same token from a new connection: the store's holder is not "taken".
        Events ea2;
        auto a2 = svc.client(Service::hello("tok-a", "host-a2"), &ea2);
        // Same token, different hostname: the token decides, so this is the same client coming
        // back and there is no one to report as displaced.
        EXPECT_EQ(call<reply::Attached>(*a2, req::WorkspaceAttach{ws}).took_over_from, std::nullopt);
        a2->close();
        a->close();
    }
    // Once both connections have ended, nothing is claimed.
    for (int i = 0; i < 3000 && !svc.services.attachments->claims().empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(svc.services.attachments->claims().empty());
    auto b = svc.client(Service::hello("tok-b", "b"));
    EXPECT_EQ(call<reply::Attached>(*b, req::WorkspaceAttach{ws}).took_over_from, std::nullopt);
    // Removing a claimed workspace forgets the claim without telling anyone.
    auto removed = call<reply::Panes>(*b, req::WorkspaceRemove{*machine::WorkspaceId::parse(ws)});
    EXPECT_TRUE(removed.panes.empty());
    EXPECT_TRUE(svc.services.attachments->claims().empty());
    // The first remove really took the workspace out of the tree, so the second one finds nothing.
    EXPECT_EQ(call_err(*b, req::WorkspaceRemove{*machine::WorkspaceId::parse(ws)}).kind(), ErrorKind::NotFound);
}

// An interface displaced from a workspace it still shows holds it again once
// the client that took it lets go, by detaching or by ending; one that let
// it go itself, or that was displaced at its handshake, does not.
TEST(ControlAttach, TheDisplacedInterfaceHoldsTheWorkspaceAgainWhenTheTakerLetsGo) {
    enum class Then { TakerEnds,
                      TakerDetaches,
                      WindowDetachedFirst,
                      TakerDisplacedAgain };
    struct Case {
        const char* name;
        Then then;
        const char* holder_after;  // nullptr: nobody
    };
    const Case cases[] = {
        {"the command ends", Then::TakerEnds, "this computer"},
        {"the command detaches", Then::TakerDetaches, "this computer"},
        {"the window let it go meanwhile", Then::WindowDetachedFirst, nullptr},
        {"a third client took it from the command, then ended", Then::TakerDisplacedAgain, "this computer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new service for each case, so that no claim or displaced holder is carried over from
        // the one before.
        Service svc;
        const auto id = svc.store->workspace_create(std::nullopt, std::string("w"), std::nullopt)->id;
        const auto ws = id.to_string();
        Events ew;
        auto window = svc.client(Service::hello("tok-w", "this computer", std::nullopt, true), &ew);
        // The place is given back to interfaces, so the window must be registered as one before it
        // attaches and is displaced. The registration comes just after the answer to its hello.
        for (int i = 0; i < 3000 && !svc.services.attachments->newest_gui(); ++i) std::this_thread::sleep_for(10ms);
        call<reply::Attached>(*window, req::WorkspaceAttach{ws});
        auto command = svc.client(Service::hello("tok-c", "cli"));
        EXPECT_EQ(call<reply::Attached>(*command, req::WorkspaceAttach{ws}).took_over_from, "this computer");
        ASSERT_TRUE(ew.wait([](const auto& all) { return !of<control::event::Preempted>(all).empty(); }));
        EXPECT_EQ(svc.store->workspace(id)->attachment->hostname, "cli");
        switch (c.then) {
            case Then::TakerEnds: command->close(); break;
            case Then::TakerDetaches: call<reply::Unit>(*command, req::WorkspaceDetach{ws}); break;
            case Then::WindowDetachedFirst:
                // Detaching while displaced gives up the claim to return, so when the command ends
                // nobody holds the workspace.
                call<reply::Unit>(*window, req::WorkspaceDetach{ws});
                command->close();
                break;
            case Then::TakerDisplacedAgain: {
                auto third = svc.client(Service::hello("tok-t", "third"));
                EXPECT_EQ(call<reply::Attached>(*third, req::WorkspaceAttach{ws}).took_over_from, "cli");
                // The command is closed while the third client holds the workspace, so nothing may
                // change yet. When the third one ends too, the place goes back past the closed
                // command to the window.
                command->close();
                third->close();
                break;
            }
        }
        // An empty name stands for no attachment as well as for no workspace, so it can be
        // compared directly with the expected holder.
        auto holder = [&]() -> std::string {
            auto w = svc.store->workspace(id);
            return w && w->attachment ? w->attachment->hostname : std::string();
        };
        const std::string want = c.holder_after ? c.holder_after : "";
        for (int i = 0; i < 3000 && holder() != want; ++i) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(holder(), want);
        const auto claims = svc.services.attachments->claims();
        // Checked apart from the stored tree: the list of claims and the attachment in the store
        // have to agree on who holds the workspace.
        EXPECT_EQ(claims.size(), c.holder_after ? 1u : 0u);
        // The window, holding it again, lets it go as any holder does.
        call<reply::Unit>(*window, req::WorkspaceDetach{ws});
        EXPECT_TRUE(svc.services.attachments->claims().empty());
        EXPECT_EQ(holder(), "");
    }
}

// A window claims the workspace it shows before the workspace reaches the
// tree: the workspace takes that claim when it is made, whoever makes it.
TEST(ControlAttach, AWorkspaceClaimedBeforeItExistsTakesTheClaimWhenMade) {
    Service svc;
    const auto early = machine::WorkspaceId::new_v4();
    auto a = svc.client(Service::hello("tok-a", "host-a"));
    // There is no such workspace in the tree yet, so the claim is kept by the attachments alone
    // until the workspace is made.
    call<reply::Attached>(*a, req::WorkspaceAttach{early.to_string()});
    EXPECT_FALSE(svc.store->workspace(early).has_value());
    auto b = svc.client(Service::hello("tok-b", "b"));
    // Another client makes the workspace, under the id that was claimed. The holder must be the
    // one that claimed it, not the one that made it.
    call<reply::WorkspaceTree>(*b, req::WorkspaceCreate{std::string("made"), early});
    auto made = svc.store->workspace(early);
    ASSERT_TRUE(made && made->attachment);
    EXPECT_EQ(made->attachment->hostname, "host-a");
    EXPECT_EQ(made->attachment->token, "tok-a");
    // A workspace no one claimed is made without a holder.
    auto other = call<reply::WorkspaceTree>(*b, req::WorkspaceCreate{std::string("free"), std::nullopt}).tree->id;
    EXPECT_FALSE(svc.store->workspace(other)->attachment);
}

TEST(ControlAttach, GuiOpenGoesToTheNewestLiveInterface) {
    Service svc;
    Events e1, e2;
    auto asker = svc.client(Service::hello("tok-x", "x"));
    // With no interface connected the request succeeds and answers false, so the asker can tell
    // that nobody opened anything.
    EXPECT_FALSE(call<reply::Bool>(*asker, req::GuiOpen{std::string("/p"), std::nullopt}).value);
    // The server registers an interface just after answering its hello:
    // wait for each to count before the next step relies on it.
    auto newest = [&] {
        auto gui = svc.services.attachments->newest_gui();
        // 0 stands for no interface, which lets the waits below compare plain numbers.
        return gui ? gui->conn : 0;
    };
    auto settled = [&](auto pred) {
        for (int i = 0; i < 3000 && !pred(); ++i) std::this_thread::sleep_for(10ms);
        return pred();
    };
    auto g1 = svc.client(Service::hello("tok-1", "one", std::nullopt, true), &e1);
    ASSERT_TRUE(settled([&] { return newest() != 0; }));
    // Kept so that the next wait can tell the second interface from the first; both are registered
    // by then and the newer one must be chosen.
    auto first = newest();
    auto g2 = svc.client(Service::hello("tok-2", "two", std::nullopt, true), &e2);
    ASSERT_TRUE(settled([&] { return newest() != first; }));
    EXPECT_TRUE(call<reply::Bool>(*asker, req::GuiOpen{std::string("/p"), std::nullopt}).value);
    ASSERT_TRUE(e2.wait([](const auto& all) { return !of<control::event::GuiOpen>(all).empty(); }));
    // Looked at after the second interface has received the request, when it is clear where it was
    // sent.
    EXPECT_TRUE(of<control::event::GuiOpen>(e1.all()).empty());
}

}  // namespace
