#include "lorv_core/wire/route.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "lorv_core/client/control_client.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/wire/pane_protocol.hpp"
#include "lorv_core/wire/transport.hpp"
#include "testing/support.hpp"

namespace {

using namespace lorv_core::wire::router;
using lorv_core::base::ErrorKind;
using lorv_core::wire::protocol::Bytes;
using lorv_core::wire::protocol::DaemonMsg;
using lorv_core::wire::protocol::read_frame;
using lorv_core::wire::protocol::write_frame;
using lorv_core::wire::transport::UnixStream;
namespace install = lorv_core::wire::install;

Bytes route_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

constexpr const char* kInstallPrompt =
    R"({"install":{"request_id":41,"request":{"host":"box","version":"2.0","asset":"lorv-server-linux-x86_64-musl",)"
    R"("source_url":"https://example.invalid/a","remote_path":"~/.local/bin/lorv-server","size_bytes":10,"sha256":"ab"}}})";

// A route server on the other end of a socket pair: checks the header, then
// plays `script` (kind, payload) and collects every frame the client sends
// back until the client goes away.
struct ScriptedRouter {
    UnixStream client;
    std::vector<lorv_core::wire::protocol::Frame> received;
    std::thread thread;

    explicit ScriptedRouter(std::vector<std::pair<std::uint8_t, std::string>> script, bool hang_up = false) {
        auto pair = UnixStream::pair();
        EXPECT_TRUE(pair);
        client = std::move(pair->first);
        thread = std::thread([this, server = std::move(pair->second), script = std::move(script), hang_up]() mutable {
            auto header = read_frame(server);
            if (!header) return;
            received.push_back(std::move(*header));
            for (const auto& [kind, payload] : script) {
                EXPECT_TRUE(write_frame(server, kind, route_bytes(payload)));
                // An install prompt is answered before the phase goes on.
                if (kind == kRoutePrompt && payload.starts_with(R"({"install")")) {
                    auto reply = read_frame(server);
                    if (reply) received.push_back(std::move(*reply));
                }
            }
            if (hang_up) return;
            // Keep the connection until the client is done with it.
            std::uint8_t byte;
            (void)server.read_some(std::span(&byte, 1));
        });
    }
    ~ScriptedRouter() {
        client.close();
        thread.join();
    }
};

struct ApproveAll final : install::InstallConfirm {
    std::vector<install::InstallRequest> asked;
    install::InstallDecision confirm(const install::InstallRequest& r) override {
        asked.push_back(r);
        return install::InstallDecision::Approve;
    }
};

struct RecordProgress final : install::InstallProgress {
    std::vector<std::pair<std::string, install::InstallPhase>> reports;
    void report(std::string_view host, const install::InstallPhase& phase) override {
        reports.emplace_back(std::string(host), phase);
    }
};

RouteHeader pane_route() {
    RouteHeader h = RouteHeader::local_stdio("ssh", {"box", "lorv-server"});
    h.channel = RouteChannel::Pane;
    return h;
}

TEST(RouteNegotiation, PromptsAreAnsweredRecordedAndReportedBeforeTheAck) {
    auto confirm = std::make_shared<ApproveAll>();
    auto progress = std::make_shared<RecordProgress>();
    install::set_install_confirm(confirm);
    install::set_install_progress(progress);
    (void)install::take_mismatched_remote_daemons();
    ScriptedRouter router({
        {kRoutePrompt, R"({"mismatch":{"daemons":[{"host":"box","wanted_version":"2.0"},{"host":"box","running_version":"9","wanted_version":"2.0"}]}})"},
        {kRoutePrompt, kInstallPrompt},
        {kRoutePrompt, R"({"install_progress":{"host":"box","phase":{"downloading":{"done":5}}}})"},
        {kRoutePrompt, R"({"install_progress":{"host":"box","phase":"restarting"}})"},
        {kRouteAck, R"({"ok":true,"link":"local-stdio","action":"forward","error":null})"},
    });
    auto ack = negotiate(router.client, pane_route());
    install::set_install_confirm(std::make_shared<install::DenyInstall>());
    install::set_install_progress(std::make_shared<install::SilentProgress>());
    ASSERT_TRUE(ack) << ack.error().to_string();
    EXPECT_EQ(*ack, RouteAck::success());

    router.client.close();
    router.thread.join();
    router.thread = std::thread([] {});
    ASSERT_EQ(router.received.size(), 2u);
    EXPECT_EQ(router.received[0].kind, kRouteHeader);
    EXPECT_EQ(std::string(router.received[0].payload.begin(), router.received[0].payload.end()),
              R"({"target":{"local_stdio":{"program":"ssh","args":["box","lorv-server"]}},"server_command":null,"channel":"pane","action":"forward"})");
    EXPECT_EQ(router.received[1].kind, kRouteReply);
    EXPECT_EQ(std::string(router.received[1].payload.begin(), router.received[1].payload.end()),
              R"({"install":{"request_id":41,"approve":true}})");
    ASSERT_EQ(confirm->asked.size(), 1u);
    EXPECT_EQ(confirm->asked[0].remote_path, "~/.local/bin/lorv-server");

    auto mismatches = install::take_mismatched_remote_daemons();
    ASSERT_EQ(mismatches.size(), 1u);  // one record per host: the first stays
    EXPECT_EQ(mismatches[0].running_version, std::nullopt);

    ASSERT_EQ(progress->reports.size(), 2u);
    EXPECT_EQ(progress->reports[0].second, install::InstallPhase(install::phase::Downloading{5, std::nullopt}));
    EXPECT_EQ(progress->reports[1].second, install::InstallPhase(install::phase::Restarting{}));
}

TEST(RouteNegotiation, TheDefaultHookDeclinesAnInstall) {
    ScriptedRouter router({{kRoutePrompt, kInstallPrompt}, {kRouteAck, R"({"ok":true})"}});
    auto ack = negotiate(router.client, pane_route());
    ASSERT_TRUE(ack) << ack.error().to_string();
    EXPECT_EQ(*ack, (RouteAck{true, std::nullopt, std::nullopt, std::nullopt}));
    router.client.close();
    router.thread.join();
    router.thread = std::thread([] {});
    ASSERT_EQ(router.received.size(), 2u);
    EXPECT_EQ(std::string(router.received[1].payload.begin(), router.received[1].payload.end()),
              R"({"install":{"request_id":41,"approve":false}})");
}

TEST(RouteNegotiation, FailuresEndThePhaseWithTheirOwnErrors) {
    std::string snapshot(1, '\x1b');
    std::string error_msg = R"("no such host")";
    struct Case {
        std::vector<std::pair<std::uint8_t, std::string>> script;
        ErrorKind kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{{kRouteAck, R"({"ok":false})"}}, ErrorKind::Other, "route refused"},
        {{{kRouteAck, R"([false,null,null,"ssh failed"])"}}, ErrorKind::Other, "ssh failed"},
        {{{2, snapshot}}, ErrorKind::InvalidData, "expected a route ack, got kind 2"},
        {{{99, ""}}, ErrorKind::InvalidData, "expected a route ack, got kind 99"},
        {{{8, error_msg}}, ErrorKind::Other, "no such host"},
        {{{kRoutePrompt, R"({"install":{"request_id":1}})"}}, ErrorKind::InvalidData, "missing field `request`"},
        {{{kRouteAck, R"({"link":null})"}}, ErrorKind::InvalidData, "missing field `ok`"},
        {{}, ErrorKind::UnexpectedEof, "failed to fill whole buffer"},
    };
    for (const auto& c : cases) {
        // An empty script is a server that hangs up without an ack.
        ScriptedRouter router(c.script, c.script.empty());
        auto ack = negotiate(router.client, pane_route());
        ASSERT_FALSE(ack) << c.text;
        EXPECT_EQ(ack.error().kind(), c.kind) << c.text;
        EXPECT_EQ(ack.error().to_string(), c.text);
    }
}

