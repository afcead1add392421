// Installing, checking and removing hooks in a scratch home directory.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "lorv_core/agents/agent_hooks.hpp"
#include "lorv_core/base/json.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/host/local_host.hpp"
#include "testing/support.hpp"

namespace fs = std::filesystem;
namespace json = lorv_core::base::json;
namespace lg = lorv_core::base::log;
using namespace lorv_core::agents::agent_hooks;
using lorv_core::base::Result;
using lorv_testing::read_file;
using lorv_testing::TempDir;
using lorv_testing::write_file;
using K = lorv_core::config::cli_agent::AgentEventKind;
using Kind = HookOutcome::Kind;

namespace {

// This computer's files, presented as another machine.
class FakeRemoteHost final : public lorv_core::host::local::LocalHost {
public:
    lorv_core::host::HostId id() const override { return lorv_core::host::HostId{7}; }
};

unsigned mode_of(const fs::path& p) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

}  // namespace

// A scratch HOME, with every variable that moves hook files cleared.
class Hooks : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"HOME", "CLAUDE_CONFIG_DIR", "TRAECLI_HOME", "TRAE_HOME", "KIMI_CODE_HOME",
                              "QODER_CONFIG_DIR", "CRUSH_GLOBAL_CONFIG", "XDG_CONFIG_HOME", "PATH"}) {
            if (const char* old = std::getenv(v)) saved_[v] = old;
            ::unsetenv(v);
        }
        ::setenv("HOME", home().c_str(), 1);
        ::setenv("PATH", saved_.count("PATH") ? saved_["PATH"].c_str() : "/usr/bin:/bin", 1);
        old_mask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(old_mask_);
        for (const char* v : {"HOME", "CLAUDE_CONFIG_DIR", "TRAECLI_HOME", "TRAE_HOME", "KIMI_CODE_HOME",
                              "QODER_CONFIG_DIR", "CRUSH_GLOBAL_CONFIG", "XDG_CONFIG_HOME", "PATH"})
            ::unsetenv(v);
        for (const auto& [k, v] : saved_) ::setenv(k.c_str(), v.c_str(), 1);
    }

    fs::path home() const { return dir_.path() / "home"; }
    HookTarget target(const fs::path& exe = "/Applications/lorv.app/lorv-app") const {
        return HookTarget{home(), exe, &host_};
    }
    fs::path file(HookAgent a) const { return target_path(a, target()); }

    TempDir dir_;
    lorv_core::host::local::LocalHost host_;
    std::map<std::string, std::string> saved_;
    mode_t old_mask_ = 0;
};

TEST_F(Hooks, HookCommandQuotesThePathForTheShell) {
    EXPECT_EQ(hook_command("/Applications/lorv app/lorv-app", HookAgent::Claude, K::Stop),
              "LORV=1 '/Applications/lorv app/lorv-app' agent-hook claude stop");
    EXPECT_EQ(hook_command("/tmp/it's", HookAgent::OhMyPi, K::SessionStart),
              "LORV=1 '/tmp/it'\\''s' agent-hook omp session-start");
    EXPECT_EQ(marker(HookAgent::QoderCLI), "agent-hook qodercli");
}

