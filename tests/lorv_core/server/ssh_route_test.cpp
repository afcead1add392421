// Routes over ssh end to end: a local server reaches the server of another
// configuration directory through a private sshd on a loopback port, by a
// saved host and by an ssh_config alias, with no wrapper program; routes
// share ssh connections; failures read as ssh (or the far shell) says them.

#include <gtest/gtest.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "lorv_core/base/json.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/route_ssh.hpp"
#include "lorv_core/wire/transport.hpp"
#include "lorv_core/config/keychain.hpp"
#include "lorv_core/platform/secret_store.hpp"
#include "pane_server_testing.hpp"
#include "testing/ssh_far.hpp"
#include "testing/secret_service.hpp"
#include "testing/sshd.hpp"
#include "testing/support.hpp"
#include "testing/throwaway_user.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace control = lorv_core::wire::control;
namespace router = lorv_core::wire::router;
using lorv_core::config::session::RemoteTarget;
using lorv_core::config::ssh_profile::SshProfile;
namespace protocol = lorv_core::wire::protocol;
using lorv_core::client::pane::PaneClient;
using lorv_core::client::pane::PaneSession;

// The established connections to a loopback port, seen from the client side.
int connections_to(int port) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);
    int n = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string slot, local, remote, state;
        words >> slot >> local >> remote >> state;
        if (state == "01" && remote.size() > 5 && std::stoi(remote.substr(remote.size() - 4), nullptr, 16) == port) ++n;
    }
    return n;
}

// The near server's ssh processes to that port: its machine links (an ssh
// running `--stdio --mux`), or the routes' sessions of their own.
std::vector<int> route_sshes(int port, bool machine_links = true) {
    std::vector<int> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::string cmd = lorv_testing::read_file(e.path() / "cmdline");
        if (!cmd.starts_with(std::string("ssh\0", 4))) continue;
        std::ranges::replace(cmd, '\0', ' ');
        if (cmd.find(" " + std::to_string(port) + " ") == std::string::npos || cmd.find("--stdio") == std::string::npos)
            continue;
        if ((cmd.find("--mux") != std::string::npos) == machine_links) out.push_back(std::stoi(e.path().filename().string()));
    }
    return out;
}

constexpr int kFarPanes = 25;

bool type_into(lorv_core::wire::transport::UnixStream& writer, const std::string& line) {
    protocol::Bytes frame;
    if (!protocol::ClientMsg(protocol::ClientMsg::Input{protocol::Bytes(line.begin(), line.end())}).encode(frame))
        return false;
    return bool(writer.write_all(frame));
}

// Reads a pane link until it ends; false when it is still open after 30 s.
bool reads_to_end(PaneSession& s) {
    (void)s.output().reader().set_read_timeout(30s);
    for (;;) {
        auto msg = s.output().recv();
        if (!msg) return msg.error().kind() != lorv_core::base::ErrorKind::WouldBlock;
    }
}

class SshRoute : public lorv_testing::NearAndFarOverSsh {
protected:
    // A far machine whose PATH holds this build's server, or not.
    std::unique_ptr<lorv_testing::Sshd> far_machine(bool installed) {
        std::string env = "LORV_CONFIG_DIR=" + far_.path().string() + " PATH=";
        if (installed) env += lorv_testing::program("lorv-server").parent_path().string() + ":";
        env += "/usr/bin:/bin";
        auto sshd = std::make_unique<lorv_testing::Sshd>(env);
        return sshd;
    }
    // An ssh_config alias of the same machine, in the near HOME.
    void write_alias(const lorv_testing::Sshd& sshd, const std::string& alias, std::string identity = {}) {
        if (identity.empty()) identity = (sshd.dir() / "client_key").string();
        fs::create_directories(near_.path() / "home/.ssh");
        lorv_testing::write_file(near_.path() / "home/.ssh/config",
                                 "Host " + alias + "\n  HostName 127.0.0.1\n  Port " + std::to_string(port_of(sshd)) +
                                     "\n  User " + lorv_testing::user_name() + "\n  IdentityFile " + identity +
                                     "\n  IdentitiesOnly yes\n  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n"
                                     "  LogLevel ERROR\n");
    }
    void expect_far(lorv_core::client::control::ControlClient& client) {
        auto status = client.call_full(control::req::Status{});
        ASSERT_TRUE(status) << status.error().to_string();
        const auto* st = std::get_if<control::reply::Status>(&status->reply);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->status.socket, (far_.path() / "control.sock").string());
    }
};

