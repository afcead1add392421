// The machines offered for remote workspaces, their labels, and whether a
// target still resolves, with a private HOME and its ~/.ssh/config.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/servers/host_choices.hpp"
#include "lorv_ui/test_platform.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

namespace fs = std::filesystem;
using lorv::ui::App;
using lorv::ui::TestPlatform;
using lorv_app::servers::available_hosts;
using lorv_app::servers::endpoint_label;
using lorv_app::servers::HostChoice;
using lorv_app::servers::route_resolvable;
using lorv_app::servers::target_label;
using lorv_core::config::session::RemoteTarget;

// Port 22 is left out and any other is shown, even a well-known one such as 80. An empty user
// drops the @ as well: "me", "box", 2222 gives me@box:2222, while "", "box", 22 gives just box.
// The text streamed at the end names the failing row.
TEST(EndpointLabel, UserAndPortOnlyWhenTheyTellSomething) {
    const struct {
        const char* user;
        const char* host;
        std::uint16_t port;
        const char* shown;
    } cases[] = {{"me", "box", 22, "me@box"}, {"", "box", 22, "box"}, {"me", "box", 2222, "me@box:2222"}, {"", "10.0.0.1", 80, "10.0.0.1:80"}};
    for (const auto& c : cases) EXPECT_EQ(endpoint_label(c.user, c.host, c.port), c.shown) << c.shown;
}

// Gives each test an empty home directory and an app without saved profiles. The order of the
// members matters: dir_ must exist before home_ takes its path, and both variables are set before
// the app is built.
class HostChoices : public ::testing::Test {
protected:
    lorv_testing::TempDir dir_;
    lorv_testing::ScopedEnv home_{"HOME", dir_.path().string()};
    // Keeps a value from the developer's own environment out of the list. Tests that want a local
    // program set the variable again in a narrower scope.
    lorv_testing::ScopedEnv stdio_{"LORV_LOCAL_STDIO_SERVER", std::nullopt};
    TestPlatform platform;
    App app{platform};

    void SetUp() override { fs::create_directories(dir_.path() / ".ssh"); }
    fs::path ssh_config() const { return dir_.path() / ".ssh" / "config"; }
    // Rewrites the file with a modification time clearly later than before.
    void write_config(const std::string& text) {
        const bool existed = fs::exists(ssh_config());
        // Read before the write, because writing replaces it. Two writes in quick succession can
        // carry the same time, and a reader that looks for a changed time would then miss the
        // second; two seconds past the old time rules that out.
        auto before = existed ? fs::last_write_time(ssh_config()) : fs::file_time_type{};
        lorv_testing::write_file(ssh_config(), text);
        if (existed) fs::last_write_time(ssh_config(), before + std::chrono::seconds(2));
    }
    // The id is left as construction made it; tests read it from the returned profile to build a
    // target that points there.
    lorv_core::config::ssh_profile::SshProfile profile(std::string name, std::string host, std::uint16_t port = 22) {
        lorv_core::config::ssh_profile::SshProfile p;
        p.name = std::move(name);
        p.host = std::move(host);
        p.port = port;
        return p;
    }
    // Replaces the whole configuration, so profiles missing from the list are gone afterwards;
    // save({}) deletes them all.
    void save(std::vector<lorv_core::config::ssh_profile::SshProfile> profiles) {
        lorv_app::config::Config c;
        c.ssh_profiles = std::move(profiles);
        app.set_global(std::move(c));
    }
};

TEST_F(HostChoices, TheLocalProgramThenSavedProfilesThenAliasesNoProfileIsNamedAfter) {
    lorv_testing::ScopedEnv stdio{"LORV_LOCAL_STDIO_SERVER", "/opt/far-server"};
    auto blank = profile("  ", "blank.example");
    auto build = profile("build", "build.example", 2200);
    save({blank, build});
    // The alias build shares its name with a saved profile and is left out, although its HostName
    // differs. Only db adds a fourth entry.
    write_config("Host build\n  HostName other.example\nHost db\n  HostName db.example\n  User admin\n");
    const auto hosts = available_hosts(app);
    ASSERT_EQ(hosts.size(), 4u);
    const RemoteTarget local{RemoteTarget::LocalStdio{"/opt/far-server", {"--stdio"}}};
    EXPECT_EQ(hosts[0].target, local);
    // The label is the program's file name alone; the detail is the full command with its
    // argument.
    EXPECT_EQ(hosts[0].label, "far-server");
    EXPECT_EQ(hosts[0].detail, "/opt/far-server --stdio");
    // A name of spaces only gives way to the host as label. The detail has no port because the
    // profile uses 22, unlike the next one with 2200.
    EXPECT_EQ(hosts[1], (HostChoice{"blank.example", "blank.example", RemoteTarget{RemoteTarget::Profile{blank.id}}}));
    EXPECT_EQ(hosts[2], (HostChoice{"build", "build.example:2200", RemoteTarget{RemoteTarget::Profile{build.id}}}));
    // The target keeps the alias, not the address behind it; user and HostName from the file
    // appear only in the detail.
    EXPECT_EQ(hosts[3], (HostChoice{"db", "admin@db.example", RemoteTarget{RemoteTarget::Alias{"db"}}}));
}

TEST_F(HostChoices, AnEmptyLocalProgramIsNotOffered) {
    // Set but empty must count the same as not set. With no profile and no ssh configuration file
    // either, the list is empty altogether.
    lorv_testing::ScopedEnv stdio{"LORV_LOCAL_STDIO_SERVER", ""};
    EXPECT_TRUE(available_hosts(app).empty());
}

TEST_F(HostChoices, ADeletedProfileNoLongerResolvesAndIsLabelledSo) {
    auto p = profile("build", "build.example");
    save({p});
    // The target holds the profile's id and no name. The label is looked up at each call, so the
    // same target reads "build" before the deletion and "deleted profile" after it.
    const RemoteTarget t{RemoteTarget::Profile{p.id}};
    EXPECT_TRUE(route_resolvable(app, t));
    EXPECT_EQ(target_label(app, t), "build");
    save({});
    EXPECT_FALSE(route_resolvable(app, t));
    EXPECT_EQ(target_label(app, t), "deleted profile");
}

TEST_F(HostChoices, AnAliasFollowsTheSshConfigurationOnceAFileChanges) {
    write_config("Host db\n  HostName db.example\n");
    const RemoteTarget t{RemoteTarget::Alias{"db"}};
    EXPECT_TRUE(route_resolvable(app, t));
    write_config("Host other\n  HostName other.example\n");
    EXPECT_FALSE(route_resolvable(app, t));
    // A file brought in by a new Include line counts once the main file changed.
    lorv_testing::write_file(dir_.path() / ".ssh" / "extra", "Host db\n  HostName db.example\n");
    // The ~ leads to the private HOME, so this is the extra file written just above. The main file
    // itself no longer names db; it resolves through the include alone.
    write_config("Include ~/.ssh/extra\nHost other\n  HostName other.example\n");
    EXPECT_TRUE(route_resolvable(app, t));
    // A direct target resolves without any lookup: neither a profile nor the ssh configuration
    // knows this host.
    EXPECT_TRUE(route_resolvable(app, RemoteTarget{RemoteTarget::Direct{"me", "anything", 22}}));
}

}  // namespace
