// The Agents page in a window on the test platform with a real server: the
// hook states of this computer read into a temporary HOME holding the
// agents' own configuration files (JSON and TOML), installs and removals
// with the outcome under their row, the machine picker's rules, and a host
// reached through a pane whose ssh runs to a private loopback sshd.

#include <nlohmann/json.hpp>

#include "../window/view/root_fixture.hpp"
#include "lorv_app/agents/fork.hpp"
#include "lorv_app/agents/hooks_page.hpp"
#include "lorv_app/agents/machines.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_core/agents/agent_hooks.hpp"
#include "testing/sshd.hpp"

namespace {

using namespace root_testing;
namespace st = lorv_app::settings;
namespace ag = lorv_app::agents;
namespace fs = std::filesystem;
using lorv_core::agents::agent_hooks::HookAgent;
using lorv_core::agents::agent_hooks::HooksState;
using lorv_core::agents::agent_hooks::kHookAgents;
using lorv_testing::read_file;
using Kind = st::AgentHooksView::Kind;

void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    lorv_testing::write_file(p, text);
}
class AgentsPageTest : public RootServerTest {
protected:
    void SetUp() override {
        RootServerTest::SetUp();
        st::install(app);
        ag::install(app);
    }
    fs::path home() const { return std::getenv("HOME"); }
    st::SettingsState* settings() { return st::settings_of(app, window_id); }
    st::AgentHooksPage& page() { return settings()->agents; }
    void open_agents() {
        on_root([](rv::RootView& r, auto& cx) {
            st::open_settings_section(r, *cx.app().window(r.window_id()), cx, st::SettingsSection::Agents);
        });
    }
    // How long a read or an action may take: over ssh every file is a round trip.
    std::chrono::milliseconds patience = std::chrono::seconds(30);
    template <class F>
    bool soon(F done) {
        return eventually(
            [&] {
                platform.run_until_parked();
                platform.advance_clock(std::chrono::milliseconds(50));
                frame();
                return done();
            },
            patience);
    }
    bool landed() {
        return soon([&] { return settings() && page().list.kind != Kind::Loading; });
    }
    const st::AgentHookRow& row(HookAgent a) {
        for (const auto& r : page().list.rows)
            if (r.agent == a) return r;
        throw std::runtime_error("no row");
    }
    // Runs an action and waits for its outcome and the reload after it.
    std::string act(HookAgent a, bool install) {
        const auto before = page().request;
        on_root([&](rv::RootView& r, auto& cx) { ag::run_agent_hooks_action(r, a, install, cx); });
        EXPECT_TRUE(soon([&] { return page().request > before && page().status; }));
        // The reload after it keeps the old rows until it lands: read again
        // from a loading list to see the new ones.
        on_root([](rv::RootView& r, auto& cx) {
            st::settings_of(cx.app(), r.window_id())->agents.list = st::AgentHooksView::loading();
            ag::load_agent_hooks_states(r, cx);
        });
        EXPECT_TRUE(soon([&] { return page().list.kind == Kind::Rows; }));
        frame();
        return page().status ? page().status->second : std::string();
    }
    std::vector<std::string> scene() {
        window().refresh();
        frame();
        return record(window().last_scene());
    }
    std::size_t count(const std::string& needle) {
        std::size_t n = 0;
        for (const auto& l : scene())
            if (l.find(needle) != std::string::npos) ++n;
        return n;
    }
};

