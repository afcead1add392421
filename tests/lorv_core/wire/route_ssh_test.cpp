// Routes over the local ssh: the command line built for each way of naming
// a machine, the far command, and the sharing of masters between routes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/route_ssh.hpp"
#include "lorv_core/wire/route_askpass.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace router = lorv_core::wire::router;
namespace ssh = lorv_core::wire::router::ssh;
using lorv_core::config::session::RemoteTarget;
using lorv_core::config::ssh_profile::SshProfile;

lorv_core::config::Config with_hosts() {
    auto c = lorv_core::config::Config::defaults();
    SshProfile jump = SshProfile::with_name("bastion");
    jump.host = "jump.example";
    jump.user = "ops";
    SshProfile far = SshProfile::with_name("far");
    far.host = "far.example";
    far.user = "ann";
    far.port = 2222;
    far.identity_files = {"/keys/far"};
    far.jump_host = jump.id;
    far.proxy_jump = true;
    far.ssh_options = {"ServerAliveInterval=5"};
    far.x11 = true;
    c.ssh_profiles = {jump, far};
    return c;
}

TEST(SshReach, EachWayOfNamingAMachineBecomesOptionsAndADestination) {
    const auto config = with_hosts();
    const auto& far = config.ssh_profiles[1];
    auto profile = ssh::reach(RemoteTarget{RemoteTarget::Profile{far.id}}, config);
    ASSERT_TRUE(profile) << profile.error().to_string();
    EXPECT_EQ(profile->destination, "ann@far.example");
    const std::vector<std::string> want{"-p", "2222", "-i", "/keys/far", "-J", "ops@jump.example",
                                        "-o", "ServerAliveInterval=5"};
    EXPECT_EQ(profile->options, want);
    EXPECT_EQ(profile->machine, RemoteTarget{RemoteTarget::Profile{far.id}}.connection_key());

    struct Case {
        RemoteTarget target;
        std::vector<std::string> options;
        std::string destination;
    };
    const Case cases[] = {
        {RemoteTarget{RemoteTarget::Alias{"devbox"}}, {}, "devbox"},
        {RemoteTarget{RemoteTarget::Direct{"bob", "10.0.0.2", 22}}, {}, "bob@10.0.0.2"},
        {RemoteTarget{RemoteTarget::Direct{"", "h..invalid", 2022}}, {"-p", "2022"}, "h..invalid"},
    };
    for (const auto& c : cases) {
        auto r = ssh::reach(c.target, config);
        ASSERT_TRUE(r) << c.target.display() << ": " << r.error().to_string();
        EXPECT_EQ(r->options, c.options) << c.target.display();
        EXPECT_EQ(r->destination, c.destination) << c.target.display();
    }

    // With HOME moved ssh would read the account's own file: an alias and a
    // typed address are given the one the interface lists.
    lorv_testing::TempDir home;
    lorv_testing::ScopedEnv home_env("HOME", home.path().c_str());
    fs::create_directories(home.path() / ".ssh");
    const std::string file = (home.path() / ".ssh/config").string();
    lorv_testing::write_file(file, "Host devbox\n  HostName 10.1.2.3\n");
    const Case moved[] = {
        {RemoteTarget{RemoteTarget::Alias{"devbox"}}, {"-F", file}, "devbox"},
        {RemoteTarget{RemoteTarget::Direct{"", "h..invalid", 2022}}, {"-F", file, "-p", "2022"}, "h..invalid"},
    };
    for (const auto& c : moved) {
        auto r = ssh::reach(c.target, config);
        ASSERT_TRUE(r) << c.target.display() << ": " << r.error().to_string();
        EXPECT_EQ(r->options, c.options) << c.target.display();
    }
}

