// Our server on another machine: what an install offers, and an install end
// to end: a far machine (a private sshd whose sessions find no lorv-server
// on their PATH) refuses a route as not installed; after the install the
// next route reaches a far server started from the copy put there. An
// update end to end: a far server of another build (this one posing as an
// old one) is refused in the user's words; after the update the same far
// server process runs this build, its shell untouched, and routes reach it.
// The server copied is the static one built for the machine's processor,
// so a machine with an old glibc gets it like any other; a machine of
// another processor is told so and gets no copy; a copy that does not run
// there is removed again.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/hosts/server_fit.hpp"
#include "lorv_app/hosts/server_install.hpp"
#include "lorv_app/servers/connect.hpp"
#include "lorv_app/servers/strip.hpp"
#include "lorv_core/base/json.hpp"
#include "lorv_core/base/version.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/host/far_arch.hpp"
#include "lorv_core/platform/proc_info.hpp"
#include "lorv_core/server/posing.hpp"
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
    auto offer = hosts::offer_of((dir / "lorv-server").string(), "2.0.1", "aarch64");
    ASSERT_TRUE(offer) << offer.error().to_string();
    EXPECT_EQ(offer->arch, "aarch64");
    EXPECT_EQ(offer->size, 3u);
    EXPECT_EQ(offer->sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(offer->remote_path, "~/.local/lib/lorv/2.0.1/lorv-server");
    EXPECT_EQ(offer->version, "2.0.1");
    EXPECT_FALSE(hosts::offer_of((dir / "missing").string(), "2.0.1", "aarch64"));
    // This build's offers are its static servers, one per architecture.
    for (std::string_view arch : {"x86_64", "aarch64"}) {
        auto built = hosts::server_offer(arch);
        ASSERT_TRUE(built) << built.error().to_string();
        EXPECT_EQ(built->arch, arch);
        EXPECT_EQ(fs::path(built->executable).filename(), "lorv-server-linux-" + std::string(arch));
        EXPECT_EQ(built->version, lorv_core::base::version());
    }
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
    auto offer = hosts::server_offer(lorv_core::host::far_arch::own_arch());
    ASSERT_TRUE(offer) << offer.error().to_string();
    hosts::note_server_missing(target.host_id(), true);
    auto installed = hosts::install_server(target, *offer, "far");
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

// An executable file of `text` in `dir`.
fs::path script(const fs::path& dir, const std::string& name, const std::string& text) {
    lorv_testing::write_file(dir / name, text);
    fs::permissions(dir / name, fs::perms::owner_all);
    return dir / name;
}

TEST_F(ServerInstall, AMachineWithAnOldGlibcGetsTheStaticServerAndRunsIt) {
    // The far machine's getconf names a glibc older than the one this build links.
    lorv_testing::TempDir bin;
    script(bin.path(), "getconf", "#!/bin/sh\n[ \"$1\" = GNU_LIBC_VERSION ] && echo 'glibc 2.17'\n");
    script(bin.path(), "ldd", "#!/bin/sh\necho 'ldd (GNU libc) 2.17'\n");
    lorv_testing::Sshd sshd("LORV_CONFIG_DIR=" + far_.path().string() + " PATH=" + bin.path().string() + ":/usr/bin:/bin");
    if (!sshd.running()) GTEST_SKIP() << "sshd cannot run here: " << sshd.why();
    const RemoteTarget target{RemoteTarget::Profile{save_host(sshd, (sshd.dir() / "client_key").string()).id}};

    auto header = hosts::control_route(target);
    ASSERT_TRUE(header) << header.error().to_string();
    auto attempt = lorv_app::servers::connect_blocking(target, *header, "far");
    ASSERT_FALSE(attempt.connected);
    EXPECT_TRUE(hosts::server_missing(target.host_id()));
    // Nothing stands against an install, and its offer is the server of the machine's processor.
    EXPECT_EQ(hosts::server_unfit(target.host_id(), "far"), std::nullopt);
    EXPECT_EQ(hosts::server_arch(target.host_id()), std::string(lorv_core::host::far_arch::own_arch()));

    auto offer = hosts::server_offer(*hosts::server_arch(target.host_id()));
    ASSERT_TRUE(offer) << offer.error().to_string();
    auto installed = hosts::install_server(target, *offer, "far");
    ASSERT_TRUE(installed) << installed.error().to_string();
    auto reached = open(target);
    ASSERT_TRUE(reached) << reached.error().to_string();
    auto status = (*reached)->call_full(control::req::Status{});
    ASSERT_TRUE(status) << status.error().to_string();
    hosts::note_unfit(target.host_id(), std::nullopt);
}

TEST_F(ServerInstall, AMachineOfAnotherProcessorIsToldWhyAndGetsNoCopy) {
    lorv_testing::TempDir bin;
    script(bin.path(), "uname", "#!/bin/sh\necho 'Linux riscv64'\n");
    lorv_testing::Sshd sshd("LORV_CONFIG_DIR=" + far_.path().string() + " PATH=" + bin.path().string() + ":/usr/bin:/bin");
    if (!sshd.running()) GTEST_SKIP() << "sshd cannot run here: " << sshd.why();
    const RemoteTarget target{RemoteTarget::Profile{save_host(sshd, (sshd.dir() / "client_key").string()).id}};
    const std::string why = "far runs Linux riscv64; lorv's server is built for x86_64 and aarch64";

    // The window's attempt: the form (and the switcher's notice) read the reason.
    auto header = hosts::control_route(target);
    ASSERT_TRUE(header) << header.error().to_string();
    auto attempt = lorv_app::servers::connect_blocking(target, *header, "far");
    ASSERT_FALSE(attempt.connected);
    EXPECT_EQ(attempt.error, why);
    EXPECT_TRUE(hosts::server_missing(target.host_id()));
    EXPECT_EQ(hosts::server_unfit(target.host_id(), "far"), why);

    // The strip says it with Retry where it offered Install….
    namespace servers = lorv_app::servers;
    servers::StripFacts facts;
    facts.flow_connecting = false;
    facts.flow_error = attempt.error;
    facts.server_missing = true;
    facts.server_unfit = hosts::server_unfit(target.host_id(), "far");
    const auto status = servers::strip_status(facts);
    ASSERT_TRUE(status);
    EXPECT_EQ(servers::strip_message(*status, "far"), why);
    const auto action = servers::strip_action(*status, target, "far");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->second.kind, servers::StripAction::Kind::Retry);

    // An install asked for anyway stops before copying anything.
    for (std::string_view arch : {"x86_64", "aarch64"}) {
        auto offer = hosts::server_offer(arch);
        ASSERT_TRUE(offer) << offer.error().to_string();
        auto installed = hosts::install_server(target, *offer, "far");
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error().message(), why);
    }
    EXPECT_FALSE(fs::exists(sshd.home() / ".local"));
    hosts::note_unfit(target.host_id(), std::nullopt);
}

