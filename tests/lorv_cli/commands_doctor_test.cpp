// doctor's agent-hooks row and lists, against a real server, with the hooks
// of a private HOME written the way the interface installs them.

#include <gtest/gtest.h>

#include "cli_testing.hpp"
#include "lorv_core/agents/agent_hooks.hpp"
#include "lorv_core/base/json.hpp"
#include "lorv_core/host/local_host.hpp"
#include "testing/scoped_env.hpp"

namespace {

namespace fs = std::filesystem;
namespace hooks = lorv_core::agents::agent_hooks;
namespace json = lorv_core::base::json;
using lorv_testing::TempDir;

// Variables that move an agent's configuration away from HOME.
const std::vector<const char*> kRelocating = {"XDG_CONFIG_HOME", "CLAUDE_CONFIG_DIR", "TRAECLI_HOME",
                                              "TRAE_HOME", "KIMI_CODE_HOME", "QODER_CONFIG_DIR",
                                              "CRUSH_GLOBAL_CONFIG"};

struct Doctor {
    std::string row;  // the agent hooks result
    json::Value hooks;
};

Doctor doctor(const fs::path& client, const fs::path& config, const fs::path& home, std::optional<std::string> app) {
    lorv_core::platform::process::Command c;
    c.program = client.string();
    c.args = {"doctor"};
    c.env = {{"LORV_CONFIG_DIR", config.string()}, {"HOME", home.string()}, {"LORV_APP", std::move(app)}, {"PATH", "/usr/bin:/bin"}};
    for (const auto& v : kRelocating) c.env.emplace_back(v, std::nullopt);
    c.timeout = std::chrono::seconds(60);
    Doctor d;
    auto text = lorv_core::platform::process::run(c);
    EXPECT_TRUE(text && text->code == 0) << (text ? text->err : "");
    if (!text) return d;
    auto at = text->out.find("\nagent hooks      ");
    EXPECT_NE(at, std::string::npos) << text->out;
    if (at != std::string::npos) {
        auto start = at + std::string_view("\nagent hooks      ").size();
        d.row = text->out.substr(start, text->out.find('\n', start) - start);
    }
    c.args = {"--json", "doctor"};
    auto j = lorv_core::platform::process::run(c);
    if (j) {
        auto v = json::parse(j->out);
        EXPECT_TRUE(v) << j->out;
        if (v) d.hooks = (*v)["hooks"];
    }
    return d;
}

json::Value slugs(std::initializer_list<hooks::HookAgent> agents) {
    json::Value out = json::Value::array();
    for (auto a : agents) out.push_back(std::string(hooks::slug(a)));
    return out;
}

TEST(LorvDoctor, AgentHooksRow) {
    TempDir dir;
    lorv_cli_testing::Server server(dir.path());
    ASSERT_EQ(server.started.code, 0) << server.started.err;
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "client");
    fs::copy_file(lorv_testing::program("lorv"), dir / "client" / "lorv");
    lorv_testing::write_file(dir / "app-a", "");
    lorv_testing::write_file(dir / "app-b", "");
    const fs::path beside = lorv_testing::program("lorv");  // the build puts lorv-app beside it
    const fs::path alone = dir / "client" / "lorv";         // no lorv-app beside, none on PATH

    // No interface executable: nothing can be read.
    auto unknown = doctor(alone, dir.path(), dir / "home", std::nullopt);
    EXPECT_EQ(unknown.row, "unknown — hooks are a local install, and this check could not read them");
    EXPECT_EQ(unknown.hooks, json::parse(R"({"installed":[],"outdated":[],"not_installed":[]})").value());

    // Nothing installed: every agent counted, in declaration order.
    auto none = doctor(beside, dir.path(), dir / "home", (dir / "app-a").string());
    EXPECT_EQ(none.row, "none up to date; 15 not installed (Settings → Agents)");
    json::Value all = json::Value::array();
    for (auto a : hooks::kHookAgents) all.push_back(std::string(hooks::slug(a)));
    EXPECT_EQ(none.hooks["not_installed"], all);
    EXPECT_EQ(none.hooks["installed"], json::Value::array());

    // Two agents' hooks written for app-a.
    {
        lorv_testing::ScopedEnv home("HOME", (dir / "home").string());
        std::vector<std::unique_ptr<lorv_testing::ScopedEnv>> cleared;
        for (const auto& v : kRelocating) cleared.push_back(std::make_unique<lorv_testing::ScopedEnv>(v, std::nullopt));
        auto host = lorv_core::host::local::LocalHost::make();
        auto target = hooks::HookTarget::local_for_exe(*host, dir / "app-a");
        ASSERT_TRUE(target);
        for (auto a : {hooks::HookAgent::Claude, hooks::HookAgent::Gemini})
            ASSERT_TRUE(hooks::install_hooks(*target, a)) << hooks::slug(a);
    }
    const std::string two = std::string(hooks::label(hooks::HookAgent::Claude)) + ", " +
                            std::string(hooks::label(hooks::HookAgent::Gemini));
    // Current for app-a; agents without hooks alone earn no settings hint.
    auto current = doctor(beside, dir.path(), dir / "home", (dir / "app-a").string());
    EXPECT_EQ(current.row, two + " up to date; 13 not installed");
    EXPECT_EQ(current.hooks["installed"], slugs({hooks::HookAgent::Claude, hooks::HookAgent::Gemini}));
    EXPECT_EQ(current.hooks["not_installed"].size(), 13u);
    // Written for another executable: outdated.
    auto stale = doctor(beside, dir.path(), dir / "home", (dir / "app-b").string());
    EXPECT_EQ(stale.row, "none up to date; " + two + " OUTDATED; 13 not installed (Settings → Agents)");
    EXPECT_EQ(stale.hooks["outdated"], slugs({hooks::HookAgent::Claude, hooks::HookAgent::Gemini}));
}