// The password the settings save for a host's endpoint is the one its
// routes ask for, unless the host names another; a passphrase the host
// names is asked for as well, and the settings' passphrase of the key ssh
// names. A typed endpoint asks for its own password, an alias for the one
// of the endpoint `ssh -G` resolves it to.
TEST(SshReach, EachWayOfNamingAMachineNamesTheSecretsItsRoutesAskFor) {
    lorv_testing::TempDir home;
    lorv_testing::ScopedEnv home_env("HOME", home.path().c_str());
    fs::create_directories(home.path() / ".ssh");
    lorv_testing::write_file(home.path() / ".ssh/config", "Host devbox\n  HostName 10.1.2.3\n  User ann\n  Port 2200\n");
    namespace kc = lorv_core::config::keychain;
    auto config = with_hosts();
    config.ssh_profiles[0].credential_ref = kc::CredentialRef{kc::CredentialKind::KeyPassphrase, "f00d"};
    auto own_password = SshProfile::with_name("own");
    own_password.host = "own.example";
    own_password.credential_ref = kc::CredentialRef{kc::CredentialKind::Password, "shared-item"};
    config.ssh_profiles.push_back(own_password);
    const auto& jump = config.ssh_profiles[0];
    const auto& far = config.ssh_profiles[1];
    struct Case {
        RemoteTarget target;
        ssh::Secrets secrets;
    };
    const Case cases[] = {
        {RemoteTarget{RemoteTarget::Profile{far.id}}, {"ann@far.example:2222", std::nullopt, true}},
        {RemoteTarget{RemoteTarget::Profile{jump.id}}, {"ops@jump.example:22", "f00d", true}},
        {RemoteTarget{RemoteTarget::Profile{own_password.id}}, {"shared-item", std::nullopt, true}},
        {RemoteTarget{RemoteTarget::Direct{"bob", "10.0.0.2", 22}}, {"bob@10.0.0.2:22", std::nullopt, true}},
        {RemoteTarget{RemoteTarget::Alias{"devbox"}}, {"ann@10.1.2.3:2200", std::nullopt, true}},
    };
    for (const auto& c : cases) {
        auto r = ssh::reach(c.target, config);
        ASSERT_TRUE(r) << c.target.display();
        EXPECT_EQ(r->secrets, c.secrets) << c.target.display();
    }
    EXPECT_EQ(ssh::alias_endpoint("devbox"), (ssh::Endpoint{"ann", "10.1.2.3", 2200}));
}

TEST(SshReach, OptionLikeHostsDeletedHostsAndLocalProgramsAreRefused) {
    const auto config = with_hosts();
    const RemoteTarget refused[] = {
        RemoteTarget{RemoteTarget::Alias{"-oProxyCommand=touch /tmp/x"}},
        RemoteTarget{RemoteTarget::Alias{"-oProxyCommand=x"}},
        RemoteTarget{RemoteTarget::Direct{"-oProxyCommand=x", "host", 22}},
        RemoteTarget{RemoteTarget::Direct{"", "-p1", 22}},
        RemoteTarget{RemoteTarget::Direct{"", "", 22}},
        RemoteTarget{RemoteTarget::Profile{lorv_core::base::Uuid::new_v4()}},
        RemoteTarget{RemoteTarget::LocalStdio{"/bin/cat", {}}},
    };
    for (const auto& t : refused) EXPECT_FALSE(ssh::reach(t, config)) << t.display();
}

TEST(SshCommand, BatchModeMastersAndTheFarCommandComeInOrder) {
    const ssh::Reach reach{{"-p", "2222"}, "ann@far", "ssh-alias:far", {}};
    auto c = ssh::command(reach, router::RouteChannel::Pane, "1.2.3", std::string("/run/lorv/ssh-%C-1"));
    EXPECT_EQ(c.program, "ssh");
    const std::vector<std::string> head{"-T", "-o", "BatchMode=yes", "-p", "2222", "-o", "ConnectTimeout=8", "-o", "ControlMaster=auto",
                                        "-o", "ControlPath=/run/lorv/ssh-%C-1", "-o", "ControlPersist=60", "--",
                                        "ann@far"};
    ASSERT_EQ(c.args.size(), head.size() + 1);
    EXPECT_EQ(std::vector<std::string>(c.args.begin(), c.args.end() - 1), head);
    EXPECT_EQ(c.args.back(), ssh::remote_command(router::RouteChannel::Pane, "1.2.3"));

    // Without a folder for masters, no master options; a saved secret needs
    // a prompt BatchMode would forbid.
    ssh::Reach secret = reach;
    secret.secrets.key_passphrases = true;
    auto plain = ssh::command(secret, router::RouteChannel::Control, "1.2.3", std::nullopt);
    EXPECT_EQ(std::ranges::find(plain.args, "BatchMode=yes"), plain.args.end());
    EXPECT_EQ(std::ranges::find(plain.args, "ControlMaster=auto"), plain.args.end());
}

// ssh's %C names only the address and user: an alias and a saved host of
// one address get masters of their own, or the second would ride the
// first's login.
TEST(SshCommand, EachMachineHasMastersOfItsOwn) {
    const auto alias = ssh::control_path("/run/lorv", "alias:far", 0);
    const auto saved = ssh::control_path("/run/lorv", "profile:1b4e28ba", 0);
    if (!alias || !saved) GTEST_SKIP() << "no libcrypto to make digests with";
    EXPECT_TRUE(alias->starts_with("/run/lorv/ssh-")) << *alias;
    EXPECT_TRUE(alias->ends_with("-%C")) << *alias;
    EXPECT_NE(*alias, *saved);
    EXPECT_EQ(ssh::control_path("/run/lorv", "alias:far", 0), alias);
    EXPECT_EQ(ssh::control_path("/run/lorv", "alias:far", 2), *alias + "-2");
    // A folder so deep that ssh could not bind the master there: no master,
    // rather than routes that all fail.
    const std::string deep = "/tmp/" + std::string(40, 'd') + "/run/lorv";
    EXPECT_FALSE(ssh::control_path(deep, "alias:far", 0));
    EXPECT_TRUE(ssh::control_path("/tmp/" + std::string(20, 'd') + "/run/lorv", "alias:far", 0));
}

