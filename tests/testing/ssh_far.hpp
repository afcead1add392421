#pragma once
// Near and far servers whose link is the local ssh to a private sshd: the
// near server's config.json holds a saved host for that sshd, routes are
// opened by it, and the masters ssh leaves in the test's runtime folder are
// ended afterwards.

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "lorv_core/base/json.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/transport.hpp"
#include "testing/far_server.hpp"
#include "testing/sshd.hpp"

namespace lorv_testing {

inline std::string user_name() {
    const char* u = std::getenv("USER");
    if (u && *u) return u;
    return ::getuid() == 0 ? "root" : "nobody";
}

// A saved host "far" for the sshd on that port, as the only one in the
// config.json of `config_dir`. Without an identity, it offers no key.
inline lorv_core::config::ssh_profile::SshProfile save_host(
    const std::filesystem::path& config_dir, int port, std::string identity,
    std::optional<lorv_core::config::keychain::CredentialRef> secret = std::nullopt, std::string user = user_name()) {
    auto p = lorv_core::config::ssh_profile::SshProfile::with_name("far");
    p.host = "127.0.0.1";
    p.port = static_cast<std::uint16_t>(port);
    p.user = std::move(user);
    if (!identity.empty()) p.identity_files = {std::move(identity)};
    p.credential_ref = std::move(secret);
    p.ssh_options = {"IdentitiesOnly=yes", "StrictHostKeyChecking=no", "UserKnownHostsFile=/dev/null", "LogLevel=ERROR"};
    auto c = lorv_core::config::Config::defaults();
    c.ssh_profiles = {p};
    write_file(config_dir / "config.json", lorv_core::base::json::dump(lorv_core::base::json::to_value(c)));
    return p;
}

class NearAndFarOverSsh : public NearAndFarServers {
protected:
    using SshProfile = lorv_core::config::ssh_profile::SshProfile;
    using RemoteTarget = lorv_core::config::session::RemoteTarget;

    static std::string private_dir(const std::filesystem::path& p) {
        std::filesystem::create_directories(p);
        ::chmod(p.c_str(), 0700);
        return p.string();
    }
    void SetUp() override {
        if (!std::filesystem::exists("/usr/sbin/sshd")) GTEST_SKIP() << "no /usr/sbin/sshd (install openssh-server)";
        NearAndFarServers::SetUp();
    }
    void TearDown() override {
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            const std::string cmd = read_file(e.path() / "cmdline");
            if (cmd.find(runtime_.path().string()) != std::string::npos && cmd.starts_with("ssh"))
                ::kill(std::stoi(e.path().filename().string()), SIGTERM);
        }
        NearAndFarServers::TearDown();
    }
    static int port_of(const Sshd& sshd) { return std::stoi(sshd.argv()[4]); }
    // The saved host of that machine, in the near server's config.json.
    // Without an identity, it offers no key.
    SshProfile save_host(const Sshd& sshd, std::string identity,
                         std::optional<lorv_core::config::keychain::CredentialRef> secret = std::nullopt,
                         std::string user = user_name()) {
        return lorv_testing::save_host(near_.path(), port_of(sshd), std::move(identity), std::move(secret), std::move(user));
    }
    static lorv_core::base::Result<std::unique_ptr<lorv_core::client::control::ControlClient>> open(const RemoteTarget& target) {
        namespace router = lorv_core::wire::router;
        namespace control = lorv_core::wire::control;
        auto stream = LORV_TRY(lorv_core::wire::transport::imp_unix::connect());
        router::RouteHeader header{router::Ssh{target}, std::nullopt, router::RouteChannel::Control,
                                   router::RouteAction::Forward};
        LORV_TRY(router::negotiate(stream, header));
        control::ControlHello hello{control::CONTROL_VERSION, std::nullopt, "tok", "near", false};
        return lorv_core::client::control::ControlClient::over_unix(std::move(stream), hello, nullptr);
    }

    TempDir runtime_;
    ScopedEnv xdg_{"XDG_RUNTIME_DIR", private_dir(runtime_.path()).c_str()};
};

}  // namespace lorv_testing