TEST(RouteNegotiation, APhaseWithoutProgressTimesOut) {
    ScriptedRouter router({});
    auto ack = negotiate(router.client, pane_route(), std::chrono::milliseconds(50));
    ASSERT_FALSE(ack);
    EXPECT_EQ(ack.error().kind(), ErrorKind::TimedOut);
    EXPECT_EQ(ack.error().to_string(), "the route made no progress within 50ms");
}

TEST(RouteMessages, DecodersApplyDefaultsAndRefuseWhatTheyDoNotKnow) {
    auto header = RouteHeader::decode(route_bytes(R"({"target":{"local_stdio":{"program":"p","args":[]}},"extra":1})"));
    ASSERT_TRUE(header) << header.error().to_string();
    EXPECT_EQ(*header, RouteHeader::local_stdio("p", {}));
    EXPECT_FALSE(RouteHeader::decode(route_bytes(R"({"target":{"local_stdio":{"program":"p","args":[]}},"channel":"x"})")));
    EXPECT_FALSE(RouteHeader::decode(route_bytes(R"({"target":{"local_stdio":{"program":"p","args":[]}},"action":"go"})")));

    auto total = RoutePrompt::decode(route_bytes(R"({"install_progress":{"host":"h","phase":{"uploading":{"done":1}}}})"));
    ASSERT_FALSE(total);
    EXPECT_NE(total.error().to_string().find("missing field `total`"), std::string::npos);
    EXPECT_FALSE(RoutePrompt::decode(route_bytes(R"("install")")));
    std::string no_sha = kInstallPrompt;
    no_sha.replace(no_sha.find(R"(,"sha256":"ab")"), 14, "");
    auto install_prompt = RoutePrompt::decode(route_bytes(no_sha));
    ASSERT_FALSE(install_prompt);
    EXPECT_NE(install_prompt.error().to_string().find("missing field `sha256`"), std::string::npos);

    auto reply = RouteReply::decode(route_bytes(R"({"install":{"request_id":3,"approve":true}})"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (RouteReply{3, true}));
    auto ack = ack_payload(RouteAck::success());
    ASSERT_TRUE(ack);
    EXPECT_EQ(std::string(ack->begin(), ack->end()), R"({"ok":true,"link":"local-stdio","action":"forward","error":null})");
}

// --- the server side -----------------------------------------------------------

// The local server's end of a routed connection on a socket pair: reads the
// header and routes it; the client end is left to the test.
struct RoutedPair {
    UnixStream client;
    std::thread thread;
    lorv_core::base::Result<void> outcome;

    explicit RoutedPair(std::chrono::milliseconds answer_limit = kRouteAnswerLimit) {
        lorv_core::platform::process::ignore_sigpipe();
        auto pair = UnixStream::pair();
        EXPECT_TRUE(pair);
        client = std::move(pair->first);
        thread = std::thread([this, answer_limit, server = std::move(pair->second)]() mutable {
            // As the server's connection threads run: SIGTERM blocked.
            sigset_t term;
            sigemptyset(&term);
            sigaddset(&term, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &term, nullptr);
            auto frame = read_frame(server);
            if (!frame) return;
            auto header = RouteHeader::decode(frame->payload);
            EXPECT_TRUE(header);
            outcome = RemoteRouter::route(std::move(server), *header, answer_limit);
        });
    }
    ~RoutedPair() {
        client.close();
        if (thread.joinable()) thread.join();
    }
    std::string read_to_end() {
        std::string out;
        std::uint8_t buf[4096];
        for (;;) {
            auto n = client.read_some(buf);
            if (!n || *n == 0) return out;
            out.append(reinterpret_cast<char*>(buf), *n);
        }
    }
};

TEST(RemoteRouter, ForwardRelaysBothWaysToALocalProgram) {
    RoutedPair p;
    auto ack = negotiate(p.client, RouteHeader::local_stdio("cat", {}));
    ASSERT_TRUE(ack) << ack.error().to_string();
    EXPECT_EQ(*ack, RouteAck::success());
    // More than one relay buffer each way.
    std::string sent(100000, 'z');
    sent += "end";
    std::thread writer([&] {
        ASSERT_TRUE(p.client.write_all(std::span(reinterpret_cast<const std::uint8_t*>(sent.data()), sent.size())));
        ::shutdown(p.client.fd(), SHUT_WR);
    });
    EXPECT_EQ(p.read_to_end(), sent);
    writer.join();
    p.thread.join();
    EXPECT_TRUE(p.outcome) << p.outcome.error().to_string();
}

TEST(RemoteRouter, RefusedRoutesAnswerAFailureAck) {
    struct Case {
        RouteHeader header;
        std::string error;
    };
    auto restart = RouteHeader::local_stdio("cat", {});
    restart.action = RouteAction::RestartServer;
    std::vector<Case> cases{
        {restart,
         "restarting/replacing a remote lorv-server is only supported on local stdio bridges (action RestartServer "
         "on local cat)"},
        {RouteHeader::local_stdio("/nonexistent/lorv-no-such-program", {}), "/nonexistent/lorv-no-such-program"},
    };
    for (const auto& c : cases) {
        RoutedPair p;
        auto ack = negotiate(p.client, c.header);
        ASSERT_FALSE(ack);
        EXPECT_NE(ack.error().to_string().find(c.error), std::string::npos) << ack.error().to_string();
        p.thread.join();
        EXPECT_FALSE(p.outcome);
    }
}

TEST(RemoteRouter, AProgramThatExitsEndsTheStreamAfterItsOutput) {
    RoutedPair p;
    auto ack = negotiate(p.client, RouteHeader::local_stdio("sh", {"-c", "echo far-line"}));
    ASSERT_TRUE(ack) << ack.error().to_string();
    ::shutdown(p.client.fd(), SHUT_WR);
    EXPECT_EQ(p.read_to_end(), "far-line\n");
}

// A route program that writes a few lines to its standard error, then its
// pid into `pid_file` (so that a test that ends it once the pid is known
// finds them all), and waits without answering.
RouteHeader silent_program(const std::filesystem::path& pid_file, RouteChannel channel) {
    auto h = RouteHeader::local_stdio(
        "sh", {"-c", "echo 'ssh: trying far' >&2; printf 'ssh: connect to host far port 22: Connection timed out\n\n' >&2; "
                     "echo $$ > '" +
                         pid_file.string() + "'; exec sleep 600"});
    h.channel = channel;
    return h;
}

int wait_for_pid(const std::filesystem::path& pid_file) {
    int pid = 0;
    EXPECT_TRUE(lorv_testing::eventually([&] {
        std::error_code ec;
        if (std::filesystem::file_size(pid_file, ec) == 0 || ec) return false;
        pid = std::stoi(lorv_testing::read_file(pid_file));
        return pid > 0;
    }));
    return pid;
}

bool gone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

constexpr std::string_view kLastLine = "ssh: connect to host far port 22: Connection timed out";

// Within the real answer limit and its grace: the program is ended and
// reaped, and the control channel's handshake reads its last words.
TEST(RemoteRouter, AProgramThatNeverAnswersIsEndedAndItsLastLineIsTheError) {
    lorv_testing::TempDir dir;
    const auto started = std::chrono::steady_clock::now();
    RoutedPair p;
    ASSERT_TRUE(negotiate(p.client, silent_program(dir / "pid", RouteChannel::Control)));
    const int pid = wait_for_pid(dir / "pid");
    auto hello = lorv_core::client::control::read_hello_ok(p.client, lorv_core::wire::control::CONTROL_VERSION);
    ASSERT_FALSE(hello);
    EXPECT_EQ(hello.error().message(), fmt::format("sh did not answer within 9 s: {}", kLastLine));
    p.thread.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(12));
    EXPECT_TRUE(gone(pid));
    ASSERT_FALSE(p.outcome);
    EXPECT_EQ(p.outcome.error().kind(), ErrorKind::TimedOut);
}