TEST_F(SshRoute, ASavedHostAndAnAliasEachReachTheFarServer) {
    auto sshd = far_machine(true);
    if (!sshd->running()) GTEST_SKIP() << "sshd cannot run here: " << sshd->why();
    const SshProfile host = save_host(*sshd, (sshd->dir() / "client_key").string());
    write_alias(*sshd, "farbox");

    auto saved = open(RemoteTarget{RemoteTarget::Profile{host.id}});
    ASSERT_TRUE(saved) << saved.error().to_string();
    expect_far(**saved);
    auto alias = open(RemoteTarget{RemoteTarget::Alias{"farbox"}});
    ASSERT_TRUE(alias) << alias.error().to_string();
    expect_far(**alias);
}

TEST_F(SshRoute, TwelveRoutesGoThroughOneConnection) {
    auto sshd = far_machine(true);
    if (!sshd->running()) GTEST_SKIP() << "sshd cannot run here: " << sshd->why();
    const SshProfile host = save_host(*sshd, (sshd->dir() / "client_key").string());
    std::vector<std::unique_ptr<lorv_core::client::control::ControlClient>> clients;
    std::vector<std::future<lorv_core::base::Result<std::unique_ptr<lorv_core::client::control::ControlClient>>>> opening;
    for (int i = 0; i < 12; ++i)
        opening.push_back(std::async(std::launch::async, [&] { return open(RemoteTarget{RemoteTarget::Profile{host.id}}); }));
    for (auto& f : opening) {
        auto c = f.get();
        ASSERT_TRUE(c) << c.error().to_string();
        clients.push_back(std::move(*c));
    }
    for (auto& c : clients) expect_far(*c);
    EXPECT_EQ(connections_to(port_of(*sshd)), 1);
    EXPECT_EQ(route_sshes(port_of(*sshd)).size(), 1u);
}

