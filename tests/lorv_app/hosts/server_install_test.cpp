// Our server on another machine: what an install offers, and an install end
// to end: a far machine (a private sshd whose sessions find no lorv-server
// on their PATH) refuses a route as not installed; after the install the
// next route reaches a far server started from the copy put there.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "lorv_app/hosts/server_install.hpp"
#include "lorv_core/base/json.hpp"
#include "lorv_core/base/version.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/platform/proc_info.hpp"
#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/route_ssh.hpp"
#include "lorv_core/wire/transport.hpp"
#include "testing/ssh_far.hpp"
#include "testing/support.hpp"

namespace {

namespace fs = std::filesystem;
namespace control = lorv_core::wire::control;
namespace router = lorv_core::wire::router;
namespace hosts = lorv_app::hosts;
using lorv_core::config::session::RemoteTarget;
using lorv_core::config::ssh_profile::SshProfile;

TEST(ServerOffer, NamesTheFileItsSizeDigestAndThePlaceBelowTheFarHome) {
    lorv_testing::TempDir dir;
    lorv_testing::write_file(dir / "lorv-server", "abc");
    auto offer = hosts::offer_of((dir / "lorv-server").string(), "2.0.1");
    ASSERT_TRUE(offer) << offer.error().to_string();
    EXPECT_EQ(offer->size, 3u);
    EXPECT_EQ(offer->sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(offer->remote_path, "~/.local/lib/lorv/2.0.1/lorv-server");
    EXPECT_EQ(offer->version, "2.0.1");
    EXPECT_FALSE(hosts::offer_of((dir / "missing").string(), "2.0.1"));
}

TEST(ServerMissing, AMachineIsNotedUntilItAnswers) {
    const auto box = RemoteTarget{RemoteTarget::Direct{"me", "box", 22}}.host_id();
    const auto other = RemoteTarget{RemoteTarget::Direct{"me", "other", 22}}.host_id();
    hosts::note_server_missing(box, true);
    hosts::note_server_missing(box, true);
    EXPECT_TRUE(hosts::server_missing(box));
    EXPECT_FALSE(hosts::server_missing(other));
    hosts::note_server_missing(box, false);
    EXPECT_FALSE(hosts::server_missing(box));
}

using ServerInstall = lorv_testing::NearAndFarOverSsh;

TEST_F(ServerInstall, AMachineWithoutOurServerGetsThisBuildsAndIsReachedThroughIt) {
    // No lorv-server on the far PATH.
    lorv_testing::Sshd sshd("LORV_CONFIG_DIR=" + far_.path().string() + " PATH=/usr/bin:/bin");
    if (!sshd.running()) GTEST_SKIP() << "sshd cannot run here: " << sshd.why();
    const RemoteTarget target{RemoteTarget::Profile{save_host(sshd, (sshd.dir() / "client_key").string()).id}};

    auto absent = open(target);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().message(), router::ssh::kNotInstalled);

    const std::string version(lorv_core::base::version());
    auto offer = hosts::offer_of(lorv_testing::program("lorv-server").string(), version);
    ASSERT_TRUE(offer) << offer.error().to_string();
    hosts::note_server_missing(target.host_id(), true);
    auto installed = hosts::install_server(target, *offer);
    ASSERT_TRUE(installed) << installed.error().to_string();
    EXPECT_FALSE(hosts::server_missing(target.host_id()));
    const fs::path copy = sshd.home() / router::ssh::installed_path(version);
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(fs::file_size(copy), offer->size);
    EXPECT_EQ(::access(copy.c_str(), X_OK), 0);
    // Nothing was left beside it.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(copy.parent_path())) ++files;
    EXPECT_EQ(files, 1u);

    auto reached = open(target);
    ASSERT_TRUE(reached) << reached.error().to_string();
    auto status = (*reached)->call_full(control::req::Status{});
    ASSERT_TRUE(status) << status.error().to_string();
    const auto* st = std::get_if<control::reply::Status>(&status->reply);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->status.socket, (far_.path() / "control.sock").string());
    // The far server that holds the machine's shells runs from the copy.
    const int far_pid = std::stoi(lorv_testing::read_file(far_.path() / "daemon.pid"));
    auto exe = lorv_core::platform::proc_info::exe_path(far_pid);
    ASSERT_TRUE(exe);
    EXPECT_EQ(fs::weakly_canonical(*exe), fs::weakly_canonical(copy));
}

}  // namespace