TEST_F(Hooks, HookFilePlacesAndDisplay) {
    EXPECT_EQ(file(HookAgent::Claude), home() / ".claude/settings.json");
    ::setenv("CLAUDE_CONFIG_DIR", "", 1);
    EXPECT_EQ(file(HookAgent::Claude), home() / ".claude/settings.json");
    ::setenv("CLAUDE_CONFIG_DIR", "/etc/claude", 1);
    EXPECT_EQ(file(HookAgent::Claude), fs::path("/etc/claude/settings.json"));
    EXPECT_EQ(target_display(HookAgent::Claude, target()), "/etc/claude/settings.json");
    EXPECT_EQ(target_display(HookAgent::Codex, target()), "~/.codex/hooks.json");

    FakeRemoteHost remote;
    auto r = HookTarget::remote(remote, "/home/me");
    EXPECT_EQ(r.hook, fs::path("/home/me/.local/share/lorv/bin/lorv-agent-hook"));
    EXPECT_EQ(target_path(HookAgent::Claude, r), fs::path("/home/me/.claude/settings.json"));

    ::setenv("TRAE_HOME", "/opt/trae", 1);
    EXPECT_EQ(file(HookAgent::TraeCode), fs::path("/opt/trae/cli/hooks.json"));
    EXPECT_EQ(target_path(HookAgent::TraeCode, r), fs::path("/home/me/.trae/cli/hooks.json"));
    ::setenv("TRAECLI_HOME", "/opt/traecli", 1);
    EXPECT_EQ(file(HookAgent::TraeCode), fs::path("/opt/traecli/hooks.json"));

    EXPECT_EQ(file(HookAgent::OpenCode), home() / ".config/opencode/plugins/lorv.js");
    EXPECT_EQ(file(HookAgent::Crush), home() / ".config/crush/crush.json");
    ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
    EXPECT_EQ(file(HookAgent::OpenCode), fs::path("/xdg/opencode/plugins/lorv.js"));
    EXPECT_EQ(file(HookAgent::Crush), fs::path("/xdg/crush/crush.json"));
    EXPECT_EQ(target_path(HookAgent::Crush, r), fs::path("/home/me/.config/crush/crush.json"));
    EXPECT_EQ(file(HookAgent::Goose), home() / ".agents/plugins/lorv/hooks/hooks.json");
    EXPECT_EQ(file(HookAgent::Kimi), home() / ".kimi-code/config.toml");

    auto local = HookTarget::local(host_);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->home, home());
    EXPECT_TRUE(local->hook.is_absolute());
    ::unsetenv("HOME");
    EXPECT_FALSE(HookTarget::local(host_));
    EXPECT_FALSE(HookTarget::local_for_exe(host_, "/x"));
}

TEST_F(Hooks, MarkerCommandFindsOwnCommands) {
    std::string mark = marker(HookAgent::Claude);
    auto v = [](const char* text) { return json::parse(text).value(); };
    EXPECT_EQ(marker_command(v(R"({"command":"x agent-hook claude stop"})"), mark), "x agent-hook claude stop");
    EXPECT_EQ(marker_command(v(R"({"hooks":[{"command":"mine"},{"command":"y agent-hook claude stop"}]})"), mark),
              "y agent-hook claude stop");
    EXPECT_EQ(marker_command(v(R"({"hooks":[{"command":"y agent-hook codex stop"}]})"), mark), std::nullopt);
    EXPECT_EQ(marker_command(v(R"("agent-hook claude")"), mark), std::nullopt);
    EXPECT_EQ(marker_command(v(R"({"command":3,"hooks":"agent-hook claude"})"), mark), std::nullopt);
}

TEST_F(Hooks, ClaudeInstallCreatesAPrivateFileAndRepeatsByteForByte) {
    fs::path f = file(HookAgent::Claude);
    EXPECT_EQ(hooks_state(target(), HookAgent::Claude), HooksState::NotInstalled);
    ASSERT_EQ(install_hooks(target(), HookAgent::Claude).value(), HookOutcome{});
    EXPECT_EQ(mode_of(f), 0600u);
    std::string first = read_file(f);
    auto doc = json::parse(first).value();
    ASSERT_EQ(doc.size(), 1u);
    std::vector<std::string> events;
    for (auto& [k, v] : doc["hooks"].items()) events.push_back(k);
    EXPECT_EQ(events, (std::vector<std::string>{"SessionStart", "UserPromptSubmit", "Notification", "PostToolUse",
                                                "Stop", "SessionEnd"}));
    EXPECT_EQ(json::dump(doc["hooks"]["Stop"]),
              R"([{"hooks":[{"type":"command","command":"LORV=1 '/Applications/lorv.app/lorv-app' agent-hook claude stop"}]}])");
    EXPECT_EQ(first.back(), '}');
    EXPECT_EQ(hooks_state(target(), HookAgent::Claude), HooksState::Installed);

    ASSERT_TRUE(install_hooks(target(), HookAgent::Claude));
    EXPECT_EQ(read_file(f), first);

    EXPECT_EQ(uninstall_hooks(target(), HookAgent::Claude).value().kind, Kind::Removed);
    EXPECT_EQ(read_file(f), "{\n  \"hooks\": {}\n}");
    EXPECT_EQ(hooks_state(target(), HookAgent::Claude), HooksState::NotInstalled);
    EXPECT_EQ(uninstall_hooks(target(), HookAgent::Claude).value().kind, Kind::NoLorvHooks);
}