// Twenty-five far shells, each read by a pane link of its own, and the
// machine's control link: one ssh and one connection carry them all. The
// ssh is killed ten times; each time every link is opened again, over one
// new ssh, and every pane comes back with its screen and takes keys.
TEST_F(SshRoute, EveryLinkOfAMachineRidesOneSshAndEveryPaneComesBackAfterEachOfTenDrops) {
    auto sshd = far_machine(true);
    if (!sshd->running()) GTEST_SKIP() << "sshd cannot run here: " << sshd->why();
    const int port = port_of(*sshd);
    const SshProfile host = save_host(*sshd, (sshd->dir() / "client_key").string());
    const RemoteTarget target{RemoteTarget::Profile{host.id}};
    auto control = open(target);
    ASSERT_TRUE(control) << control.error().to_string();
    expect_far(**control);

    // The shells are held on the far machine itself, so they outlive the links.
    PaneClient on_far(PaneClient::Path{far_.path() / "daemon.sock"});
    std::vector<PaneSession> held;
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < kFarPanes; ++i) {
        auto s = on_far.spawn({.size = {80, 24, 0, 0}, .shell = protocol::ShellSpec{"/bin/sh", {}, false}});
        ASSERT_TRUE(s) << s.error().to_string();
        ids.push_back(s->pane_id());
        ASSERT_TRUE(type_into(s->writer(), "echo mark-" + std::to_string(i) + "$()\n"));
        held.push_back(std::move(*s));
    }
    PaneClient routed(PaneClient::Through{router::RouteHeader::to(target, router::RouteChannel::Pane)});
    auto link_all = [&](int round) {
        std::vector<PaneSession> links;
        for (int i = 0; i < kFarPanes; ++i) {
            auto s = routed.observe(ids[std::size_t(i)], {80, 24, 0, 0});
            if (!s) {
                ADD_FAILURE() << "round " << round << ", pane " << i << ": " << s.error().to_string();
                return links;
            }
            const std::string mark = "mark-" + std::to_string(i) + "\r\n";
            EXPECT_NE(server_testing::read_until(s->output(), mark).find(mark), std::string::npos)
                << "round " << round << ", pane " << i;
            links.push_back(std::move(*s));
        }
        // Keys typed over the new link reach one of the shells.
        auto& typed = links[std::size_t(round % kFarPanes)];
        const std::string line = "echo round-" + std::to_string(round) + "$()\n";
        EXPECT_TRUE(routed.send_input(ids[std::size_t(round % kFarPanes)],
                                      std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size())));
        const std::string echoed = "round-" + std::to_string(round) + "\r\n";
        EXPECT_NE(server_testing::read_until(typed.output(), echoed).find(echoed),
                  std::string::npos)
            << "round " << round;
        return links;
    };
    auto links = link_all(0);
    ASSERT_EQ(links.size(), std::size_t(kFarPanes));
    auto sshes = route_sshes(port);
    ASSERT_EQ(sshes.size(), 1u);
    EXPECT_EQ(connections_to(port), 1);

    for (int round = 1; round <= 10; ++round) {
        ::kill(sshes.front(), SIGKILL);
        // Every link sees its end.
        for (auto& l : links) EXPECT_TRUE(reads_to_end(l)) << "round " << round;
        links.clear();
        control = open(target);
        ASSERT_TRUE(control) << "round " << round << ": " << control.error().to_string();
        expect_far(**control);
        links = link_all(round);
        ASSERT_EQ(links.size(), std::size_t(kFarPanes)) << "round " << round;
        const auto again = route_sshes(port);
        ASSERT_EQ(again.size(), 1u) << "round " << round;
        EXPECT_NE(again.front(), sshes.front());
        EXPECT_TRUE(lorv_testing::wait_until([&] { return connections_to(port) == 1; })) << "round " << round;
        sshes = again;
    }
}

// A far server of a build without the multiplexed link: it takes the
// link's hello for a control client's and closes; each route then takes an
// ssh session of its own, as before, and works.
TEST_F(SshRoute, AFarServerWithoutTheMultiplexedLinkIsReachedByASessionPerRoute) {
    lorv_testing::TempDir older;
    lorv_testing::write_file(older.path() / "lorv-server",
                             "#!/bin/bash\nargs=()\nfor a in \"$@\"; do [ \"$a\" = --mux ] || args+=(\"$a\"); done\n"
                             "exec '" +
                                 lorv_testing::program("lorv-server").string() + "' \"${args[@]}\"\n");
    fs::permissions(older.path() / "lorv-server", fs::perms::owner_all);
    lorv_testing::Sshd sshd("LORV_CONFIG_DIR=" + far_.path().string() + " PATH=" + older.path().string() + ":/usr/bin:/bin");
    if (!sshd.running()) GTEST_SKIP() << "sshd cannot run here: " << sshd.why();
    const SshProfile host = save_host(sshd, (sshd.dir() / "client_key").string());
    const RemoteTarget target{RemoteTarget::Profile{host.id}};
    auto control = open(target);
    ASSERT_TRUE(control) << control.error().to_string();
    expect_far(**control);
    PaneClient routed(PaneClient::Through{router::RouteHeader::to(target, router::RouteChannel::Pane)});
    auto pane = routed.spawn({.size = {80, 24, 0, 0}, .shell = protocol::ShellSpec{"/bin/sh", {}, false}});
    ASSERT_TRUE(pane) << pane.error().to_string();
    ASSERT_TRUE(type_into(pane->writer(), "echo older$()\n"));
    EXPECT_NE(server_testing::read_until(pane->output(), "older\r\n").find("older\r\n"), std::string::npos);
    // No machine link runs; the routes' sessions do.
    EXPECT_TRUE(route_sshes(port_of(sshd), true).empty());
    EXPECT_GE(route_sshes(port_of(sshd), false).size(), 2u);
}

