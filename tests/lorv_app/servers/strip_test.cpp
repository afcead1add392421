// The remote status strip: the status put together from the supervisor,
// the window's own attempt and whether the target still resolves; its
// message and button for every status; the installation caption and bar;
// and the windows' failures forgotten once a machine answers.

#include <gtest/gtest.h>

#include <filesystem>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/servers/sign_in.hpp"
#include "lorv_app/servers/strip.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/ssh/private_keys.hpp"
#include "lorv_core/platform/process.hpp"
#include "testing/support.hpp"
#include "lorv_core/base/version.hpp"
#include "lorv_core/wire/control_frames.hpp"
#include "lorv_ui/test_platform.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

using namespace lorv_app::servers;
namespace phase = lorv_core::wire::install::phase;

// Tests the strip as plain functions of values: facts about the supervisor, the window's own
// attempt and the machine become one status, and that status with the target gives the message,
// the main button and the sign-in buttons. Precedence among the facts matters most, so several
// tests change a field or two at a time and leave older values set. The sign-in tests also look up
// profiles in the app's configuration and read key files from disk. The last ones work on
// per-window records, where two windows can hold reports of the same machine.
RemoteTarget ssh(std::string host) { return RemoteTarget{RemoteTarget::Direct{"me", std::move(host), 22}}; }
// A target reached by running a program, with no ssh in between: the case for which installing,
// replacing and signing in are not offered.
RemoteTarget program() { return RemoteTarget{RemoteTarget::LocalStdio{"far-server", {"--stdio"}}}; }

// The refusal text of a peer on dialect `peer` (this build speaks 9).
std::string refusal(std::uint32_t peer) {
    // The wording is written out because the strip reads the build and the peer's dialect from it:
    // with 3 it shows "box runs lorv 9.9.9", while a text it cannot read, such as "garbled", is
    // shown as it stands.
    return "control peer (build 9.9.9) speaks control v" + std::to_string(peer) + ", this build speaks v" +
           std::to_string(lorv_core::wire::control::CONTROL_VERSION);
}

StripStatus st(RemoteStatus s) { return StripStatus(std::move(s)); }

TEST(StripMessage, EveryStatusHasItsWordsAndButton) {
    const std::string ours(lorv_core::base::version());
    // An empty message means the strip has nothing to say, an empty button that there is nothing
    // to press. The attempt is stored from 0 but shown from 1, and left out at 0: a stored 4 reads
    // "(attempt 5)". A refusal offers Replace Server when the peer's dialect is higher than ours,
    // and Update Server when it is lower or cannot be read.
    struct Case {
        StripStatus status;
        std::optional<std::string> message;
        std::optional<std::string> button;
    } cases[] = {
        {st(status::NotConnected{}), "Not connected to box", "Connect"},
        {st(status::Connecting{}), "Connecting to box…", std::nullopt},
        {st(status::Online{}), std::nullopt, std::nullopt},
        {st(status::Reconnecting{std::nullopt, 0}), "Reconnecting to box…", "Retry Now"},
        {st(status::Reconnecting{std::nullopt, 1}), "Reconnecting to box… (attempt 2)", "Retry Now"},
        {st(status::Reconnecting{"refused", 0}), "Reconnecting to box… — last failure: refused", "Retry Now"},
        {st(status::Reconnecting{"refused", 4}), "Reconnecting to box… (attempt 5) — last failure: refused", "Retry Now"},
        {st(status::Preempted{"laptop"}), "This workspace was opened on laptop", "Take Back"},
        {st(status::Failed{"no route"}), "Not connected to box — no route", "Retry"},
        {st(status::Refused{"garbled"}), "Not connected to box — garbled", "Update Server"},
        {st(status::Refused{refusal(lorv_core::wire::control::CONTROL_VERSION + 1)}),
         "box runs lorv 9.9.9; this app needs " + ours, "Replace Server"},
        {st(status::Refused{refusal(3)}),
         "box runs lorv 9.9.9; this app needs " + ours, "Update Server"},
        {StripStatus(ProfileGone{}), "The connection profile for box no longer exists — it cannot reconnect", std::nullopt},
        {StripStatus(ServerUnfit{"box runs Linux riscv64; lorv's server is built for x86_64 and aarch64"}),
         "box runs Linux riscv64; lorv's server is built for x86_64 and aarch64", "Retry"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strip_message(c.status, "box"), c.message);
        const auto action = strip_action(c.status, ssh("box"), "box");
        EXPECT_EQ(action ? std::optional(action->first) : std::nullopt, c.button) << c.message.value_or("(none)");
    }
}