TEST_F(AgentsPageTest, LocalInstallsKeepTheUsersJsonAndToml) {
    const std::string claude = R"({"model": "opus", "hooks": {"Stop": [{"hooks": [{"type": "command", "command": "my-own"}]}]}})";
    write_file(home() / ".claude/settings.json", claude);
    const std::string kimi = "# mine\nmodel = \"k2\"\n\n[[hooks]]\nevent = \"Stop\"\ncommand = \"say done\"\n";
    write_file(home() / ".kimi-code/config.toml", kimi);

    // The page starts loading; the rows come from the pool.
    root.update(app, [](rv::RootView& r, auto& cx) {
        st::open_settings_section(r, *cx.app().window(r.window_id()), cx, st::SettingsSection::Agents);
        EXPECT_EQ(st::settings_of(cx.app(), r.window_id())->agents.list.kind, Kind::Loading);
    });
    ASSERT_TRUE(landed());
    ASSERT_EQ(page().list.kind, Kind::Rows) << page().list.error;
    ASSERT_EQ(page().list.rows.size(), kHookAgents.size());
    for (std::size_t i = 0; i < kHookAgents.size(); ++i) {
        EXPECT_EQ(page().list.rows[i].agent, kHookAgents[i]);
        EXPECT_EQ(page().list.rows[i].state, HooksState::NotInstalled) << i;
    }
    EXPECT_EQ(row(HookAgent::Claude).config_path, "~/.claude/settings.json");
    // Only this computer: no picker; every row offers only "Install".
    EXPECT_EQ(count("\"This Computer\""), 0u);
    EXPECT_EQ(count("\"Install\""), kHookAgents.size());
    EXPECT_EQ(count("\"Uninstall\""), 0u);

    EXPECT_EQ(act(HookAgent::Claude, true), "Installed");
    EXPECT_EQ(row(HookAgent::Claude).state, HooksState::Installed);
    auto doc = nlohmann::json::parse(read_file(home() / ".claude/settings.json"));
    EXPECT_EQ(doc["model"], "opus");
    EXPECT_EQ(doc["hooks"]["Stop"][0]["hooks"][0]["command"], "my-own");
    EXPECT_NE(doc.dump().find("agent-hook claude"), std::string::npos);
    EXPECT_EQ(count("\"Reinstall\""), 1u);
    EXPECT_EQ(count("\"Uninstall\""), 1u);

    EXPECT_EQ(act(HookAgent::Kimi, true), "Installed");
    const std::string toml = read_file(home() / ".kimi-code/config.toml");
    EXPECT_TRUE(toml.starts_with(kimi)) << toml;
    EXPECT_NE(toml.find("agent-hook kimi"), std::string::npos);
    EXPECT_EQ(row(HookAgent::Kimi).state, HooksState::Installed);
    // The latest outcome only, under its own agent's row.
    EXPECT_EQ(page().status->first, HookAgent::Kimi);
    EXPECT_EQ(count("\"Installed\""), 3u);  // the two rows' states and Kimi's outcome line

    EXPECT_EQ(act(HookAgent::Claude, false), "Removed");
    doc = nlohmann::json::parse(read_file(home() / ".claude/settings.json"));
    EXPECT_EQ(doc["hooks"]["Stop"][0]["hooks"][0]["command"], "my-own");
    EXPECT_EQ(doc.dump().find("agent-hook"), std::string::npos);
    EXPECT_EQ(act(HookAgent::Claude, false), "No lorv hooks found; nothing to remove");
    EXPECT_EQ(act(HookAgent::Gemini, false), "Nothing installed; nothing to remove");
    EXPECT_EQ(act(HookAgent::Kimi, false), "Removed");
    EXPECT_EQ(read_file(home() / ".kimi-code/config.toml"), kimi);

    // A file of the same name that is not ours is refused, and says so.
    write_file(home() / ".copilot/hooks/lorv.json", "[1, 2]");
    const std::string refused = act(HookAgent::Copilot, true);
    EXPECT_TRUE(refused.starts_with("Could not install hooks: ")) << refused;
    EXPECT_EQ(read_file(home() / ".copilot/hooks/lorv.json"), "[1, 2]");
}

TEST_F(AgentsPageTest, QuickClicksOnOneAgentLoseNoEdit) {
    const std::string claude = R"({"theme": "dark"})";
    write_file(home() / ".claude/settings.json", claude);
    open_agents();
    ASSERT_TRUE(landed());
    // Many installs and removals at once: they run one after the other, so
    // the file ends as the last one left it and the user's key stays.
    for (int i = 0; i < 6; ++i)
        on_root([&](rv::RootView& r, auto& cx) { ag::run_agent_hooks_action(r, HookAgent::Claude, i % 2 == 0, cx); });
    ASSERT_TRUE(until([&] { return page().status.has_value() && page().request >= 7 && page().list.kind == Kind::Rows; }));
    const auto doc = nlohmann::json::parse(read_file(home() / ".claude/settings.json"));
    EXPECT_EQ(doc["theme"], "dark");
}

