#pragma once
// A near server and another machine behind a private sshd on a loopback
// port whose PATH holds this build's server, named by an alias of the near
// HOME's ssh configuration; control routes to it opened as the interface
// opens them.

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "lorv_core/client/control_client.hpp"
#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/transport.hpp"
#include "testing/far_server.hpp"
#include "testing/ssh_far.hpp"
#include "testing/sshd.hpp"

namespace lorv_testing {

class FarOverSsh : public NearAndFarServers {
protected:
    using Client = std::unique_ptr<lorv_core::client::control::ControlClient>;

    void SetUp() override {
        if (!std::filesystem::exists("/usr/sbin/sshd")) GTEST_SKIP() << "no /usr/sbin/sshd (install openssh-server)";
        NearAndFarServers::SetUp();
        std::string env = "LORV_CONFIG_DIR=" + far_.path().string() +
                          " PATH=" + program("lorv-server").parent_path().string() + ":/usr/bin:/bin";
        sshd_ = std::make_unique<Sshd>(env);
        if (!sshd_->running()) GTEST_SKIP() << "sshd cannot run here: " << sshd_->why();
    }
    void TearDown() override {
        // The masters ssh left behind in this test's runtime folder.
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            const std::string cmd = read_file(e.path() / "cmdline");
            if (cmd.find(runtime_.path().string()) != std::string::npos && cmd.starts_with("ssh"))
                ::kill(std::stoi(e.path().filename().string()), SIGTERM);
        }
        NearAndFarServers::TearDown();
    }
    int port() const { return std::stoi(sshd_->argv()[4]); }
    // A saved host "far" for this sshd, its key offered.
    lorv_core::config::ssh_profile::SshProfile save_host() {
        return lorv_testing::save_host(near_.path(), port(), (sshd_->dir() / "client_key").string());
    }
    void write_alias(const std::string& alias) {
        std::filesystem::create_directories(near_.path() / "home/.ssh");
        write_file(near_.path() / "home/.ssh/config",
                   "Host " + alias + "\n  HostName 127.0.0.1\n  Port " + std::to_string(port()) + "\n  User " +
                       user_name() + "\n  IdentityFile " + (sshd_->dir() / "client_key").string() +
                       "\n  IdentitiesOnly yes\n  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n"
                       "  LogLevel ERROR\n");
    }
    // A control route through the near server, as the interface opens one.
    static lorv_core::base::Result<Client> open_control(const lorv_core::config::session::RemoteTarget& target) {
        namespace router = lorv_core::wire::router;
        namespace control = lorv_core::wire::control;
        auto stream = LORV_TRY(lorv_core::wire::transport::imp_unix::connect());
        LORV_TRY(router::negotiate(stream, router::RouteHeader::to(target, router::RouteChannel::Control)));
        control::ControlHello hello{control::CONTROL_VERSION, std::nullopt, "tok", "near", false};
        return lorv_core::client::control::ControlClient::over_unix(std::move(stream), hello, nullptr);
    }

    static std::string private_dir(const std::filesystem::path& p) {
        std::filesystem::create_directories(p);
        ::chmod(p.c_str(), 0700);
        return p.string();
    }

    TempDir runtime_;
    ScopedEnv xdg_{"XDG_RUNTIME_DIR", private_dir(runtime_.path()).c_str()};
    std::unique_ptr<Sshd> sshd_;
};

}  // namespace lorv_testing
