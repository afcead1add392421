// Routes over ssh end to end: a local server reaches the server of another
// configuration directory through a private sshd on a loopback port, by a
// saved host and by an ssh_config alias, with no wrapper program; routes
// share ssh connections; failures read as ssh (or the far shell) says them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "lorv_core/base/json.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/route_ssh.hpp"
#include "lorv_core/wire/transport.hpp"
#include "testing/far_server.hpp"
#include "testing/sshd.hpp"
#include "testing/support.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace control = lorv_core::wire::control;
namespace router = lorv_core::wire::router;
using lorv_core::config::session::RemoteTarget;
using lorv_core::config::ssh_profile::SshProfile;

std::string user_name() {
    const char* u = std::getenv("USER");
    if (u && *u) return u;
    return ::getuid() == 0 ? "root" : "nobody";
}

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

class SshRoute : public lorv_testing::NearAndFarServers {
protected:
    static std::string private_dir(const fs::path& p) {
        fs::create_directories(p);
        ::chmod(p.c_str(), 0700);
        return p.string();
    }
    void SetUp() override {
        if (!fs::exists("/usr/sbin/sshd")) GTEST_SKIP() << "no /usr/sbin/sshd (install openssh-server)";
        NearAndFarServers::SetUp();
    }
    void TearDown() override {
        // The masters ssh left behind in this test's runtime folder.
        for (const auto& e : fs::directory_iterator("/proc")) {
            const std::string cmd = lorv_testing::read_file(e.path() / "cmdline");
            if (cmd.find(runtime_.path().string()) != std::string::npos && cmd.starts_with("ssh"))
                ::kill(std::stoi(e.path().filename().string()), SIGTERM);
        }
        NearAndFarServers::TearDown();
    }
    // A far machine whose PATH holds this build's server, or not.
    std::unique_ptr<lorv_testing::Sshd> far_machine(bool installed) {
        std::string env = "LORV_CONFIG_DIR=" + far_.path().string() + " PATH=";
        if (installed) env += lorv_testing::program("lorv-server").parent_path().string() + ":";
        env += "/usr/bin:/bin";
        auto sshd = std::make_unique<lorv_testing::Sshd>(env);
        return sshd;
    }
    static int port_of(const lorv_testing::Sshd& sshd) {
        auto argv = sshd.argv();
        return std::stoi(argv[4]);
    }
    // The saved host of that machine, in the near server's config.json.
    SshProfile save_host(const lorv_testing::Sshd& sshd, std::string identity) {
        SshProfile p = SshProfile::with_name("far");
        p.host = "127.0.0.1";
        p.port = static_cast<std::uint16_t>(port_of(sshd));
        p.user = user_name();
        p.identity_files = {std::move(identity)};
        p.ssh_options = {"IdentitiesOnly=yes", "StrictHostKeyChecking=no", "UserKnownHostsFile=/dev/null",
                         "LogLevel=ERROR"};
        auto c = lorv_core::config::Config::defaults();
        c.ssh_profiles = {p};
        lorv_testing::write_file(near_.path() / "config.json",
                                 lorv_core::base::json::dump(lorv_core::base::json::to_value(c)));
        return p;
    }
    // An ssh_config alias of the same machine, in the near HOME.
    void write_alias(const lorv_testing::Sshd& sshd, const std::string& alias) {
        fs::create_directories(near_.path() / "home/.ssh");
        lorv_testing::write_file(near_.path() / "home/.ssh/config",
                                 "Host " + alias + "\n  HostName 127.0.0.1\n  Port " + std::to_string(port_of(sshd)) +
                                     "\n  User " + user_name() + "\n  IdentityFile " + (sshd.dir() / "client_key").string() +
                                     "\n  IdentitiesOnly yes\n  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n"
                                     "  LogLevel ERROR\n");
    }
    static lorv_core::base::Result<std::unique_ptr<lorv_core::client::control::ControlClient>> open(
        const RemoteTarget& target) {
        auto stream = LORV_TRY(lorv_core::wire::transport::imp_unix::connect());
        router::RouteHeader header{router::Ssh{target}, std::nullopt, router::RouteChannel::Control,
                                   router::RouteAction::Forward};
        LORV_TRY(router::negotiate(stream, header));
        control::ControlHello hello{control::CONTROL_VERSION, std::nullopt, "tok", "near", false};
        return lorv_core::client::control::ControlClient::over_unix(std::move(stream), hello, nullptr);
    }
    void expect_far(lorv_core::client::control::ControlClient& client) {
        auto status = client.call_full(control::req::Status{});
        ASSERT_TRUE(status) << status.error().to_string();
        const auto* st = std::get_if<control::reply::Status>(&status->reply);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->status.socket, (far_.path() / "control.sock").string());
    }

    lorv_testing::TempDir runtime_;
    lorv_testing::ScopedEnv xdg_{"XDG_RUNTIME_DIR", private_dir(runtime_.path()).c_str()};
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

TEST_F(SshRoute, TwelveRoutesGoThroughTwoConnections) {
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
    EXPECT_LE(connections_to(port_of(*sshd)), 2);
    EXPECT_GE(connections_to(port_of(*sshd)), 1);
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
}

}  // namespace