TEST(StripMessage, ALocalProgramOffersNoReplacement) {
    const auto s = st(status::Refused{refusal(3)});
    EXPECT_TRUE(strip_message(s, "far").has_value());
    EXPECT_FALSE(strip_action(s, program(), "far"));
    const auto replace = strip_action(s, ssh("box"), "box");
    ASSERT_TRUE(replace);
    // The kind is ReplaceServer even for an older peer, whose button reads Update Server; the
    // replace flag is false in that case.
    EXPECT_EQ(replace->second.kind, StripAction::Kind::ReplaceServer);
    EXPECT_FALSE(replace->second.replace);
}

TEST(StripStatusOf, OnlineAndPreemptedWinThenAGoneProfileThenTheWindowsAttempt) {
    // The field flow_connecting has three states: unset when this window has no attempt, true
    // while one runs, false once it ended. The steps below build on each other, so facts left set
    // by an earlier step show what the later one outranks.
    StripFacts f;
    EXPECT_EQ(strip_status(f), std::nullopt);
    f.supervisor = status::Online{};
    f.resolvable = false;
    f.flow_connecting = false;
    f.flow_error = "old";
    EXPECT_EQ(strip_status(f), st(status::Online{}));
    f.supervisor = status::Reconnecting{std::nullopt, 2};
    EXPECT_EQ(strip_status(f), StripStatus(ProfileGone{}));
    f.resolvable = true;
    // The window's own ended attempt is shown in place of the supervisor's Reconnecting.
    EXPECT_EQ(strip_status(f), st(status::Failed{"old"}));
    f.flow_error = refusal(3);
    // The same field becomes Refused and not Failed when its text is a dialect refusal, which
    // changes the button offered.
    EXPECT_EQ(strip_status(f), st(status::Refused{refusal(3)}));
    f.flow_connecting = true;
    // The error is still set, but a running attempt hides it.
    EXPECT_EQ(strip_status(f), st(status::Connecting{}));
    f.flow_connecting.reset();
    // Without an attempt of the window, its leftover error is ignored and the supervisor's status
    // shows through.
    EXPECT_EQ(strip_status(f), st(status::Reconnecting{std::nullopt, 2}));
}

TEST(StripStatusOf, AMachineWithoutOurServerOffersAnInstallOnceTheAttemptEnded) {
    StripFacts f;
    f.server_missing = true;
    // Neither an attempt nor a link: the workspace is not this window's concern.
    EXPECT_EQ(strip_status(f), std::nullopt);
    f.flow_connecting = true;
    EXPECT_EQ(strip_status(f), st(status::Connecting{}));
    f.flow_connecting = false;
    f.flow_error = "lorv is not installed on box";
    EXPECT_EQ(strip_status(f), StripStatus(NoServer{}));
    f.flow_connecting.reset();
    // A supervisor that keeps failing is enough, without an attempt in this window. The
    // missing-server fact stays true to the end, and Online still wins over it.
    f.supervisor = status::Reconnecting{"lorv is not installed on box", 3};
    EXPECT_EQ(strip_status(f), StripStatus(NoServer{}));
    f.supervisor = status::Online{};
    EXPECT_EQ(strip_status(f), st(status::Online{}));
}

TEST(StripStatusOf, AMachineThatCouldNotRunOurServerShowsWhyInsteadOfAnInstall) {
    StripFacts f;
    // Both facts are set and the reason wins: an offer to install would lead to a server that
    // cannot run there.
    f.server_missing = true;
    f.server_unfit = "box runs Linux riscv64; lorv's server is built for x86_64 and aarch64";
    EXPECT_EQ(strip_status(f), std::nullopt);
    f.flow_connecting = true;
    EXPECT_EQ(strip_status(f), st(status::Connecting{}));
    f.flow_connecting = false;
    EXPECT_EQ(strip_status(f), StripStatus(ServerUnfit{*f.server_unfit}));
    // A far server of another build, which an update would replace, likewise.
    f.server_missing = false;
    f.flow_connecting.reset();
    f.supervisor = status::Refused{"x"};
    EXPECT_EQ(strip_status(f), StripStatus(ServerUnfit{*f.server_unfit}));
    f.supervisor = status::Online{};
    EXPECT_EQ(strip_status(f), st(status::Online{}));
}