TEST_F(ServerInstall, AnOfferForAnotherProcessorThanTheMachineNamesIsNotCopied) {
    lorv_testing::Sshd sshd("LORV_CONFIG_DIR=" + far_.path().string() + " PATH=/usr/bin:/bin");
    if (!sshd.running()) GTEST_SKIP() << "sshd cannot run here: " << sshd.why();
    const RemoteTarget target{RemoteTarget::Profile{save_host(sshd, (sshd.dir() / "client_key").string()).id}};
    const std::string_view own = lorv_core::host::far_arch::own_arch();
    const std::string other = own == "x86_64" ? "aarch64" : "x86_64";
    auto offer = hosts::server_offer(other);
    ASSERT_TRUE(offer) << offer.error().to_string();
    auto installed = hosts::install_server(target, *offer, "far");
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message(),
              "far now runs " + std::string(own) + "; the server offered was built for " + other);
    EXPECT_FALSE(fs::exists(sshd.home() / ".local"));
}

TEST_F(ServerInstall, ACopyThatDoesNotRunThereIsRemovedAndReportedInTheLoadersWords) {
    lorv_testing::Sshd sshd("LORV_CONFIG_DIR=" + far_.path().string() + " PATH=/usr/bin:/bin");
    if (!sshd.running()) GTEST_SKIP() << "sshd cannot run here: " << sshd.why();
    const RemoteTarget target{RemoteTarget::Profile{save_host(sshd, (sshd.dir() / "client_key").string()).id}};
    // A build the far loader refuses, as it refuses one linked against a newer glibc.
    lorv_testing::TempDir build;
    const fs::path bad = script(build.path(), "lorv-server",
                                "#!/bin/sh\necho 'loading' >&2\n"
                                "echo \"lorv-server: /lib/libc.so.6: version \\`GLIBC_2.99' not found\" >&2\nexit 1\n");
    const std::string version(lorv_core::base::version());
    auto offer = hosts::offer_of(bad.string(), version, std::string(lorv_core::host::far_arch::own_arch()));
    ASSERT_TRUE(offer) << offer.error().to_string();
    hosts::note_server_missing(target.host_id(), true);

    for (bool update : {false, true}) {
        auto put = update ? hosts::update_server(target, *offer, "far") : hosts::install_server(target, *offer, "far");
        ASSERT_FALSE(put);
        EXPECT_EQ(put.error().message(),
                  "the copied server does not run on far: lorv-server: /lib/libc.so.6: version `GLIBC_2.99' not found");
        // Nothing is left there to connect to, and the machine still has no server.
        const fs::path copy = sshd.home() / router::ssh::installed_path(version);
        EXPECT_FALSE(fs::exists(copy)) << update;
        EXPECT_TRUE(fs::is_empty(copy.parent_path())) << update;
        EXPECT_TRUE(hosts::server_missing(target.host_id()));
    }
}