TEST_F(AgentsPageTest, AHostWithoutAnOpenSshTab) {
    open_agents();
    ASSERT_TRUE(landed());
    const ag::AgentHooksMachine gone{"alice@box", st::AgentSshTarget{"alice@box", {"ssh", "alice@box"}, 9},
                                     ag::machine_host_id("alice@box")};
    // Choosing it (as a chip of a pane since closed would) reads at once and
    // finds no pane: back to this computer with the reason.
    on_root([&](rv::RootView& r, auto& cx) { ag::choose_machine(r, gone, cx); });
    EXPECT_EQ(page().host, 0u);
    EXPECT_FALSE(page().ssh_target);
    EXPECT_EQ(page().list.kind, Kind::Error);
    EXPECT_EQ(page().list.error,
              "No open SSH tab to this machine, so its agent config can't be read or written. Open an SSH tab to it, "
              "then come back to install.");
    EXPECT_EQ(count("\"No open SSH tab to this machine"), 1u);

    // An action on a host chosen while it had a tab: the reason in the
    // row and instead of the rows; the host stays chosen.
    page().host = gone.host_id;
    page().ssh_target = gone.ssh_target;
    on_root([&](rv::RootView& r, auto& cx) { ag::run_agent_hooks_action(r, HookAgent::Codex, true, cx); });
    EXPECT_EQ(page().host, gone.host_id);
    ASSERT_TRUE(page().status);
    EXPECT_EQ(page().status->first, HookAgent::Codex);
    EXPECT_EQ(page().status->second, page().list.error);

    // A host chosen with no target remembered keeps its choice too.
    page().ssh_target.reset();
    on_root([&](rv::RootView& r, auto& cx) { ag::load_agent_hooks_states(r, cx); });
    EXPECT_EQ(page().host, gone.host_id);
    EXPECT_EQ(page().list.kind, Kind::Error);
}

TEST_F(AgentsPageTest, ThePickerReloadsOnlyForAnotherMachineAndStaleReadsLandAsNothing) {
    open_agents();
    ASSERT_TRUE(landed());
    page().status = std::pair{HookAgent::Codex, std::string("Installed")};
    const auto n = page().request;
    const ag::AgentHooksMachine here{"This Computer", std::nullopt, 0};
    on_root([&](rv::RootView& r, auto& cx) { ag::choose_machine(r, here, cx); });
    EXPECT_EQ(page().request, n);
    EXPECT_TRUE(page().status);

    // A read made stale by a newer one lands as nothing.
    // The newer read is counted in the same update: the frame after it may
    // already land a quick local read.
    page().list = st::AgentHooksView::failed("marker");
    on_root([&](rv::RootView& r, auto& cx) {
        ag::load_agent_hooks_states(r, cx);
        ++page().request;
    });
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        frame();
    }
    EXPECT_EQ(page().list.error, "marker");

    // A read that lands after the overlay closed leaves no trace.
    on_root([&](rv::RootView& r, auto& cx) {
        ag::load_agent_hooks_states(r, cx);
        st::close_settings_checked(r, *cx.app().window(r.window_id()), cx);
    });
    platform.advance_clock(std::chrono::seconds(1));
    frame();
    EXPECT_FALSE(settings());
    open_agents();
    EXPECT_EQ(page().request, 1u);
    EXPECT_FALSE(page().status);
}