// The program runs with the default signal mask although the router's
// thread blocks SIGTERM: a kill of it works, and the pane channel's
// client reads why the route ended.
TEST(RemoteRouter, AKilledProgramEndsTheRouteWithItsLastLine) {
    lorv_testing::TempDir dir;
    RoutedPair p(std::chrono::minutes(5));
    ASSERT_TRUE(negotiate(p.client, silent_program(dir / "pid", RouteChannel::Pane)));
    const int pid = wait_for_pid(dir / "pid");
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    auto reply = DaemonMsg::read(p.client);
    ASSERT_TRUE(reply) << reply.error().to_string();
    ASSERT_NE(reply->get<DaemonMsg::Error>(), nullptr) << reply->debug();
    EXPECT_EQ(reply->get<DaemonMsg::Error>()->message, fmt::format("sh ended without answering: {}", kLastLine));
    p.thread.join();
    EXPECT_TRUE(gone(pid));
}

// A client that hangs up (a handshake that timed out on its side) ends a
// program that answered and went on running; it is reaped.
TEST(RemoteRouter, AClientThatHangsUpEndsTheProgram) {
    lorv_testing::TempDir dir;
    const auto pid_file = dir / "pid";
    RoutedPair p;
    auto ack = negotiate(p.client, RouteHeader::local_stdio("sh", {"-c", "echo $$ > '" + pid_file.string() +
                                                                             "'; echo hello; exec sleep 600"}));
    ASSERT_TRUE(ack);
    const int pid = wait_for_pid(pid_file);
    std::string seen;
    while (seen.find('\n') == std::string::npos) {
        std::uint8_t buf[16];
        auto n = p.client.read_some(buf);
        ASSERT_TRUE(n && *n > 0);
        seen.append(reinterpret_cast<char*>(buf), *n);
    }
    EXPECT_EQ(seen, "hello\n");
    const auto closed = std::chrono::steady_clock::now();
    p.client.close();
    p.thread.join();
    EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(5));
    EXPECT_TRUE(gone(pid));
    EXPECT_TRUE(p.outcome);
}

