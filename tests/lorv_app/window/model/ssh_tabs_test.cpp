// The pure parts of opening saved SSH hosts: the order hosts are offered
// in, the command a profile runs, the grid of hosts opened together and
// the saved host a pane's hop reaches.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lorv_app/window/model/ssh_tabs.hpp"
#include "lorv_core/platform/process.hpp"
#include "testing/sshd.hpp"

namespace {

namespace w = lorv_app::window::model;
namespace sp = lorv_core::config::ssh_profile;
using lorv_core::config::ProfileUsage;

sp::SshProfile profile(std::string name, std::string host, std::string user = "") {
    auto p = sp::SshProfile::with_name(std::move(name));
    p.host = std::move(host);
    p.user = std::move(user);
    return p;
}

// No ~/.ssh/config of the machine running the tests is read.
class SshTabs : public ::testing::Test {
protected:
    std::string saved_home;
    std::filesystem::path home;
    void SetUp() override {
        if (const char* h = std::getenv("HOME")) saved_home = h;
        home = std::filesystem::temp_directory_path() / ("ssh-tabs-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("HOME", saved_home.c_str(), 1);
        std::filesystem::remove_all(home);
    }
};

TEST(SshFrecency, MostUsedFirstRecentUseCountsMoreTiesByName) {
    const std::uint64_t now = 1'000'000'000;
    const std::uint64_t day = 86400;
    auto often_long_ago = profile("often", "a");  // 8 uses 70 days ago: 8 / 11
    auto few_today = profile("few", "b");         // 2 uses now: 2
    auto never_b = profile("Beta", "c");          // 0
    auto never_a = profile("alpha", "d");         // 0
    auto future = profile("future", "e");         // 1 use "tomorrow": counts as today
    const std::map<lorv_core::base::Uuid, ProfileUsage> usage = {
        {often_long_ago.id, {8, now - 70 * day}}, {few_today.id, {2, now}}, {future.id, {1, now + day}}};
    auto order = w::ssh_profiles_by_frecency({never_b, often_long_ago, never_a, few_today, future}, usage, now);
    std::vector<std::string> names;
    for (const auto& p : order) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"few", "future", "often", "alpha", "Beta"}));
}

TEST(SshGrid, RowsOfTheCeilingOfTheSquareRoot) {
    const std::vector<std::pair<std::size_t, std::vector<std::size_t>>> cases = {
        {0, {}},
        {1, {1}},
        {2, {2}},
        {3, {2, 1}},
        {4, {2, 2}},
        {5, {3, 2}},
        {6, {3, 3}},
        {7, {3, 3, 1}},
        {8, {3, 3, 2}},
    };
    for (const auto& [k, rows] : cases) EXPECT_EQ(w::grid_rows(k), rows) << k;
}

TEST_F(SshTabs, AProfileRunsTheSystemSshWithItsIdentity) {
    auto p = profile("web", "web.lan", "deploy");
    p.port = 2222;
    auto open = w::ssh_open_for(p, {p}, true);
    ASSERT_TRUE(open) << open.error();
    EXPECT_EQ(open->shell.program, "ssh");
    EXPECT_FALSE(open->shell.args_are_lorv_defaults);
    ASSERT_GE(open->shell.args.size(), 2u);
    EXPECT_EQ(open->shell.args.back(), "deploy@web.lan");
    EXPECT_EQ(open->shell.args[open->shell.args.size() - 2], "--");
    EXPECT_EQ(open->identity, std::optional<std::string>("deploy@web"));  // the short host name
    EXPECT_TRUE(open->follow_up.empty());
}

TEST_F(SshTabs, OptionLikeHostsAndUsersAreRefused) {
    for (const auto& [host, user] : std::vector<std::pair<std::string, std::string>>{
             {"-oProxyCommand=touch /tmp/x", ""}, {"web", "-lroot"}, {"we b", ""}, {"", ""}}) {
        auto open = w::ssh_open_for(profile("x", host, user), {}, true);
        EXPECT_FALSE(open) << host << " " << user;
    }
}

// An interactive bastion gets the destination typed into its shell once
// it is up; the line is quoted so it stays one word.
TEST_F(SshTabs, ABastionGetsTheDestinationTypedQuoted) {
    auto bastion = profile("gate", "gate.lan");
    bastion.hop_ready_prompt = "$ ";
    auto inner = profile("db", "db;reboot");
    inner.jump_host = bastion.id;
    inner.proxy_jump = false;
    auto open = w::ssh_open_for(inner, {bastion, inner}, true);
    ASSERT_TRUE(open) << open.error();
    EXPECT_EQ(open->shell.args.back(), "gate.lan");
    ASSERT_EQ(open->follow_up.size(), 1u);
    EXPECT_EQ(open->follow_up[0], "'db;reboot'");
    EXPECT_EQ(open->prompt, "$ ");
}