TEST_F(SshRoute, FailuresReadAsSshOrTheFarShellSaysThem) {
    auto missing = far_machine(false);
    if (!missing->running()) GTEST_SKIP() << "sshd cannot run here: " << missing->why();
    // A key the far machine does not know.
    lorv_testing::TempDir keys;
    ASSERT_TRUE(lorv_core::platform::process::run(
                    {.program = "ssh-keygen", .args = {"-q", "-t", "ed25519", "-N", "", "-f", (keys.path() / "k").string()}})
                    ->success());
    const SshProfile stranger = save_host(*missing, (keys.path() / "k").string());
    auto denied = open(RemoteTarget{RemoteTarget::Profile{stranger.id}});
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().kind(), lorv_core::base::ErrorKind::ConnectionRefused);
    EXPECT_NE(denied.error().message().find("Permission denied (publickey"), std::string::npos) << denied.error().message();

    const SshProfile known = save_host(*missing, (missing->dir() / "client_key").string());
    auto absent = open(RemoteTarget{RemoteTarget::Profile{known.id}});
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().message(), router::ssh::kNotInstalled);

    // A host key ssh does not know: its question goes to the helper, which
    // answers no yes/no question, so ssh refuses the host in its own words.
    SshProfile strict = known;
    strict.id = lorv_core::base::Uuid::new_v4();  // not on the master the host above left up
    strict.ssh_options = {"IdentitiesOnly=yes", "StrictHostKeyChecking=ask",
                          "UserKnownHostsFile=" + (keys.path() / "known_hosts").string(), "LogLevel=ERROR"};
    auto c = lorv_core::config::Config::defaults();
    c.ssh_profiles = {strict};
    lorv_testing::write_file(near_.path() / "config.json", lorv_core::base::json::dump(lorv_core::base::json::to_value(c)));
    auto unknown_key = open(RemoteTarget{RemoteTarget::Profile{strict.id}});
    ASSERT_FALSE(unknown_key);
    EXPECT_NE(unknown_key.error().message().find("Host key verification failed"), std::string::npos)
        << unknown_key.error().message();
}

// A host that takes the connection and never says a word: ssh gives up
// before the route would, so the failure is told in ssh's words rather than
// as a far server that did not answer.
TEST_F(SshRoute, AHostThatNeverAnswersIsToldInSshsWords) {
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int port = ntohs(addr.sin_port);
    const SshProfile profile = lorv_testing::save_host(near_.path(), port, {});

    auto mute = open(RemoteTarget{RemoteTarget::Profile{profile.id}});
    ::close(silent);
    ASSERT_FALSE(mute);
    const std::string why = mute.error().message();
    EXPECT_NE(why.find("timed out"), std::string::npos) << why;
    EXPECT_EQ(why.find("no answer from lorv-server"), std::string::npos) << why;
}

// A host whose key has a passphrase saved in the Secret Service: the route's
// ssh asks the helper, which reads it from there; without the saved
// passphrase the route fails in ssh's words.
class SshRouteWithSecrets : public SshRoute {
protected:
    void SetUp() override {
        // Before the near server starts: it inherits the bus.
        if (!lorv_testing::shared_secret_service().ready()) GTEST_SKIP() << "no private Secret Service could be started";
        SshRoute::SetUp();
    }
};