// Everything a started program writes to its standard output and error.
std::pair<std::string, std::string> output_of(const lorv_core::platform::process::Command& command, int& pid) {
    auto piped = lorv_core::platform::process::start_piped(command);
    EXPECT_TRUE(piped) << piped.error().to_string();
    if (!piped) return {};
    piped->in.reset();
    auto drain = [](int fd) {
        std::string all;
        char b[512];
        for (ssize_t n; (n = ::read(fd, b, sizeof b)) > 0;) all.append(b, std::size_t(n));
        return all;
    };
    std::pair<std::string, std::string> out{drain(piped->out.get()), drain(piped->err.get())};
    pid = piped->pid;
    lorv_core::platform::process::end_session(piped->pid, std::chrono::seconds(2));
    return out;
}

// The program's own session, no terminal, default signals, our descriptors
// closed, whatever this process blocks or ignores; the environment as the
// command adds to it.
TEST(StartPiped, TheProgramStartsClean) {
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &old);
    lorv_core::platform::process::ignore_sigpipe();
    int pid = 0;
    const auto signals = output_of({.program = "grep", .args = {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}}, pid);
    const auto session = output_of({.program = "sh",
                                    .args = {"-c", "cut -d' ' -f6,7 /proc/$$/stat; ls /proc/self/fd | wc -l; "
                                                   "echo \"$LORV_ROUTE_TEST\" >&2"},
                                    .env = {{"LORV_ROUTE_TEST", "added"}}},
                                   pid);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // The C library's own signals above 31 are not ours to give.
    unsigned long long blocked = ~0ull, ignored = ~0ull;
    ASSERT_EQ(std::sscanf(signals.first.c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked, &ignored), 2) << signals.first;
    EXPECT_EQ(blocked, 0u) << signals.first;
    EXPECT_EQ(ignored & 0x7fffffffu, 0u) << signals.first;
    EXPECT_EQ(session.first, fmt::format("{} 0\n4\n", pid));
    EXPECT_EQ(session.second, "added\n");
}