TEST_F(Hooks, UserEntriesKeysAndModeSurviveInstallAndUninstall) {
    fs::path f = file(HookAgent::Gemini);
    fs::create_directories(f.parent_path());
    const std::string original = R"({
  "theme": "Dracula",
  "ünïcode": "ok",
  "hooks": {
    "AfterAgent": [
      {
        "hooks": [
          {
            "type": "command",
            "command": "notify-send done"
          }
        ]
      }
    ],
    "Custom": []
  },
  "numbers": [
    1,
    2.5
  ]
})";
    write_file(f, original);
    fs::permissions(f, fs::perms(0640));
    ASSERT_EQ(install_hooks(target(), HookAgent::Gemini).value(), HookOutcome{});
    EXPECT_EQ(mode_of(f), 0640u);
    auto doc = json::parse(read_file(f)).value();
    ASSERT_EQ(doc["hooks"]["AfterAgent"].size(), 2u);
    EXPECT_EQ(doc["hooks"]["AfterAgent"][0]["hooks"][0]["command"], "notify-send done");
    EXPECT_EQ(hooks_state(target(), HookAgent::Gemini), HooksState::Installed);

    EXPECT_EQ(uninstall_hooks(target(), HookAgent::Gemini).value().kind, Kind::Removed);
    // The empty "Custom" goes with the emptied event lists; the rest is as it was.
    auto back = json::parse(original).value();
    back["hooks"].erase("Custom");
    EXPECT_EQ(read_file(f), json::dump(back, true));
    EXPECT_EQ(mode_of(f), 0640u);
}

TEST_F(Hooks, OwnGroupsAreReplacedWholeWhereverTheyStand) {
    fs::path f = file(HookAgent::Claude);
    fs::create_directories(f.parent_path());
    write_file(f, R"({"hooks":{
        "Stop":[{"hooks":[{"type":"command","command":"mine"},{"type":"command","command":"old agent-hook claude stop"}]},
                {"hooks":[{"type":"command","command":"other"}]},
                {"command":"LORV=1 /old agent-hook claude stop"}],
        "Retired":[{"command":"x agent-hook claude stop"}, {"command":"keep"}],
        "Gone":[{"command":"x agent-hook claude stop"}],
        "Odd":"text"}})");
    EXPECT_EQ(hooks_state(target(), HookAgent::Claude), HooksState::Outdated);
    ASSERT_TRUE(install_hooks(target(), HookAgent::Claude));
    auto doc = json::parse(read_file(f)).value();
    ASSERT_EQ(doc["hooks"]["Stop"].size(), 2u);
    EXPECT_EQ(doc["hooks"]["Stop"][0]["hooks"][0]["command"], "other");
    EXPECT_EQ(doc["hooks"]["Retired"].size(), 2u);  // not one of Claude's events: install leaves it

    EXPECT_EQ(uninstall_hooks(target(), HookAgent::Claude).value().kind, Kind::Removed);
    doc = json::parse(read_file(f)).value();
    EXPECT_EQ(json::dump(doc["hooks"]),
              R"({"Stop":[{"hooks":[{"type":"command","command":"other"}]}],"Retired":[{"command":"keep"}],"Odd":"text"})");
}

TEST_F(Hooks, JsonInstallRefusals) {
    fs::path f = file(HookAgent::Qwen);
    fs::create_directories(f.parent_path());
    struct Case {
        std::string content;
        std::string message;
    };
    const Case cases[] = {
        {"", f.string() + " is not valid JSON (EOF while parsing a value at line 1 column 0); not touching it"},
        {"[1]", f.string() + " is not a JSON object; not touching it"},
        {R"({"hooks":[]})", "\"hooks\" in " + f.string() + " is not an object; not touching it"},
    };
    for (const auto& c : cases) {
        write_file(f, c.content);
        auto r = install_hooks(target(), HookAgent::Qwen);
        ASSERT_FALSE(r) << c.content;
        EXPECT_EQ(r.error().to_string(), c.message);
        EXPECT_EQ(read_file(f), c.content);
        EXPECT_EQ(hooks_state(target(), HookAgent::Qwen), HooksState::NotInstalled);
    }
    write_file(f, std::string("{\"a\":\"\xff\"}"));
    auto r = install_hooks(target(), HookAgent::Qwen);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().to_string().starts_with("read " + f.string() + ": ")) << r.error().to_string();

    // An event list that is not a list is left alone, and the state says so.
    write_file(f, R"({"hooks":{"Stop":"mine"}})");
    ASSERT_TRUE(install_hooks(target(), HookAgent::Qwen));
    EXPECT_EQ(json::parse(read_file(f)).value()["hooks"]["Stop"], "mine");
    EXPECT_EQ(hooks_state(target(), HookAgent::Qwen), HooksState::Outdated);
}