TEST(SshCommand, ASavedSecretIsAskedOfTheHelperByItsKeychainNameOnce) {
    ssh::Reach reach{{}, "ann@far", "ssh-alias:far", {"ann@far:22", "abc", true}};
    auto c = ssh::command(reach, router::RouteChannel::Control, "1.2.3", std::nullopt);
    auto env = [&](std::string_view name) -> std::optional<std::string> {
        for (const auto& [k, v] : c.env)
            if (k == name) return v;
        return std::nullopt;
    };
    ASSERT_TRUE(env("SSH_ASKPASS"));
    EXPECT_FALSE(env("SSH_ASKPASS")->empty());
    EXPECT_EQ(env("SSH_ASKPASS_REQUIRE"), "force");
    EXPECT_EQ(env(ssh::kAskpassPassword), "ann@far:22");
    EXPECT_EQ(env(ssh::kAskpassPassphrase), "abc");
    EXPECT_EQ(env(ssh::kAskpassKeys), "1");
    EXPECT_NE(std::ranges::find(c.args, "NumberOfPasswordPrompts=1"), c.args.end());
    // No secret: nothing of the helper, and ssh may ask nobody.
    reach.secrets = {};
    c = ssh::command(reach, router::RouteChannel::Control, "1.2.3", std::nullopt);
    EXPECT_TRUE(c.env.empty());
    EXPECT_NE(std::ranges::find(c.args, "BatchMode=yes"), c.args.end());
}