TEST(RouteRelay, InstallQuestionsWaitForTheClientsReply) {
    struct Case {
        std::optional<bool> reply;
        install::InstallDecision want;
    };
    for (const auto& c : {Case{true, install::InstallDecision::Approve}, Case{false, install::InstallDecision::Decline},
                          Case{std::nullopt, install::InstallDecision::Decline}}) {
        Relay relay(std::chrono::milliseconds(c.reply ? 60000 : 50));
        auto asked = std::async(std::launch::async, [&] {
            return relay.confirm(install::InstallRequest{"box", "2.0", "lorv-server-linux-x86_64-musl", "u", "p", 1, "s"});
        });
        auto frame = relay.wait_frame(std::chrono::milliseconds(30000));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->first, kRoutePrompt);
        auto prompt = RoutePrompt::decode(frame->second);
        ASSERT_TRUE(prompt);
        auto& q = std::get<prompt::Install>(prompt->prompt);
        EXPECT_EQ(q.request.host, "box");
        // A frame of another kind and a reply for another id change nothing.
        deliver(kRouteHeader, route_bytes("{}"), relay);
        auto other = RouteReply{q.request_id + 10, true}.encode();
        deliver(kRouteReply, *other, relay);
        if (c.reply) {
            auto payload = RouteReply{q.request_id, *c.reply}.encode();
            deliver(kRouteReply, *payload, relay);
        }
        EXPECT_EQ(asked.get(), c.want);
    }
    Relay closed;
    closed.close();
    EXPECT_EQ(closed.confirm(install::InstallRequest{}), install::InstallDecision::Decline);
}

TEST(InstallRegistry, MismatchesAreKeptOncePerHostAndCanBeForgotten) {
    (void)install::take_mismatched_remote_daemons();
    install::record_remote_mismatches({{"a", "1.0", std::nullopt, "3"}, {"b", std::nullopt, std::nullopt, "3"}, {"c", std::nullopt, std::nullopt, "3"}, {"a", "2.0", std::nullopt, "3"}});
    install::forget_remote_mismatch("b");
    auto taken = install::take_mismatched_remote_daemons();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].host, "a");
    EXPECT_EQ(taken[0].running_version, "1.0");
    EXPECT_EQ(taken[1].host, "c");
    EXPECT_TRUE(install::take_mismatched_remote_daemons().empty());

    auto known = install::asset::interned(std::string("lorv-server-linux-aarch64-musl"));
    EXPECT_EQ(known, install::asset::kLinuxAarch64Musl);
    auto other = install::asset::interned(std::string("custom-asset"));
    EXPECT_EQ(other, "custom-asset");
    // The default consent hook declines.
    EXPECT_EQ(install::install_confirm()->confirm(install::InstallRequest{}), install::InstallDecision::Decline);
}

}  // namespace