TEST_F(Hooks, UninstallLeavesFilesWithoutOwnEntriesUntouched) {
    EXPECT_EQ(uninstall_hooks(target(), HookAgent::Droid).value().kind, Kind::NothingInstalled);
    fs::path f = file(HookAgent::Droid);
    fs::create_directories(f.parent_path());
    for (std::string content : {R"({"hooks":{"Stop":[{"command":"mine"}]}})", R"({"other":1})", R"([])",
                                R"({"hooks":{}})"}) {
        write_file(f, content);
        EXPECT_EQ(uninstall_hooks(target(), HookAgent::Droid).value().kind, Kind::NoLorvHooks);
        EXPECT_EQ(read_file(f), content);
    }
    write_file(f, "{");
    EXPECT_FALSE(uninstall_hooks(target(), HookAgent::Droid));
}

TEST_F(Hooks, CrushWritesFlatEntries) {
    ::setenv("XDG_CONFIG_HOME", (dir_.path() / "xdg").c_str(), 1);
    ASSERT_TRUE(install_hooks(target(), HookAgent::Crush));
    auto doc = json::parse(read_file(dir_.path() / "xdg/crush/crush.json")).value();
    EXPECT_EQ(json::dump(doc),
              R"({"hooks":{"PreToolUse":[{"command":"LORV=1 '/Applications/lorv.app/lorv-app' agent-hook crush tool-complete"}]}})");
    EXPECT_EQ(hooks_state(target(), HookAgent::Crush), HooksState::Installed);
}

TEST_F(Hooks, MovedApplicationReadsOutdatedAndIsRefreshed) {
    ASSERT_TRUE(install_hooks(target("/old/lorv-app"), HookAgent::Claude));
    ASSERT_TRUE(install_hooks(target("/old/lorv-app"), HookAgent::Pi));
    ASSERT_TRUE(install_hooks(target("/old/lorv-app"), HookAgent::Kimi));
    auto now = target("/new/lorv-app");
    EXPECT_EQ(hooks_state(now, HookAgent::Claude), HooksState::Outdated);
    EXPECT_EQ(hooks_state(now, HookAgent::Pi), HooksState::Outdated);
    EXPECT_EQ(hooks_state(now, HookAgent::Kimi), HooksState::Outdated);

    std::vector<std::string> lines;
    lg::install([&](lg::Level, std::string_view target, std::string_view msg) {
        if (target == "lorv_core::agents") lines.emplace_back(msg);
    },
                lg::Level::Info);
    EXPECT_EQ(refresh_hooks(now), 3u);
    lg::install(nullptr, lg::Level::Error);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "refreshed stale Claude Code hooks at ~/.claude/settings.json: Installed",
                         "refreshed stale Pi hooks at ~/.pi/agent/extensions/lorv/index.ts: Installed",
                         "refreshed stale Kimi Code hooks at ~/.kimi-code/config.toml: Installed"}));
    for (HookAgent a : kHookAgents)
        EXPECT_NE(hooks_state(now, a), HooksState::Outdated) << debug_name(a);
    EXPECT_EQ(hooks_state(now, HookAgent::Claude), HooksState::Installed);
    EXPECT_EQ(hooks_state(now, HookAgent::Codex), HooksState::NotInstalled);
    EXPECT_EQ(refresh_hooks(now), 0u);
}