// Each question gets the item of its own kind: the password, the passphrase
// the host names, else the one the settings keep for the key the question
// names; a key the host's secrets do not cover, or a confirmation, gets
// nothing.
TEST(SshAskpass, EachQuestionIsAnsweredByTheItemOfItsKind) {
    namespace kc = lorv_core::config::keychain;
    lorv_testing::TempDir dir;
    const auto key = dir.path() / "id_ed25519";
    lorv_testing::write_file(key, "-----BEGIN OPENSSH PRIVATE KEY-----\nxyz\n");
    const std::string by_key = kc::key_account_from_contents(lorv_testing::read_file(key));
    const std::string asked = "Enter passphrase for key '" + key.string() + "': ";
    using Item = std::optional<std::pair<std::string, std::string>>;
    const Item password{{"lorv-ssh", "ann@h:22"}};
    struct Case {
        ssh::Secrets secrets;
        std::string question;
        Item item;
    } cases[] = {
        {{"ann@h:22", std::nullopt, true}, "ann@h's password: ", password},
        {{"ann@h:22", std::nullopt, true}, asked, Item{{"lorv-ssh-key", by_key}}},
        {{"ann@h:22", "f00d", true}, asked, Item{{"lorv-ssh-key", "f00d"}}},
        {{"ann@h:22", std::nullopt, false}, asked, std::nullopt},
        {{std::nullopt, std::nullopt, true}, "ann@h's password: ", std::nullopt},
        {{"ann@h:22", std::nullopt, true}, "Enter passphrase for key '" + (dir.path() / "gone").string() + "': ", std::nullopt},
        {{"ann@h:22", "f00d", true}, "Are you sure you want to continue connecting (yes/no/[fingerprint])? ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ssh::answering_item(c.secrets, c.question), c.item) << c.question;
    EXPECT_EQ(ssh::asked_key_file(asked), key.string());
}

TEST(SshAskpass, AnswersQuestionsForSecretsOnly) {
    struct Case {
        std::string_view question;
        bool secret;
    } cases[] = {
        {"ann@127.0.0.1's password: ", true},
        {"Enter passphrase for key '/home/ann/.ssh/id_ed25519': ", true},
        {"Enter PIN for ECDSA-SK key /home/ann/.ssh/id_ecdsa_sk: ", true},
        {"Are you sure you want to continue connecting (yes/no/[fingerprint])? ", false},
        {"Allow use of key /home/ann/.ssh/id? (yes/no) password", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ssh::asks_for_secret(c.question), c.secret) << c.question;
}

TEST(SshAskpass, APasswordAnswersOnlyPasswordQuestionsAndAPassphraseOnlyItsOwn) {
    namespace kc = lorv_core::config::keychain;
    struct Case {
        std::string_view question;
        bool password, passphrase;
    } cases[] = {
        {"ann@127.0.0.1's password: ", true, false},
        {"Password: ", true, false},
        {"Enter passphrase for key '/home/ann/.ssh/id_ed25519': ", false, true},
        {"Enter PIN for ECDSA-SK key /home/ann/.ssh/id_ecdsa_sk: ", false, true},
        {"Are you sure you want to continue connecting (yes/no/[fingerprint])? ", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ssh::asks_for(kc::CredentialKind::Password, c.question), c.password) << c.question;
        EXPECT_EQ(ssh::asks_for(kc::CredentialKind::KeyPassphrase, c.question), c.passphrase) << c.question;
    }
}

// The far command as a login shell runs it: the PATH's server first, then
// the installed one, else the not-installed words and status 127.
TEST(SshRemoteCommand, FindsTheServerOnThePathThenTheInstalledOneElseSaysItIsMissing) {
    lorv_testing::TempDir dir;
    const fs::path home = dir.path() / "home", bin = dir.path() / "bin";
    fs::create_directories(home);
    fs::create_directories(bin);
    auto run = [&](std::string_view version) {
        lorv_core::platform::process::Command c{.program = "/bin/sh",
                                                .args = {"-c", ssh::remote_command(router::RouteChannel::Pane, version)}};
        c.env = {{"HOME", home.string()}, {"PATH", bin.string() + ":/usr/bin:/bin"}};
        c.timeout = 20s;
        return lorv_core::platform::process::run(c);
    };
    auto missing = run("9.9.9");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, ssh::kNotInstalledStatus);
    EXPECT_NE(missing->err.find(ssh::kNotInstalled), std::string::npos);
    EXPECT_EQ(ssh::ended_text(lorv_core::base::text::trim(missing->err)), ssh::kNotInstalled);

    const fs::path installed = home / ssh::installed_path("9.9.9");
    fs::create_directories(installed.parent_path());
    lorv_testing::write_file(installed, "#!/bin/sh\necho \"installed $*\"\n");
    fs::permissions(installed, fs::perms::owner_all);
    auto found = run("9.9.9");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->out, "installed --stdio --pane\n");
    // A version that could leave the quotes only looks on the PATH.
    EXPECT_EQ(run("9.9.9'; touch x; '")->code, ssh::kNotInstalledStatus);

    lorv_testing::write_file(bin / "lorv-server", "#!/bin/sh\necho \"path $*\"\n");
    fs::permissions(bin / "lorv-server", fs::perms::owner_all);
    EXPECT_EQ(run("9.9.9")->out, "path --stdio --pane\n");
}

TEST(SshEndedText, SshsOwnLastLineOrTheMissingServer) {
    EXPECT_EQ(ssh::ended_text("ann@far: Permission denied (publickey)."), "ann@far: Permission denied (publickey).");
    EXPECT_EQ(ssh::ended_text("bash: line 1: lorv-server: command not found"), ssh::kNotInstalled);
    EXPECT_EQ(ssh::ended_text("sh: 1: exec: lorv-server: not found"), ssh::kNotInstalled);
    EXPECT_EQ(ssh::ended_text(""), "ssh ended without answering");
}

TEST(SshMasters, EightRoutesAMasterAndTheFirstHoldsTheOthersBackUntilItAnswers) {
    ssh::Masters masters;
    auto first = masters.lease("m");
    EXPECT_EQ(first.index(), 0u);
    auto second = std::async(std::launch::async, [&] { return masters.lease("m").index(); });
    EXPECT_EQ(second.wait_for(200ms), std::future_status::timeout);
    first.settled();
    EXPECT_EQ(second.get(), 0u);

    std::vector<ssh::Masters::Lease> leases;
    for (int i = 0; i < 11; ++i) {
        leases.push_back(masters.lease("m"));
        leases.back().settled();
    }
    EXPECT_EQ(masters.routes("m"), (std::vector<std::size_t>{8, 4}));
    EXPECT_EQ(masters.lease("other").index(), 0u);
    leases.erase(leases.begin(), leases.begin() + 3);
    EXPECT_EQ(masters.routes("m"), (std::vector<std::size_t>{5, 4}));
    // A master whose first route failed is free for the next.
    leases.clear();
    { auto failed = masters.lease("m"); }
    EXPECT_EQ(masters.lease("m", 50ms).index(), 0u);
}

TEST(SshRouteHeader, TheMachineTravelsInTheHeader) {
    router::RouteHeader h{router::Ssh{RemoteTarget{RemoteTarget::Direct{"ann", "far", 2200}}}, std::nullopt,
                          router::RouteChannel::Pane, router::RouteAction::Forward};
    auto bytes = h.encode();
    ASSERT_TRUE(bytes);
    auto back = router::RouteHeader::decode(*bytes);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, h);
    EXPECT_EQ(router::describe(h.target), "ssh ann@far:2200");
}

}  // namespace