// The key's passphrase as the settings save it (under the key's contents,
// the host naming no item) or as a host names it; by a saved host and by an
// alias whose IdentityFile is that key.
TEST_F(SshRouteWithSecrets, ASavedPassphraseIsTypedByTheHelper) {
    auto sshd = far_machine(true);
    if (!sshd->running()) GTEST_SKIP() << "sshd cannot run here: " << sshd->why();
    const fs::path key = sshd->dir() / "locked_key";
    ASSERT_TRUE(lorv_core::platform::process::run(
                    {.program = "ssh-keygen", .args = {"-q", "-t", "ed25519", "-N", "open sesame", "-f", key.string()}})
                    ->success());
    std::ofstream(sshd->dir() / "authorized_keys", std::ios::app) << lorv_testing::read_file(key.string() + ".pub");
    namespace keychain = lorv_core::config::keychain;
    const std::string by_key = keychain::key_account_from_contents(lorv_testing::read_file(key));
    write_alias(*sshd, "lockedbox", key.string());
    const RemoteTarget alias{RemoteTarget::Alias{"lockedbox"}};
    struct Way {
        std::string what;
        std::optional<keychain::CredentialRef> named;  // the host's own item, if any
        bool by_alias;
    };
    const Way ways[] = {
        {"a saved host, its key's passphrase kept as the settings keep it", std::nullopt, false},
        {"a saved host naming its passphrase item", keychain::CredentialRef{keychain::CredentialKind::KeyPassphrase, "own-item"}, false},
        {"an alias, its key's passphrase kept as the settings keep it", std::nullopt, true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const std::string account = way.named ? way.named->account : by_key;
        const SshProfile host = save_host(*sshd, key.string(), way.named);
        const RemoteTarget target = way.by_alias ? alias : RemoteTarget{RemoteTarget::Profile{host.id}};
        (void)lorv_core::platform::secret_delete(keychain::kKeyPassphraseService, account);
        auto locked = open(target);
        ASSERT_FALSE(locked);
        EXPECT_NE(locked.error().message().find("Permission denied"), std::string::npos) << locked.error().message();

        ASSERT_TRUE(lorv_core::platform::secret_set(keychain::kKeyPassphraseService, account, "open sesame"));
        auto opened = open(target);
        (void)lorv_core::platform::secret_delete(keychain::kKeyPassphraseService, account);
        ASSERT_TRUE(opened) << opened.error().to_string();
        expect_far(**opened);
    }
}

// A machine that takes passwords only: a saved host whose password the
// settings would keep under its endpoint connects once it is saved, and
// fails in ssh's words before.
TEST_F(SshRouteWithSecrets, ASavedPasswordLetsAPasswordOnlyHostIn) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: sshd checks passwords only as root, and the test makes a user of its own to check";
    const std::string user = lorv_testing::ThrowawayUser::name_for_process();
    lorv_testing::Sshd sshd("LORV_CONFIG_DIR=" + far_.path().string() + " PATH=" +
                                lorv_testing::program("lorv-server").parent_path().string() + ":/usr/bin:/bin",
                            user);
    if (!sshd.running()) GTEST_SKIP() << "sshd cannot run here: " << sshd.why();
    // The account reaches its home and the far configuration through the
    // test's folders.
    ::chmod(sshd.dir().c_str(), 0755);
    lorv_testing::ThrowawayUser account(sshd.home(), "correct horse");
    ASSERT_TRUE(account.ready()) << account.why();
    ASSERT_TRUE(account.give(far_.path()));
    ::chmod(far_.path().c_str(), 0700);

    const SshProfile host = save_host(sshd, "", std::nullopt, user);
    namespace keychain = lorv_core::config::keychain;
    const std::string endpoint = keychain::endpoint_account(user, host.host, host.port);
    (void)lorv_core::platform::secret_delete(keychain::kPasswordService, endpoint);
    auto refused = open(RemoteTarget{RemoteTarget::Profile{host.id}});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("Permission denied (password)"), std::string::npos) << refused.error().message();

    ASSERT_TRUE(lorv_core::platform::secret_set(keychain::kPasswordService, endpoint, "correct horse"));
    auto opened = open(RemoteTarget{RemoteTarget::Profile{host.id}});
    (void)lorv_core::platform::secret_delete(keychain::kPasswordService, endpoint);
    ASSERT_TRUE(opened) << opened.error().to_string();
    expect_far(**opened);
}

}  // namespace