TEST_F(Hooks, RefreshLogsFailuresAndGoesOn) {
    fs::path f = file(HookAgent::Claude);
    ASSERT_TRUE(install_hooks(target("/old"), HookAgent::Claude));
    ASSERT_TRUE(install_hooks(target("/old"), HookAgent::Gemini));
    // A directory where the atomic write wants its temporary file.
    fs::create_directories(f.parent_path() / (".settings.json.tmp." + std::to_string(::getpid())));
    std::vector<std::string> warnings;
    lg::install([&](lg::Level level, std::string_view, std::string_view msg) {
        if (level == lg::Level::Warn) warnings.emplace_back(msg);
    },
                lg::Level::Info);
    std::size_t n = refresh_hooks(target());
    lg::install(nullptr, lg::Level::Error);
    EXPECT_EQ(n, 1u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("could not refresh stale Claude Code hooks: ")) << warnings[0];
    EXPECT_EQ(hooks_state(target(), HookAgent::Claude), HooksState::Outdated);
    EXPECT_EQ(hooks_state(target(), HookAgent::Gemini), HooksState::Installed);
}

TEST_F(Hooks, LaunchRefreshPointsHooksAtTheRunningExecutable) {
    ASSERT_TRUE(install_hooks(target("/old/lorv-app"), HookAgent::Claude));
    EXPECT_EQ(refresh_hooks_at_launch(), 1u);
    fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(hooks_state(target(self), HookAgent::Claude), HooksState::Installed);
    EXPECT_EQ(refresh_hooks_at_launch(), 0u);
    ::unsetenv("HOME");
    EXPECT_EQ(refresh_hooks_at_launch(), 0u);
}

TEST_F(Hooks, RemoteRefreshSkipsThisComputersHome) {
    FakeRemoteHost remote;
    EXPECT_EQ(refresh_remote_hooks(remote, home()), 0u);
    ASSERT_TRUE(install_hooks(HookTarget::remote(remote, home() / "old"), HookAgent::Claude));
    // The same files seen through another home: the runner path differs.
    fs::create_directories(home() / "other/.claude");
    fs::copy_file(home() / "old/.claude/settings.json", home() / "other/.claude/settings.json");
    EXPECT_EQ(refresh_remote_hooks(remote, home() / "other"), 1u);
    EXPECT_EQ(hooks_state(HookTarget::remote(remote, home() / "other"), HookAgent::Claude), HooksState::Installed);
}