TEST_F(AgentsPageTest, AHostThroughTheSshOfAPane) {
    if (!fs::exists("/usr/sbin/sshd")) GTEST_SKIP() << "no /usr/sbin/sshd";
    lorv_testing::Sshd sshd;
    if (!sshd.running()) GTEST_SKIP() << "sshd cannot run here: " << sshd.why();
    patience = std::chrono::seconds(120);
    // The pane's ssh runs a command of this computer when it connects; the
    // page's own ssh must not.
    const fs::path marker = server.path() / "local-command-ran";
    std::string line;
    auto argv = sshd.argv();
    argv.insert(argv.end() - 1, {"-o", "PermitLocalCommand=yes", "-o", "LocalCommand=touch " + marker.string()});
    for (const auto& word : argv) line += "'" + word + "' ";
    // Typed at an interactive shell, as a user starts it.
    on_state([&](w::LorvApp& s, auto& cx) {
        s.new_tab_with_cwd(std::nullopt, protocol::ShellSpec{"/bin/bash", {"--norc", "--noprofile", "-i"}, false}, cx);
    });
    ASSERT_TRUE(all_landed());
    auto pane = st().tabs.back().pane.terminals().front();
    pane.update(app, [&](lorv_app::terminal::view::TerminalView& v, auto&) { v.run_command_line(line); });
    ASSERT_TRUE(until([&] { return ag::window_machines(app, window_id).size() == 2; }));
    ASSERT_TRUE(until([&] { return fs::exists(marker); }));
    fs::remove(marker);

    open_agents();
    ASSERT_TRUE(landed());
    const auto machines = ag::window_machines(app, window_id);
    EXPECT_EQ(count("\"This Computer\""), 1u);
    EXPECT_EQ(count("\"" + machines[1].label + "\""), 1u);
    EXPECT_TRUE(machines[1].label.ends_with("@127.0.0.1:" + argv[4])) << machines[1].label;
    on_root([&](rv::RootView& r, auto& cx) { ag::choose_machine(r, machines[1], cx); });
    EXPECT_EQ(page().list.kind, Kind::Loading);
    ASSERT_TRUE(landed());
    ASSERT_EQ(page().list.kind, Kind::Rows) << page().list.error;
    EXPECT_EQ(page().list.rows.size(), kHookAgents.size());
    EXPECT_EQ(row(HookAgent::Claude).config_path, "~/.claude/settings.json");

    const fs::path runner = sshd.home() / ".local/share/lorv/bin/lorv-agent-hook";
    EXPECT_EQ(act(HookAgent::Claude, true), "Installed");
    EXPECT_TRUE(fs::exists(runner));
    EXPECT_EQ(row(HookAgent::Claude).state, HooksState::Installed);
    EXPECT_NE(read_file(sshd.home() / ".claude/settings.json").find(runner.string()), std::string::npos);
    EXPECT_EQ(act(HookAgent::Codex, true), "Installed — run `codex features enable hooks` once on that machine");
    // Removing never touches the runner.
    fs::remove(runner);
    EXPECT_EQ(act(HookAgent::Claude, false), "Removed");
    EXPECT_FALSE(fs::exists(runner));
    EXPECT_EQ(act(HookAgent::Gemini, false), "Nothing installed; nothing to remove");

    // A second tab to the same host, then the first one closed: the host
    // stays readable through the tab still open.
    on_state([&](w::LorvApp& s, auto& cx) {
        s.new_tab_with_cwd(std::nullopt, protocol::ShellSpec{"/bin/bash", {"--norc", "--noprofile", "-i"}, false}, cx);
    });
    ASSERT_TRUE(all_landed());
    auto second = st().tabs.back().pane.terminals().front();
    second.update(app, [&](lorv_app::terminal::view::TerminalView& v, auto&) { v.run_command_line(line); });
    ASSERT_TRUE(until([&] { return ag::window_ssh_panes(st(), app).size() == 2 && fs::exists(marker); }));
    fs::remove(marker);
    on_state([](w::LorvApp& s, auto& cx) { s.close_tab_inner(0, true, cx); });
    ASSERT_TRUE(until([&] { return ag::window_ssh_panes(st(), app).size() == 1; }));
    on_root([](rv::RootView& r, auto& cx) {
        st::settings_of(cx.app(), r.window_id())->agents.list = st::AgentHooksView::loading();
        ag::load_agent_hooks_states(r, cx);
    });
    ASSERT_TRUE(landed()) << (settings() ? "still loading" : "settings closed");
    EXPECT_EQ(page().list.kind, Kind::Rows) << page().list.error;
    EXPECT_EQ(page().host, machines[1].host_id);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(home() / ".claude/settings.json"));
}

}  // namespace