// A host whose jump host (or a hop further along) was deleted does not go
// direct: it fails with the name of the host that lost its jump host.
TEST_F(SshTabs, AJumpHostThatIsGoneFailsTheConnection) {
    auto relay = profile("relay", "relay.lan");
    auto inner = profile("db", "db.lan");
    inner.jump_host = relay.id;
    inner.proxy_jump = true;
    auto open = w::ssh_open_for(inner, {inner}, true);
    ASSERT_FALSE(open);
    EXPECT_EQ(open.error(), "the jump host of db no longer exists");
    relay.jump_host = lorv_core::base::Uuid::new_v4();
    open = w::ssh_open_for(inner, {relay, inner}, true);
    ASSERT_FALSE(open);
    EXPECT_EQ(open.error(), "the jump host of relay no longer exists");
    relay.jump_host.reset();
    EXPECT_TRUE(w::ssh_open_for(inner, {relay, inner}, true));
}

// The tab's command line carries "Verify host keys" (the host's value over
// the global one); a StrictHostKeyChecking of ~/.ssh/config is left to ssh,
// which reads the file itself.
TEST_F(SshTabs, HostKeyCheckingReachesTheCommandLine) {
    std::filesystem::create_directories(home / ".ssh");
    std::ofstream(home / ".ssh" / "config") << "Host lax\n  HostName lax.lan\n  StrictHostKeyChecking no\n";
    auto words = [](const sp::SshProfile& p, bool global) {
        auto open = w::ssh_open_for(p, {p}, global);
        EXPECT_TRUE(open);
        std::string out;
        for (const auto& a : open ? open->shell.args : std::vector<std::string>{}) out += (out.empty() ? "" : " ") + a;
        return out;
    };
    struct Case {
        std::string host;
        std::optional<bool> own;
        bool global;
        std::string line;
    };
    const Case cases[] = {
        {"web.lan", std::nullopt, true, "-- web.lan"},
        {"web.lan", std::nullopt, false, "-o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -- web.lan"},
        {"web.lan", true, false, "-o StrictHostKeyChecking=ask -- web.lan"},
        {"web.lan", false, true, "-o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -- web.lan"},
        {"lax", std::nullopt, true, "-- lax"},
        {"lax", true, true, "-o StrictHostKeyChecking=ask -- lax"},
    };
    for (const auto& c : cases) {
        auto p = profile(c.host, c.host);
        p.verify_host_keys = c.own;
        EXPECT_EQ(words(p, c.global), c.line) << c.host << " " << c.own.value_or(-1) << " " << c.global;
    }
}

// The tab's command line against a real sshd whose key no known_hosts
// holds: checking off logs in without a question; a host switched on is
// refused until its key is known, then logs in.
TEST_F(SshTabs, HostKeyCheckingAgainstARealServer) {
    lorv_testing::Sshd sshd;
    if (!sshd.running()) GTEST_SKIP() << sshd.why();
    const auto fixture = sshd.argv();
    auto p = profile("loop", "127.0.0.1", fixture.back().substr(0, fixture.back().find('@')));
    p.port = static_cast<std::uint16_t>(std::stoi(fixture[4]));
    p.identity_files = {(sshd.dir() / "client_key").string()};
    const auto known = home / "known_hosts";
    auto login = [&](bool global, std::vector<std::string> first) {
        auto open = w::ssh_open_for(p, {p}, global);
        EXPECT_TRUE(open);
        lorv_core::platform::process::Command cmd;
        cmd.program = "ssh";
        // Nothing of this machine's ssh configuration or key lists counts.
        cmd.args = {"-F", "/dev/null", "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes", "-o", "GlobalKnownHostsFile=/dev/null"};
        cmd.args.insert(cmd.args.end(), first.begin(), first.end());
        if (open) cmd.args.insert(cmd.args.end(), open->shell.args.begin(), open->shell.args.end());
        cmd.args.emplace_back("echo logged-in");
        cmd.timeout = std::chrono::seconds(60);
        auto out = lorv_core::platform::process::run(cmd);
        EXPECT_TRUE(out);
        return out && out->success() && out->out.find("logged-in") != std::string::npos;
    };
    EXPECT_TRUE(login(false, {}));
    p.verify_host_keys = true;
    EXPECT_FALSE(login(false, {"-o", "UserKnownHostsFile=" + known.string()}));
    std::ofstream(known) << "[127.0.0.1]:" << p.port << " " << lorv_testing::read_file(sshd.dir() / "host_key.pub");
    EXPECT_TRUE(login(false, {"-o", "UserKnownHostsFile=" + known.string()}));
}

TEST(SshHostTarget, ASavedHostOrANewProfileFromTheHop) {
    auto saved = profile("Build", "Build.lan", "ci");
    auto t = w::ssh_host_target("ci@build.lan", {saved});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->saved, saved.id);
    t = w::ssh_host_target("root@build.lan:2200", {saved});
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->saved);
    EXPECT_EQ(t->profile.host, "build.lan");
    EXPECT_EQ(t->profile.user, "root");
    EXPECT_EQ(t->profile.port, 2200);
    EXPECT_FALSE(w::ssh_host_target("-oProxyCommand=x", {saved}));
    EXPECT_FALSE(w::ssh_host_target("", {saved}));
}

}  // namespace