TEST_F(Hooks, CodexFeatureSwitch) {
    FakeRemoteHost remote;
    EXPECT_EQ(install_hooks(HookTarget::remote(remote, home()), HookAgent::Codex).value().kind,
              Kind::InstalledEnableCodexThere);

    fs::path bin = dir_.path() / "bin";
    fs::create_directories(bin);
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    write_file(bin / "codex", "#!/bin/sh\necho \"$@\" > '" + (dir_.path() / "args").string() +
                                  "'\necho '  not today  ' >&2\nexit 3\n");
    fs::permissions(bin / "codex", fs::perms::owner_all);
    auto failed = install_hooks(target(), HookAgent::Codex).value();
    EXPECT_EQ(failed.kind, Kind::InstalledCodexEnableFailed);
    EXPECT_EQ(failed.text, "codex exited with exit status: 3: not today");
    EXPECT_EQ(failed.debug(), "InstalledCodexEnableFailed(\"codex exited with exit status: 3: not today\")");
    EXPECT_EQ(read_file(dir_.path() / "args"), "features enable hooks\n");
    EXPECT_EQ(hooks_state(target(), HookAgent::Codex), HooksState::Installed);

    write_file(bin / "codex", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(install_hooks(target(), HookAgent::Codex).value(), HookOutcome{});

    // No codex anywhere (and no npm to ask): the bare name cannot start.
    fs::remove(bin / "codex");
    ::setenv("PATH", bin.c_str(), 1);
    fs::remove(file(HookAgent::Codex));
    auto missing = install_hooks(target(), HookAgent::Codex).value();
    EXPECT_EQ(missing.kind, Kind::InstalledCodexEnableFailed);
    EXPECT_TRUE(missing.text.starts_with("codex: ")) << missing.text;
    EXPECT_EQ(hooks_state(target(), HookAgent::Codex), HooksState::Installed);
}

// --- Kimi's TOML -------------------------------------------------------------------------

TEST_F(Hooks, KimiKeepsTheUsersTomlByteForByte) {
    fs::path f = file(HookAgent::Kimi);
    fs::create_directories(f.parent_path());
    const std::string original = "# my settings\n"
                                 "model = \"k2\"  # the default\n"
                                 "notes = \"\"\"\n[[hooks]]\nnot a header\"\"\"\n"
                                 "list = [\n  [1, 2],\n]\n\n"
                                 "[[hooks]]\nevent = \"Stop\"\ncommand = \"say done\"\n\n"
                                 "[ui]\ntheme = 'dark'\n";
    write_file(f, original);
    ASSERT_EQ(install_hooks(target(), HookAgent::Kimi).value(), HookOutcome{});
    std::string installed = read_file(f);
    EXPECT_TRUE(installed.starts_with(original)) << installed;
    EXPECT_NE(installed.find("[[hooks]]\nevent = \"Interrupt\"\ncommand = \"LORV=1 '/Applications/lorv.app/lorv-app' "
                             "agent-hook kimi stop\"\n"),
              std::string::npos)
        << installed;
    EXPECT_EQ(hooks_state(target(), HookAgent::Kimi), HooksState::Installed);

    ASSERT_TRUE(install_hooks(target(), HookAgent::Kimi));
    EXPECT_EQ(read_file(f), installed);

    EXPECT_EQ(uninstall_hooks(target(), HookAgent::Kimi).value().kind, Kind::Removed);
    EXPECT_EQ(read_file(f), original);
    EXPECT_EQ(uninstall_hooks(target(), HookAgent::Kimi).value().kind, Kind::NoLorvHooks);
    EXPECT_EQ(hooks_state(target(), HookAgent::Kimi), HooksState::NotInstalled);
}

TEST_F(Hooks, KimiRoundTripsAwkwardFiles) {
    fs::path f = file(HookAgent::Kimi);
    fs::create_directories(f.parent_path());
    const std::string files[] = {
        "a = 1\r\n[t]\r\nb = 2\r\n",
        "[[hooks]]\nevent = \"Stop\"\ncommand = \"mine\"\n[hooks.matcher]\nx = 1\n# trailing comment\n",
        "s = '''\n[[hooks]]\n'''\n[[\"hooks\"]] # quoted\nevent = \"A\"\n",
        "[[ hooks ]]\ncommand = \"x agent-hook claude stop\"\n\n\n[x]\n",
        "k = \"\"\"a \\\n  [[hooks]] \"\"\"\n",
        "inline = { a = [\n1] }\n",
    };
    for (const auto& original : files) {
        write_file(f, original);
        ASSERT_TRUE(install_hooks(target(), HookAgent::Kimi)) << original;
        EXPECT_TRUE(read_file(f).starts_with(original)) << read_file(f);
        EXPECT_EQ(hooks_state(target(), HookAgent::Kimi), HooksState::Installed) << original;
        ASSERT_TRUE(install_hooks(target(), HookAgent::Kimi)) << original;
        EXPECT_EQ(uninstall_hooks(target(), HookAgent::Kimi).value().kind, Kind::Removed) << original;
        EXPECT_EQ(read_file(f), original);
    }
}

TEST_F(Hooks, KimiEmptyAndInlineHooks) {
    fs::path f = file(HookAgent::Kimi);
    fs::create_directories(f.parent_path());
    for (std::string content : {"", "hooks = []\n", "a = 1\nhooks = [\n]\n"}) {
        write_file(f, content);
        ASSERT_TRUE(install_hooks(target(), HookAgent::Kimi)) << content;
        EXPECT_EQ(hooks_state(target(), HookAgent::Kimi), HooksState::Installed) << content;
        EXPECT_EQ(read_file(f).find("hooks = ["), std::string::npos);
        EXPECT_EQ(uninstall_hooks(target(), HookAgent::Kimi).value().kind, Kind::Removed);
        EXPECT_EQ(read_file(f).find("hooks"), std::string::npos) << read_file(f);
    }
    const std::pair<std::string, std::string> refusals[] = {
        {"hooks = [{event = \"Stop\", command = \"x\"}]\n", "\"hooks\" in " + f.string() +
                                                                " is not an array of tables; not touching it"},
        {"hooks = 3\n", "\"hooks\" in " + f.string() + " is not an array of tables; not touching it"},
        {"[hooks]\na = 1\n", "\"hooks\" in " + f.string() + " is not an array of tables; not touching it"},
        {"a = \n", f.string() + " is not valid TOML ("},
    };
    for (const auto& [content, message] : refusals) {
        write_file(f, content);
        auto r = install_hooks(target(), HookAgent::Kimi);
        ASSERT_FALSE(r) << content;
        EXPECT_TRUE(r.error().to_string().starts_with(message)) << r.error().to_string();
        EXPECT_EQ(read_file(f), content);
    }
    write_file(f, "hooks = 3\n");
    EXPECT_EQ(uninstall_hooks(target(), HookAgent::Kimi).value().kind, Kind::NoLorvHooks);
}

TEST_F(Hooks, KimiWithNineOwnTablesIsOutdatedAndInstallLeavesEight) {
    fs::path f = file(HookAgent::Kimi);
    ASSERT_TRUE(install_hooks(target(), HookAgent::Kimi));
    std::string text = read_file(f);
    write_file(f, text + "\n[[hooks]]\nevent = \"Stop\"\ncommand = \"x agent-hook kimi stop\"\n");
    EXPECT_EQ(hooks_state(target(), HookAgent::Kimi), HooksState::Outdated);
    ASSERT_TRUE(install_hooks(target(), HookAgent::Kimi));
    EXPECT_EQ(read_file(f), text);
}

TEST_F(Hooks, KimiConfigHomeVariable) {
    ::setenv("KIMI_CODE_HOME", (dir_.path() / "kimi").c_str(), 1);
    ASSERT_TRUE(install_hooks(target(), HookAgent::Kimi));
    EXPECT_TRUE(fs::exists(dir_.path() / "kimi/config.toml"));
    EXPECT_EQ(mode_of(dir_.path() / "kimi/config.toml"), 0600u);
}

// --- owned files --------------------------------------------------------------------------------

TEST_F(Hooks, OwnedFilesInstallRepeatAndUninstall) {
    for (HookAgent a : {HookAgent::Copilot, HookAgent::OpenCode, HookAgent::Pi, HookAgent::Grok, HookAgent::OhMyPi,
                        HookAgent::Goose}) {
        SCOPED_TRACE(std::string(debug_name(a)));
        fs::path f = file(a);
        EXPECT_EQ(hooks_state(target(), a), HooksState::NotInstalled);
        ASSERT_EQ(install_hooks(target(), a).value(), HookOutcome{});
        std::string content = read_file(f);
        EXPECT_EQ(content, owned_file_content(target().hook, a).value());
        EXPECT_EQ(hooks_state(target(), a), HooksState::Installed);
        EXPECT_EQ(hooks_state(target("/elsewhere"), a), HooksState::Outdated);
        ASSERT_TRUE(install_hooks(target(), a));
        EXPECT_EQ(read_file(f), content);
        EXPECT_EQ(uninstall_hooks(target(), a).value().kind, Kind::Removed);
        EXPECT_FALSE(fs::exists(f));
        EXPECT_EQ(uninstall_hooks(target(), a).value().kind, Kind::NothingInstalled);
    }
    EXPECT_FALSE(fs::exists(home() / ".pi/agent/extensions/lorv"));
    EXPECT_TRUE(fs::exists(home() / ".pi/agent/extensions"));
    EXPECT_FALSE(fs::exists(home() / ".agents/plugins/lorv"));
    EXPECT_TRUE(fs::exists(home() / ".copilot/hooks"));
}

TEST_F(Hooks, ForeignFileAtAnOwnedPlaceIsLeftAlone) {
    fs::path f = file(HookAgent::Pi);
    fs::create_directories(f.parent_path());
    write_file(f, "export default () => {};\n");
    auto r = install_hooks(target(), HookAgent::Pi);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), f.string() + " exists but wasn't written by lorv; not touching it");
    EXPECT_EQ(hooks_state(target(), HookAgent::Pi), HooksState::NotInstalled);
    auto u = uninstall_hooks(target(), HookAgent::Pi);
    ASSERT_FALSE(u);
    EXPECT_EQ(u.error().to_string(), f.string() + " wasn't written by lorv; not touching it");
    EXPECT_EQ(read_file(f), "export default () => {};\n");

    // A file that is not UTF-8 is replaced by install.
    write_file(f, "\xff\xfe");
    EXPECT_TRUE(install_hooks(target(), HookAgent::Pi));
}

