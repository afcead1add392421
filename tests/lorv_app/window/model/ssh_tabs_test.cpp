// The pure parts of opening saved SSH hosts: the order hosts are offered
// in, the command a profile runs, the grid of hosts opened together and
// the saved host a pane's hop reaches.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "lorv_app/window/model/ssh_tabs.hpp"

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
    auto often_long_ago = profile("often", "a");   // 8 uses 70 days ago: 8 / 11
    auto few_today = profile("few", "b");          // 2 uses now: 2
    auto never_b = profile("Beta", "c");           // 0
    auto never_a = profile("alpha", "d");          // 0
    auto future = profile("future", "e");          // 1 use "tomorrow": counts as today
    const std::map<lorv_core::base::Uuid, ProfileUsage> usage = {
        {often_long_ago.id, {8, now - 70 * day}}, {few_today.id, {2, now}}, {future.id, {1, now + day}}};
    auto order = w::ssh_profiles_by_frecency({never_b, often_long_ago, never_a, few_today, future}, usage, now);
    std::vector<std::string> names;
    for (const auto& p : order) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"few", "future", "often", "alpha", "Beta"}));
}

TEST(SshGrid, RowsOfTheCeilingOfTheSquareRoot) {
    const std::vector<std::pair<std::size_t, std::vector<std::size_t>>> cases = {
        {0, {}},     {1, {1}},       {2, {2}},       {3, {2, 1}},   {4, {2, 2}},
        {5, {3, 2}}, {6, {3, 3}},    {7, {3, 3, 1}}, {8, {3, 3, 2}},
    };
    for (const auto& [k, rows] : cases) EXPECT_EQ(w::grid_rows(k), rows) << k;
}

TEST_F(SshTabs, AProfileRunsTheSystemSshWithItsIdentity) {
    auto p = profile("web", "web.lan", "deploy");
    p.port = 2222;
    auto open = w::ssh_open_for(p, {p});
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
        auto open = w::ssh_open_for(profile("x", host, user), {});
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
    auto open = w::ssh_open_for(inner, {bastion, inner});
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
    auto open = w::ssh_open_for(inner, {inner});
    ASSERT_FALSE(open);
    EXPECT_EQ(open.error(), "the jump host of db no longer exists");
    relay.jump_host = lorv_core::base::Uuid::new_v4();
    open = w::ssh_open_for(inner, {relay, inner});
    ASSERT_FALSE(open);
    EXPECT_EQ(open.error(), "the jump host of relay no longer exists");
    relay.jump_host.reset();
    EXPECT_TRUE(w::ssh_open_for(inner, {relay, inner}));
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