// What a far pane printed up to `needle` (its replay first).
std::string read_until(lorv_core::client::pane::PaneOutput& out, const std::string& needle) {
    namespace protocol = lorv_core::wire::protocol;
    (void)out.reader().set_read_timeout(std::chrono::seconds(30));
    std::string seen;
    while (seen.find(needle) == std::string::npos) {
        auto msg = out.recv();
        if (!msg) break;
        if (auto* o = msg->get<protocol::DaemonMsg::Output>()) seen.append(o->bytes.begin(), o->bytes.end());
        if (auto* snap = msg->get<protocol::DaemonMsg::Snapshot>()) seen.append(snap->bytes.begin(), snap->bytes.end());
    }
    return seen;
}

TEST_F(ServerInstall, AServerOfAnotherBuildHandsItsShellsToThisOneInPlace) {
    // The far PATH holds a server that answers as an older build.
    lorv_testing::TempDir old_bin;
    fs::copy_file(lorv_testing::program("lorv-server"), old_bin / "lorv-server");
    const std::string pose = "0.0.1:" + std::to_string(control::CONTROL_VERSION - 1);
    lorv_testing::Sshd sshd("LORV_CONFIG_DIR=" + far_.path().string() + " PATH=" + old_bin.path().string() +
                            ":/usr/bin:/bin " + std::string(lorv_core::server::posing::kVariable) + "=" + pose);
    if (!sshd.running()) GTEST_SKIP() << "sshd cannot run here: " << sshd.why();
    const RemoteTarget target{RemoteTarget::Profile{save_host(sshd, (sshd.dir() / "client_key").string()).id}};

    const std::string version(lorv_core::base::version());
    auto refused = open(target);
    ASSERT_FALSE(refused);
    EXPECT_EQ(lorv_app::servers::dialect_complaint(refused.error().to_string(), "far"),
              "far runs lorv 0.0.1; this app needs " + version);

    // A shell on the far server, before the update.
    lorv_core::client::pane::PaneClient far_panes{lorv_core::client::pane::PaneClient::Path{far_.path() / "daemon.sock"}};
    auto shell = far_panes.spawn({.size = {80, 24, 0, 0},
                                  .shell = lorv_core::wire::protocol::ShellSpec{
                                      "/bin/sh", {"-c", "echo \"pid=$$ up\"; while read l; do echo \"got:$l:$$\"; done"}, false}});
    ASSERT_TRUE(shell) << shell.error().to_string();
    const std::uint64_t pane = shell->pane_id();
    const std::string before = read_until(shell->output(), " up");
    ASSERT_NE(before.find("pid="), std::string::npos) << before;
    const std::size_t at = before.find("pid=") + 4;
    const std::string shell_pid = before.substr(at, before.find(" up", at) - at);
    ASSERT_FALSE(shell_pid.empty());
    const std::string far_pid = lorv_testing::read_file(far_.path() / "daemon.pid");

    auto offer = hosts::server_offer(lorv_core::host::far_arch::own_arch());
    ASSERT_TRUE(offer) << offer.error().to_string();
    auto updated = hosts::update_server(target, *offer, "far");
    ASSERT_TRUE(updated) << updated.error().to_string();

    // The same far server process, now running the copy put there.
    const fs::path copy = sshd.home() / router::ssh::installed_path(version);
    EXPECT_EQ(lorv_testing::read_file(far_.path() / "daemon.pid"), far_pid);
    auto exe = lorv_core::platform::proc_info::exe_path(std::stoi(far_pid));
    ASSERT_TRUE(exe);
    EXPECT_EQ(fs::weakly_canonical(*exe), fs::weakly_canonical(copy));
    // The same pane and shell, its output kept and its input still read.
    auto list = far_panes.list();
    ASSERT_TRUE(list) << list.error().to_string();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].pane_id, pane);
    auto seen = far_panes.observe(pane, {80, 24, 0, 0});
    ASSERT_TRUE(seen) << seen.error().to_string();
    EXPECT_NE(read_until(seen->output(), "pid=" + shell_pid).find("pid=" + shell_pid), std::string::npos);
    ASSERT_TRUE(far_panes.send_input(pane, std::vector<std::uint8_t>{'b', '\n'}));
    EXPECT_NE(read_until(seen->output(), "got:b:" + shell_pid).find("got:b:" + shell_pid), std::string::npos);

    // Routes reach it now, and it answers as this build.
    auto reached = open(target);
    ASSERT_TRUE(reached) << reached.error().to_string();
    auto status = (*reached)->call_full(control::req::Status{});
    ASSERT_TRUE(status) << status.error().to_string();
}

TEST(TakeOverCommand, RunsTheCopyQuotedForTheFarShell) {
    EXPECT_EQ(hosts::take_over_command("/home/o'k/.local/lib/lorv/1.2/lorv-server"),
              "'/home/o'\"'\"'k/.local/lib/lorv/1.2/lorv-server' --take-over");
}

}  // namespace