TEST_F(Hooks, GooseKeepsDirectoriesThatHoldOtherFiles) {
    ASSERT_TRUE(install_hooks(target(), HookAgent::Goose));
    write_file(home() / ".agents/plugins/lorv/hooks/mine.json", "{}");
    EXPECT_EQ(uninstall_hooks(target(), HookAgent::Goose).value().kind, Kind::Removed);
    EXPECT_FALSE(fs::exists(file(HookAgent::Goose)));
    EXPECT_TRUE(fs::exists(home() / ".agents/plugins/lorv/hooks/mine.json"));
}

TEST_F(Hooks, OwnedFileContents) {
    const fs::path odd = "/opt/lorv \"x\"\\y/it's/lorv-app";
    for (HookAgent a : kHookAgents) {
        auto content = owned_file_content(odd, a);
        bool owned = a == HookAgent::Copilot || a == HookAgent::OpenCode || a == HookAgent::Pi ||
                     a == HookAgent::Grok || a == HookAgent::OhMyPi || a == HookAgent::Goose;
        ASSERT_EQ(content.has_value(), owned) << debug_name(a);
        if (!owned) continue;
        EXPECT_EQ(content, owned_file_content(odd, a));
        EXPECT_NE(content->find(marker(a)), std::string::npos) << debug_name(a);
    }
    auto copilot = json::parse(*owned_file_content(odd, HookAgent::Copilot)).value();
    EXPECT_EQ(json::dump(copilot["hooks"]["agentStop"]),
              json::dump(copilot_hooks_json(odd, K::Stop, 10)));
    EXPECT_EQ(copilot["hooks"]["agentStop"][0]["bash"], hook_command(odd, HookAgent::Copilot, K::Stop));
    EXPECT_EQ(json::dump(copilot["hooks"]["sessionStart"][0]),
              "{\"type\":\"command\",\"bash\":" + json::dump(json::Value(hook_command(odd, HookAgent::Copilot, K::SessionStart))) +
                  ",\"timeoutSec\":5}");

    auto grok = json::parse(*owned_file_content(odd, HookAgent::Grok)).value();
    EXPECT_EQ(grok["hooks"]["Notification"][0]["matcher"], "elicitation_dialog");
    EXPECT_EQ(grok["hooks"]["Stop"][0].size(), 1u);
    EXPECT_EQ(grok["hooks"]["Stop"][0]["hooks"][0]["timeout"], 10);

    auto goose = json::parse(*owned_file_content(odd, HookAgent::Goose)).value();
    EXPECT_EQ(goose["hooks"].size(), 5u);

    std::string js = *owned_file_content("/a/lorv-app", HookAgent::OpenCode);
    EXPECT_TRUE(js.starts_with("// lorv agent-hook opencode bridge — generated by lorv, do not edit.\n"));
    EXPECT_NE(js.find("const cmd = \"LORV=1 '/a/lorv-app' agent-hook opencode \";"), std::string::npos);
    EXPECT_EQ(js.back(), '\n');

    std::string pi = *owned_file_content(odd, HookAgent::Pi);
    std::string omp = *owned_file_content(odd, HookAgent::OhMyPi);
    EXPECT_TRUE(pi.starts_with("/* lorv agent-hook pi bridge — generated by lorv, do not edit. */\n"));
    EXPECT_NE(pi.find("const EXE = \"/opt/lorv \\\"x\\\"\\\\y/it's/lorv-app\";"), std::string::npos) << pi;
    EXPECT_NE(omp.find("from \"@oh-my-pi/pi-coding-agent\""), std::string::npos);
    EXPECT_EQ(omp.find("agent-hook pi"), std::string::npos);

    FakeRemoteHost remote;
    auto r = HookTarget::remote(remote, "/home/me");
    EXPECT_NE(owned_file_content(r.hook, HookAgent::OpenCode)->find("/home/me/.local/share/lorv/bin/lorv-agent-hook"),
              std::string::npos);
}