TEST(StripMessage, NoServerSaysSoAndOffersToInstallOverSshOnly) {
    const StripStatus s(NoServer{});
    EXPECT_EQ(strip_message(s, "box"), "lorv is not installed on box");
    const auto install = strip_action(s, ssh("box"), "box");
    ASSERT_TRUE(install);
    EXPECT_EQ(install->first, "Install…");
    EXPECT_EQ(install->second.kind, StripAction::Kind::InstallServer);
    EXPECT_EQ(install->second.target, ssh("box"));
    EXPECT_EQ(install->second.machine, "box");
    // A program of the user's own is not ours to fill: it is retried.
    const auto retry = strip_action(s, program(), "far");
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->second.kind, StripAction::Kind::Retry);
}

TEST(InstallProgress, CaptionAndFill) {
    // The fill is the amount done over the total, held to at most 1. An unknown total and a total
    // of 0 both give 0, so there is no division by 0; 30 of 20 gives 1 and not 1.5. The caption
    // leaves the total out when it is unknown, while a total of 0 is still written.
    struct Case {
        InstallPhase phase;
        std::string caption;
        float fill;
    } cases[] = {
        {phase::Downloading{1536, 2u * 1024 * 1024}, "Downloading lorv's server… 1.5 KiB / 2.0 MiB", 1536.f / (2 * 1024 * 1024)},
        {phase::Downloading{1023, std::nullopt}, "Downloading lorv's server… 1023 bytes", 0},
        {phase::Downloading{10, 0}, "Downloading lorv's server… 10 bytes / 0 bytes", 0},
        {phase::Uploading{5u << 20, 10u << 20}, "Copying lorv's server… 5.0 MiB / 10.0 MiB", 0.5f},
        {phase::Uploading{30, 20}, "Copying lorv's server… 30 bytes / 20 bytes", 1},
        {phase::Restarting{}, "Starting lorv's server…", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(install_phase_caption(c.phase), c.caption);
        EXPECT_FLOAT_EQ(install_fill(c.phase), c.fill) << c.caption;
    }
}

// ssh's words for a refused sign-in offer the two ways to sign in beside
// the button, and for a refused host key the SSH tab, where ssh can ask;
// any other failure, or a machine no ssh reaches, offers none.
TEST(SignIn, ARefusedSignInOffersAnSshTabAndTheSavedPassword) {
    using K = StripAction::Kind;
    const std::string denied = "Permission denied (publickey,password).";
    // With savable false just the saved password is taken away and the SSH tab is still offered.
    // The failure text is read from Failed and Reconnecting alike, and a Reconnecting without one
    // gives no offers.
    struct Case {
        StripStatus status;
        RemoteTarget target;
        bool savable;
        std::vector<K> kinds;
    } cases[] = {
        {st(status::Failed{denied}), ssh("box"), true, {K::OpenSshTab, K::SavePassword}},
        {st(status::Failed{denied}), ssh("box"), false, {K::OpenSshTab}},
        {st(status::Reconnecting{"me@box: Permission denied (password).", 2}), ssh("box"), true, {K::OpenSshTab, K::SavePassword}},
        {st(status::Failed{"Received disconnect: Too many authentication failures"}), ssh("box"), true, {K::OpenSshTab, K::SavePassword}},
        {st(status::Failed{"Host key verification failed."}), ssh("box"), true, {K::OpenSshTab}},
        {st(status::Reconnecting{"Host key verification failed.", 1}), ssh("box"), false, {K::OpenSshTab}},
        {st(status::Failed{"ssh: connect to host box port 22: Connection refused"}), ssh("box"), true, {}},
        {st(status::Reconnecting{std::nullopt, 0}), ssh("box"), true, {}},
        {st(status::Failed{denied}), program(), true, {}},
        {StripStatus(ProfileGone{}), ssh("box"), true, {}},
    };
    for (const auto& c : cases) {
        std::vector<K> got;
        for (const auto& [label, action] : sign_in_actions(c.status, c.target, "box", c.savable)) {
            got.push_back(action.kind);
            EXPECT_EQ(action.target, c.target);
            EXPECT_EQ(action.machine, "box");
            EXPECT_EQ(label, action.kind == K::OpenSshTab ? "Open SSH Tab" : "Save Password…");
        }
        EXPECT_EQ(got, c.kinds) << c.savable << " " << c.target.display();
    }
}

// The password is asked for under the account the route's helper reads:
// the endpoint's, unless the saved host names its own password item (a
// passphrase it names does not stand in for it); an alias's endpoint is
// what `ssh -G` prints for it.
TEST(SignIn, ThePasswordIsSavedUnderTheAccountItsRoutesAskFor) {
    namespace kc = lorv_core::config::keychain;
    lorv_testing::TempDir home;
    lorv_testing::ScopedEnv home_env("HOME", home.path().c_str());
    std::filesystem::create_directories(home.path() / ".ssh");
    lorv_testing::write_file(home.path() / ".ssh/config", "Host devbox\n  HostName 10.1.2.3\n  User bob\n  Port 2201\n");
    lorv::ui::TestPlatform platform;
    App app{platform};
    using Profile = lorv_core::config::ssh_profile::SshProfile;
    Profile plain = Profile::with_name("plain"), own = Profile::with_name("own"), key = Profile::with_name("key");
    for (Profile* p : {&plain, &own, &key}) p->host = "h.example", p->user = "ann";
    plain.port = 2200;
    own.credential_ref = kc::CredentialRef{kc::CredentialKind::Password, "stored-elsewhere"};
    key.credential_ref = kc::CredentialRef{kc::CredentialKind::KeyPassphrase, "abc"};
    lorv_app::config::Config c;
    c.ssh_profiles = {plain, own, key};
    app.set_global(std::move(c));
    struct Case {
        RemoteTarget target;
        std::optional<std::string> account;
    } cases[] = {
        {RemoteTarget{RemoteTarget::Profile{plain.id}}, "ann@h.example:2200"},
        {RemoteTarget{RemoteTarget::Profile{own.id}}, "stored-elsewhere"},
        {RemoteTarget{RemoteTarget::Profile{key.id}}, "ann@h.example:22"},
        {RemoteTarget{RemoteTarget::Profile{lorv_core::base::Uuid::new_v4()}}, std::nullopt},
        {RemoteTarget{RemoteTarget::Direct{"", "10.0.0.9", 22}}, "@10.0.0.9:22"},
        {RemoteTarget{RemoteTarget::Alias{"devbox"}}, "bob@10.1.2.3:2201"},
        {program(), std::nullopt},
    };
    for (const auto& k : cases) EXPECT_EQ(route_password_account(app, k.target), k.account) << k.target.display();
}

// A refusal of a host whose key is locked by a passphrase says so, and
// offers no password to save: ssh-keygen's keys in both of its formats.
TEST(SignIn, AKeyLockedByItsPassphraseIsNamedAndNoPasswordIsOffered) {
    lorv_testing::TempDir keys;
    const auto make = [&](const std::string& name, const std::string& passphrase, bool pem) {
        const std::string file = (keys.path() / name).string();
        // ssh-keygen writes ed25519 keys in OpenSSH's own format, so the PEM case takes RSA and
        // asks for that format by name. An empty -N makes a key without a passphrase, and giving
        // -N at all keeps ssh-keygen from prompting for one.
        std::vector<std::string> args{"-q", "-t", pem ? "rsa" : "ed25519", "-N", passphrase, "-f", file};
        if (pem) args.insert(args.end(), {"-b", "1024", "-m", "PEM"});
        EXPECT_TRUE(lorv_core::platform::process::run({.program = "ssh-keygen", .args = args})->success()) << name;
        return file;
    };
    struct Key {
        std::string file;
        bool locked;
    };
    // Later lines pick keys by position: [0] is the open one and [1] the locked one, so new
    // entries belong at the end.
    const Key made[] = {{make("open", "", false), false},
                        {make("locked", "open sesame", false), true},
                        {make("open.pem", "", true), false},
                        {make("locked.pem", "open sesame", true), true}};
    for (const auto& k : made) EXPECT_EQ(lorv_app::ssh::needs_passphrase(lorv_testing::read_file(k.file)), k.locked) << k.file;
    // Text that is no key counts as not locked, so a wrong file does not lead to talk of a
    // passphrase.
    EXPECT_FALSE(lorv_app::ssh::needs_passphrase("not a key"));

    lorv::ui::TestPlatform platform;
    App app{platform};
    using Profile = lorv_core::config::ssh_profile::SshProfile;
    Profile locked = Profile::with_name("locked"), open = Profile::with_name("open");
    locked.host = open.host = "h.example";
    locked.identity_files = {made[1].file};
    open.identity_files = {made[0].file};
    lorv_app::config::Config c;
    c.ssh_profiles = {locked, open};
    app.set_global(std::move(c));
    const RemoteTarget to_locked{RemoteTarget::Profile{locked.id}}, to_open{RemoteTarget::Profile{open.id}};
    // The path of the locked key comes back, for the message to name. An alias that matches no
    // profile gives nothing.
    EXPECT_EQ(route_locked_key(app, to_locked), made[1].file);
    EXPECT_EQ(route_locked_key(app, to_open), std::nullopt);
    EXPECT_EQ(route_locked_key(app, RemoteTarget{RemoteTarget::Alias{"devbox"}}), std::nullopt);

    const auto denied = st(status::Failed{"Permission denied (publickey)."});
    // The key's sentence takes the place of ssh's words when the failure is a refused sign-in and
    // a locked key is known; with either missing, the failure's own text is shown.
    EXPECT_EQ(strip_message(denied, "box", route_locked_key(app, to_locked)),
              "Not connected to box — the key " + made[1].file + " needs its passphrase");
    EXPECT_EQ(strip_message(denied, "box", route_locked_key(app, to_open)), "Not connected to box — Permission denied (publickey).");
    // Another failure is said in ssh's words still.
    EXPECT_EQ(strip_message(st(status::Failed{"no route"}), "box", made[1].file), "Not connected to box — no route");
}

class WindowFailures : public ::testing::Test {
protected:
    lorv::ui::TestPlatform platform;
    App app{platform};
};

TEST_F(WindowFailures, AMachineThatAnswersClearsOnlyItsOwnFailures) {
    const RemoteTarget box = ssh("box"), other = ssh("other");
    WindowRemote& a = WindowRemote::of(app, 1);
    // An attempt with an error is over and can be cleared. Window 2 holds the same kind of records
    // for another machine, and the clearing call names no window, so it has to go by the machine.
    a.flow = ConnectFlow{{"box", "", box}, "refused", 1};
    a.connect_errors[machine_key(box)] = "refused";
    WindowRemote& b = WindowRemote::of(app, 2);
    b.flow = ConnectFlow{{"other", "", other}, "timed out", 1};
    b.connect_errors[machine_key(other)] = "timed out";
    clear_window_failures_for(app, box);
    EXPECT_FALSE(WindowRemote::of(app, 1).flow);
    EXPECT_TRUE(WindowRemote::of(app, 1).connect_errors.empty());
    EXPECT_TRUE(WindowRemote::of(app, 2).flow);
    EXPECT_EQ(WindowRemote::of(app, 2).connect_errors.size(), 1u);
}

TEST_F(WindowFailures, AnAttemptUnderWayIsNeverDroppedByClearingAnError) {
    const RemoteTarget box = ssh("box");
    WindowRemote& a = WindowRemote::of(app, 1);
    // No error text means the attempt is still running, which is what connecting() reports; the
    // old error in the map is a separate record.
    a.flow = ConnectFlow{{"box", "", box}, std::nullopt, 3};
    a.connect_errors[machine_key(box)] = "old";
    clear_remote_host_error(app, 1, box);
    EXPECT_TRUE(a.flow && a.flow->connecting());
    EXPECT_TRUE(a.connect_errors.empty());
}

TEST_F(WindowFailures, ADeletedWorkspaceLeavesEveryWindowsReport) {
    const RemoteTarget box = ssh("box");
    // Both windows get a report of the same machine listing these two workspaces. Pruning names
    // the machine and the workspace but no window, so it has to reach both copies, and it removes
    // the row while the report stays.
    const WorkspaceId gone = WorkspaceId::new_v4(), kept = WorkspaceId::new_v4();
    for (lorv::ui::WindowId w : {1, 2})
        WindowRemote::of(app, w).host_snapshots[box.host_id()] = HostSnapshot{{{"a", gone, 1, 1}, {"b", kept, 1, 1}}, box};
    prune_snapshot_rows(app, box.host_id(), gone);
    for (lorv::ui::WindowId w : {1, 2}) {
        const auto& rows = WindowRemote::of(app, w).host_snapshots.at(box.host_id()).rows;
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].id, kept);
    }
}

}  // namespace