// A layout tree the server had to rebuild from a backup is no longer a
// secret of the log.
TEST(LorvDoctor, TellsOfARecoveredLayoutTree) {
    TempDir dir;
    lorv_testing::write_file(dir / "machine.json", "{\"workspaces\": [");
    lorv_testing::write_file(dir / "machine.json.bak", "{\"workspaces\": [], \"panes\": []}");
    lorv_cli_testing::Server server(dir.path());
    ASSERT_EQ(server.started.code, 0) << server.started.err;

    auto text = lorv_cli_testing::lorv(dir.path(), {"doctor"});
    EXPECT_EQ(text.code, 0) << text.err;
    auto row = "layout tree      RECOVERED — " + (dir / "machine.json").string() +
               " could not be read; it was set aside as " + (dir / "machine.json.corrupt").string() + " on ";
    EXPECT_NE(text.out.find(row), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(" UTC and the layout was restored from " + (dir / "machine.json.bak").string() + "\n"),
              std::string::npos)
        << text.out;

    auto j = lorv_cli_testing::lorv(dir.path(), {"--json", "doctor"});
    auto v = json::parse(j.out);
    ASSERT_TRUE(v) << j.out;
    const auto& r = (*v)["layout_recovery"];
    EXPECT_EQ(r["set_aside"], (dir / "machine.json.corrupt").string());
    EXPECT_EQ(r["restored_from"], (dir / "machine.json.bak").string());
    EXPECT_GT(r["at"].get<std::uint64_t>(), 0u);

    // Gone once the set-aside copy is.
    fs::remove(dir / "machine.json.corrupt");
    EXPECT_EQ(lorv_cli_testing::lorv(dir.path(), {"doctor"}).out.find("layout tree"), std::string::npos);
}

// A layout the server cannot write (machine.json is a folder now): the edit
// still succeeds, held in memory, and status and doctor say so until a
// write lands again.
TEST(LorvDoctor, TellsOfALayoutTheServerCannotSave) {
    TempDir dir;
    fs::create_directories(dir / "home");
    lorv_cli_testing::Server server(dir.path());
    ASSERT_EQ(server.started.code, 0) << server.started.err;
    auto first = lorv_cli_testing::lorv(dir.path(), {"new", (dir / "home").string()});
    ASSERT_EQ(first.code, 0) << first.err;
    ASSERT_TRUE(lorv_testing::eventually([&] { return fs::is_regular_file(dir / "machine.json"); }));

    fs::remove(dir / "machine.json");
    fs::create_directories(dir / "machine.json" / "occupied");
    auto second = lorv_cli_testing::lorv(dir.path(), {"new", (dir / "home").string()});
    EXPECT_EQ(second.code, 0) << second.err;
    auto failure = [&] {
        auto v = json::parse(lorv_cli_testing::lorv(dir.path(), {"--json", "status"}).out);
        if (!v || !v->contains("layout_write_error") || !(*v)["layout_write_error"].is_string()) return std::string();
        return (*v)["layout_write_error"].get<std::string>();
    };
    ASSERT_TRUE(lorv_testing::eventually([&] { return !failure().empty(); })) << failure();
    auto text = lorv_cli_testing::lorv(dir.path(), {"doctor"});
    auto at = text.out.find("layout saving    NOT SAVED — ");
    ASSERT_NE(at, std::string::npos) << text.out;
    EXPECT_NE(text.out.find("; changes are kept in memory\n", at), std::string::npos) << text.out;
    EXPECT_NE(lorv_cli_testing::lorv(dir.path(), {"status"}).out.find("NOT SAVED — "), std::string::npos);
    // A hand-off would leave the tree behind: refused, the server serves on.
    auto restart = lorv_cli_testing::lorv(dir.path(), {"server", "restart"});
    EXPECT_EQ(restart.code, 1);
    EXPECT_NE(restart.err.find("could not save the layout before handing over: "), std::string::npos) << restart.err;
    EXPECT_FALSE(failure().empty());

    fs::remove_all(dir / "machine.json");
    EXPECT_TRUE(lorv_testing::eventually([&] { return failure().empty(); }));
    EXPECT_EQ(lorv_cli_testing::lorv(dir.path(), {"doctor"}).out.find("layout saving"), std::string::npos);
}

}  // namespace
