#include "lorv_app/hosts/server_install.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "lorv_app/hosts/msg_ids.hpp"
#include "lorv_app/hosts/server_fit.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/version.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/host/far_arch.hpp"
#include "lorv_core/host/ssh_fs.hpp"
#include "lorv_core/platform/digest.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/wire/route_ssh.hpp"

namespace lorv_app::hosts {

namespace {

using lorv_core::base::ErrorKind;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace ssh = lorv_core::wire::router::ssh;
constexpr std::string_view kLog = "lorv_app::hosts";

struct Missing {
    std::mutex mu;
    std::vector<HostId> hosts;
};

Missing& missing() {
    static auto* m = new Missing;  // noted by connecting workers until the process ends
    return *m;
}

}  // namespace

lorv_core::base::Result<ServerOffer> offer_of(const std::string& executable, std::string version, std::string arch) {
    // A server is a few tens of MiB; more than 512 MiB is not one of ours.
    auto bytes = lorv_core::platform::read_regular_file(executable.c_str(), std::size_t(512) << 20);
    if (!bytes) return lorv_core::base::fail(bytes.error().kind(), "could not read " + executable + ": " + bytes.error().message());
    auto digest = lorv_core::platform::hex_digest(lorv_core::platform::Digest::Sha256, *bytes);
    if (!digest) return lorv_core::base::fail(ErrorKind::Unsupported, "no SHA-256 could be computed (libcrypto is missing)");
    ServerOffer o;
    o.executable = executable;
    o.arch = std::move(arch);
    o.remote_path = "~/" + ssh::installed_path(version);
    o.version = std::move(version);
    o.size = bytes->size();
    o.sha256 = std::move(*digest);
    return o;
}

lorv_core::base::Result<ServerOffer> server_offer(std::string_view arch) {
    return offer_of(lorv_core::host::far_arch::far_server(arch).string(), std::string(lorv_core::base::version()),
                    std::string(arch));
}

void note_server_missing(HostId host, bool now_missing) {
    Missing& m = missing();
    std::lock_guard lock(m.mu);
    std::erase(m.hosts, host);
    if (now_missing) m.hosts.push_back(host);
}

bool server_missing(HostId host) {
    Missing& m = missing();
    std::lock_guard lock(m.mu);
    return std::ranges::find(m.hosts, host) != m.hosts.end();
}

lorv_core::base::Result<std::vector<std::string>> ssh_argv(const RemoteTarget& target,
                                                           const lorv_core::config::Config& config) {
    auto reach = LORV_TRY(ssh::reach(target, config));
    std::vector<std::string> argv{"ssh"};
    argv.insert(argv.end(), reach.options.begin(), reach.options.end());
    argv.push_back(reach.destination);
    return argv;
}

namespace {

// The machine's session over the user's ssh and where this build's server
// now lies there.
struct Deployed {
    std::shared_ptr<lorv_core::host::ssh_fs::SshFs> fs;
    std::string path;
};

lorv_core::base::Result<Deployed> deploy(const RemoteTarget& target, const ServerOffer& offer, const std::string& machine,
                                         std::string_view why) {
    auto argv = LORV_TRY(ssh_argv(target, lorv_core::config::Config::load_with_outcome().first));
    auto fs = LORV_TRY(lorv_core::host::ssh_fs::SshFs::connect(std::move(argv)));
    // Refused before a byte is copied: no server of this build runs there.
    if (auto refusal = arch_refusal(fs->uname(), machine)) {
        note_unfit(target.host_id(), fs->uname());
        return lorv_core::base::fail(ErrorKind::Unsupported, std::move(*refusal));
    }
    note_unfit(target.host_id(), std::nullopt);
    if (const auto arch = lorv_core::host::far_arch::server_arch(fs->uname()); arch != offer.arch)
        return lorv_core::base::fail(ErrorKind::Unsupported,
                                     i18n::t_fmt(msg::RemoteArchChanged, {{"machine", machine},
                                                                          {"arch", arch.value_or("")},
                                                                          {"offered", offer.arch}}));
    std::string path = fs->server_path(ssh::installed_path(offer.version));
    lorv_core::base::log::info(kLog, "{} lorv's server {} on {} at {}", why, offer.version, machine, path);
    LORV_TRY_VOID(fs->copy_executable(offer.executable, path, "lorv's server"));
    // The copy is run once: a loader there that cannot load it says so in
    // its own words, and the copy goes, so nothing connects to it.
    if (auto runs = fs->check_runs(path, "--version"); !runs) {
        if (auto removed = fs->remove(path, false); !removed)
            lorv_core::base::log::warn(kLog, "could not remove {} on {}: {}", path, machine, removed.error().to_string());
        return lorv_core::base::fail(ErrorKind::Unsupported,
                                     i18n::t_fmt(msg::CopiedServerDoesNotRun,
                                                 {{"machine", machine}, {"error", runs.error().message()}}));
    }
    return Deployed{std::move(fs), std::move(path)};
}

}  // namespace

lorv_core::base::Result<void> install_server(const RemoteTarget& target, const ServerOffer& offer, const std::string& machine) {
    LORV_TRY(deploy(target, offer, machine, "installing"));
    note_server_missing(target.host_id(), false);
    return {};
}

std::string take_over_command(const std::string& remote_path) {
    return lorv_core::host::ssh_fs::quote_path(remote_path) + " --take-over";
}

lorv_core::base::Result<void> update_server(const RemoteTarget& target, const ServerOffer& offer, const std::string& machine) {
    auto d = LORV_TRY(deploy(target, offer, machine, "updating to"));
    LORV_TRY_VOID(lorv_core::host::ssh_fs::ssh_run(d.fs->argv(), take_over_command(d.path)));
    lorv_core::base::log::info(kLog, "the server on {} took this build over in place", machine);
    note_server_missing(target.host_id(), false);
    return {};
}

}  // namespace lorv_app::hosts
