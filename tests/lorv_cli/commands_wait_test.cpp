// The freeness verdict of `lorv wait --until free`, the matching of machine
// links for -m, and `lorv wait` / `lorv agents` against a real server whose
// panes run plain commands or a coding agent that reports through the real
// agent-hook command.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "cli_testing.hpp"
#include "lorv_cli/backend.hpp"
#include "lorv_cli/commands.hpp"
#include "lorv_core/base/json.hpp"

namespace {

using lorv_cli::commands::Freeness;
using lorv_cli::commands::judge_free;
namespace protocol = lorv_core::wire::protocol;

protocol::PaneProcs procs(std::vector<bool> foreground, std::optional<protocol::PaneContext> context) {
    protocol::PaneProcs p;
    for (bool fg : foreground) p.procs.push_back({1, "sh", 0, fg});
    p.context = std::move(context);
    return p;
}

protocol::PaneContext local(std::optional<bool> at_prompt) {
    protocol::PaneContext c;
    c.local_pty = true;
    c.at_prompt = at_prompt;
    return c;
}

protocol::PaneContext remote(std::optional<bool> at_prompt, bool prompt_seen) {
    protocol::PaneContext c;
    c.local_pty = true;
    c.remote = protocol::RemoteContext{};
    c.remote->target = "me@box";
    c.at_prompt = at_prompt;
    c.remote_prompt_seen = prompt_seen;
    return c;
}

TEST(WaitFreeness, Verdicts) {
    struct Case {
        protocol::PaneProcs p;
        Freeness want;
    };
    const std::vector<Case> cases = {
        {procs({false}, std::nullopt), Freeness::Free},
        {procs({true}, std::nullopt), Freeness::Busy},
        {procs({}, std::nullopt), Freeness::Undecided},
        {procs({false, false}, local(std::nullopt)), Freeness::Free},
        {procs({false, true}, local(true)), Freeness::Free},
        {procs({false, true}, local(false)), Freeness::Busy},
        {procs({}, local(std::nullopt)), Freeness::Undecided},
        {procs({}, local(false)), Freeness::Busy},
        {procs({true}, remote(true, true)), Freeness::Free},
        {procs({false}, remote(false, true)), Freeness::Free},
        {procs({true}, remote(std::nullopt, false)), Freeness::Undecided},
        {procs({true}, remote(false, true)), Freeness::Busy},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(judge_free(cases[i].p).verdict, cases[i].want) << i;
    auto why = judge_free(procs({true}, remote(std::nullopt, false))).reason;
    EXPECT_TRUE(why.starts_with("this pane is connected to me@box, so its local process tree")) << why;
    EXPECT_EQ(judge_free(procs({}, std::nullopt)).reason,
              "this server is too old to say where the pane's session lives, and its process tree came back empty");
}

TEST(MachineLinks, KeysMatchByWholeKeyOrHost) {
    using lorv_cli::backend::real::link_matches;
    EXPECT_TRUE(link_matches("box", "box"));
    EXPECT_TRUE(link_matches("me@box:2222|extra", "box"));
    EXPECT_TRUE(link_matches("me@box@odd|x", "box"));
    EXPECT_FALSE(link_matches("boxes", "box"));
    EXPECT_FALSE(link_matches("profile|me@box", "box"));
    EXPECT_FALSE(link_matches("me@box:22", "me"));
}

}  // namespace

namespace {

namespace fs = std::filesystem;
namespace json = lorv_core::base::json;
using Ran = lorv_cli_testing::Run;

// Retries `step` until it reports success: a pane's output and what the
// server makes of it arrive in their own time. The bound is a safety net.
template <class F>
bool eventually(F step) {
    for (int i = 0; i < 600; ++i) {
        if (step()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

json::Value wait_parsed(const Ran& r) {
    auto v = json::parse(r.out);
    EXPECT_TRUE(v) << r.out << r.err;
    return v ? *v : json::Value();
}

// A real server and one pane of a fresh workspace running the user's shell,
// at home in a private directory so that no start-up file of the real home
// runs in its panes.
class ServedPane : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home());
        auto started = run({"server", "start"}, {{"HOME", home().string()}});
        ASSERT_EQ(started.code, 0) << started.err;
        auto made = run({"--json", "new"});
        ASSERT_EQ(made.code, 0) << made.err;
        id = std::to_string(wait_parsed(made)["pane"].get<std::uint64_t>());
        pane = "%" + id;
    }

    Ran run(std::vector<std::string> args, std::vector<std::pair<std::string, std::optional<std::string>>> env = {}) {
        return lorv_cli_testing::lorv(dir.path(), std::move(args), std::move(env));
    }
    void type_line(const std::string& line, const std::string& where = {}) {
        ASSERT_EQ(run({"send", where.empty() ? pane : where, line, "--enter"}).code, 0);
    }
    // Runs `lorv wait` on this pane in the background while `nudge` makes
    // something happen in the pane, once more after every pause, until the
    // wait returns: a wait only sees what happens after its first poll.
    template <class F>
    Ran wait_while(std::vector<std::string> args, F nudge) {
        args.insert(args.begin(), {"wait", pane});
        auto waiting = std::async(std::launch::async, [this, args] { return run(args); });
        for (int i = 0; i < 60; ++i) {
            nudge();
            if (waiting.wait_for(std::chrono::seconds(2)) == std::future_status::ready) break;
        }
        return waiting.get();
    }

    fs::path home() const { return dir / "home"; }

    lorv_testing::TempDir dir;
    std::string id;
    std::string pane;

private:
    lorv_cli_testing::StopOnExit stop_{dir.path()};
};

// A stand-in for a coding agent in the pane. Its command line names it
// `claude`, so the server recognises the agent from the pane's foreground
// process; each line typed into it is one hook call, "<event> <the hook's
// JSON input>" ("@file" for input kept in a file), made exactly as an
// installed hook makes it: the real `agent-hook` command with the tool's JSON
// on standard input.
class AgentPane : public ServedPane {
protected:
    // Starts the agent in `where` (this fixture's pane by default).
    void start_agent(const std::string& where = {}) {
        if (!fs::exists(dir / "agent.sh")) {
            fs::create_directories(dir / "bin");
            fs::create_symlink("/bin/bash", dir / "bin" / "claude");
            std::string hook_cmd = "LORV=1 '" + lorv_testing::program("lorv-server").string() + "' agent-hook claude";
            lorv_testing::write_file(dir / "agent.sh",
                                     "printf 'agent ready\\n'\n"
                                     "while IFS= read -r line; do\n"
                                     "  event=${line%% *}; input=${line#\"$event\"}\n"
                                     "  case $input in\n"
                                     "    ' @'*) " +
                                         hook_cmd + " \"$event\" < \"${input# @}\" ;;\n"
                                                    "    *) [ \"$event\" = quit ] && exit 0\n"
                                                    "       printf '%s' \"$input\" | " +
                                         hook_cmd + " \"$event\" ;;\n"
                                                    "  esac\n"
                                                    "done\n");
        }
        type_line("'" + (dir / "bin" / "claude").string() + "' '" + (dir / "agent.sh").string() + "'",
                  where.empty() ? pane : where);
    }
    void hook(const std::string& event, const std::string& input = "{}") { type_line(event + " " + input); }
    // The client reads the agents' hook settings from the private home; the
    // program the hooks should run is the built one.
    std::vector<std::pair<std::string, std::optional<std::string>>> hooks_env() {
        return {{"HOME", home().string()},
                {"CLAUDE_CONFIG_DIR", std::nullopt},
                {"LORV_APP", lorv_testing::program("lorv-server").string()}};
    }
    // Claude's settings in that home, holding lorv's hook for one event as an
    // earlier install wrote it, for another program.
    void install_stale_hook() {
        fs::create_directories(home() / ".claude");
        lorv_testing::write_file(home() / ".claude" / "settings.json",
                                 R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":)"
                                 R"("LORV=1 '/old/lorv-app' agent-hook claude stop"}]}]}})");
    }
};

TEST_F(AgentPane, WaitAndAgentsFollowTheHookEvents) {
    auto advice = [](std::string state, std::string action) {
        return "Claude Code is running, but its lorv agent-status hooks are " + state + ". Open Settings → Agents to " +
               action + " the hooks, then start a new Claude Code session.\n";
    };
    start_agent();
    // Running but not reporting yet: no agent state, and advice to install
    // the hooks once the server has recognised the agent.
    Ran listed;
    ASSERT_TRUE(eventually([&] {
        listed = run({"agents"}, hooks_env());
        return listed.out != "no agents reporting status\n";
    })) << listed.out;
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_EQ(listed.out, "no agents reporting status\n" + advice("not installed", "install"));
    EXPECT_EQ(run({"--json", "agents"}, hooks_env()).out,
              "{\"agents\":[],\"diagnostics\":[{\"kind\":\"agent_status_hooks_unavailable\",\"agent\":\"claude\","
              "\"hooks_state\":\"not_installed\",\"action\":\"install\"}]}\n");
    install_stale_hook();
    EXPECT_EQ(run({"agents"}, hooks_env()).out, "no agents reporting status\n" + advice("outdated", "update"));
    EXPECT_EQ(run({"--json", "agents"}, hooks_env()).out,
              "{\"agents\":[],\"diagnostics\":[{\"kind\":\"agent_status_hooks_unavailable\",\"agent\":\"claude\","
              "\"hooks_state\":\"outdated\",\"action\":\"update\"}]}\n");

    hook("session-start", R"({"session_id":"s1","cwd":"/work"})");
    auto idle = run({"--json", "wait", pane, "--until", "idle"});
    EXPECT_EQ(idle.code, 0) << idle.err;
    EXPECT_EQ(wait_parsed(idle)["state"], "idle");
    EXPECT_EQ(wait_parsed(idle)["session_id"], "s1");

    hook("prompt-submit", R"({"prompt":"fix the build"})");
    EXPECT_EQ(run({"wait", pane, "--until", "working"}).code, 0);
    // Nothing moves: --changed does not take the state the wait began in.
    auto same = run({"wait", pane, "--until", "working", "--changed", "--timeout", "1"});
    EXPECT_EQ(same.code, 124);
    EXPECT_EQ(same.out, "pane " + pane + ": still working — timed out\n");
    EXPECT_EQ(same.err, "lorv: pane " + pane + ": still working — timed out\n");
    // A finished tool call moves the activity count: that is a change.
    int tools = 0;
    auto moved = wait_while({"--until", "working", "--changed", "--interval", "50"}, [&] {
        hook("tool-complete");
        ++tools;
    });
    EXPECT_EQ(moved.code, 0) << moved.err;
    EXPECT_EQ(moved.out, "pane " + pane + ": working\n");

    // The agent asks the user: a new status, with its message, whose control
    // characters never reach the terminal.
    auto asked = wait_while({"--until", "waiting", "--changed", "--interval", "50"}, [&] {
        hook("tool-complete");
        ++tools;
        hook("permission-request", R"({"message":"Allow Bash?\u001b]0;owned\u0007"})");
    });
    EXPECT_EQ(asked.code, 0) << asked.err;
    EXPECT_EQ(asked.out, "pane " + pane + ": waiting — Allow Bash? ]0;owned \n");
    // Waiting is among the default states.
    auto asks = run({"wait", pane});
    EXPECT_EQ(asks.code, 0) << asks.err;
    EXPECT_EQ(asks.out, "pane " + pane + ": waiting — Allow Bash? ]0;owned  (unchanged since the wait began)\n");
    EXPECT_EQ(wait_parsed(run({"--json", "wait", pane}))["message"], "Allow Bash?\x1b]0;owned\x07");

    // A message longer than a pane reader takes in one sequence: the event
    // still arrives, with as much of the message as fits.
    lorv_testing::write_file(dir / "long.json", R"({"message":")" + std::string(9000, 'm') + "\"}");
    hook("prompt-submit");
    EXPECT_EQ(run({"wait", pane, "--until", "working"}).code, 0);
    hook("permission-request", "@" + (dir / "long.json").string());
    auto long_ask = run({"--json", "wait", pane, "--until", "waiting", "--timeout", "30"});
    EXPECT_EQ(long_ask.code, 0) << long_ask.out;
    auto message = wait_parsed(long_ask)["message"];
    std::string cut = message.is_string() ? message.get<std::string>() : "";
    EXPECT_TRUE(cut.starts_with(std::string(8000, 'm')) && cut.ends_with("m…")) << cut.size();

    hook("stop", R"({"message":"All done"})");
    EXPECT_EQ(run({"wait", pane, "--until", "done"}).code, 0);
    std::string tail = ",\"activity\":" + std::to_string(tools) + ",\"message\":\"All done\",\"session_id\":\"s1\"}\n";
    EXPECT_EQ(run({"--json", "wait", pane, "--until", "done,exit"}).out,
              "{\"pane\":" + id + ",\"state\":\"done\",\"matched\":true,\"stale\":true" + tail);
    auto timed = run({"wait", pane, "--until", "working", "--timeout", "0"});
    EXPECT_EQ(timed.code, 124);
    EXPECT_EQ(timed.out, "pane " + pane + ": still done — timed out\n");
    EXPECT_EQ(timed.err, "lorv: pane " + pane + ": still done — timed out\n");
    auto timed_json = run({"--json", "wait", pane, "--until", "working", "--timeout", "0"});
    EXPECT_EQ(timed_json.code, 124);
    EXPECT_EQ(timed_json.out, "{\"pane\":" + id +
                                  ",\"state\":\"done\",\"matched\":false,\"stale\":true,\"timed_out\":true,"
                                  "\"free_unknown\":null" +
                                  tail);

    // Reporting now: listed, and no advice about its hooks.
    std::string cell = pane + std::string(pane.size() < 4 ? 4 - pane.size() : 0, ' ');
    std::string table = "PANE  AGENT   STATUS  MESSAGE\n" + cell + "  claude  done    All done\n";
    EXPECT_EQ(run({"agents"}, hooks_env()).out, table);
    auto agents = wait_parsed(run({"--json", "agents"}, hooks_env()));
    ASSERT_EQ(agents.size(), 1u) << agents.dump();
    ASSERT_EQ(agents["agents"].size(), 1u);
    const auto& entry = agents["agents"][0];
    EXPECT_EQ(entry["pane_id"], std::stoull(id));
    EXPECT_EQ(entry["agent"], "Claude");
    EXPECT_EQ(entry["state"]["status"], "done");
    EXPECT_EQ(entry["state"]["message"], "All done");
    EXPECT_EQ(entry["state"]["session_id"], "s1");
    EXPECT_EQ(entry["state"]["cwd"], "/work");
    EXPECT_EQ(entry["state"]["rich"], true);
    EXPECT_EQ(entry["state"]["activity"], tools);
    EXPECT_EQ(entry["state"]["turns"], 1);
    EXPECT_EQ(entry["state"]["launch_argv"],
              json::Value::array({(dir / "bin" / "claude").string(), (dir / "agent.sh").string()}));

    // The same agent in another pane, not reporting: that one brings the advice.
    auto other = run({"--json", "new"});
    ASSERT_EQ(other.code, 0) << other.err;
    start_agent("%" + std::to_string(wait_parsed(other)["pane"].get<std::uint64_t>()));
    ASSERT_TRUE(eventually([&] {
        listed = run({"agents"}, hooks_env());
        return listed.out != table;
    })) << listed.out;
    EXPECT_EQ(listed.out, table + advice("outdated", "update"));

    // The agent quits: back at the shell, nothing reports any more.
    type_line("quit");
    auto gone = run({"wait", pane, "--until", "no-agent", "--timeout", "60"});
    EXPECT_EQ(gone.code, 0) << gone.out << gone.err;
    EXPECT_EQ(run({"agents"}, hooks_env()).out, "no agents reporting status\n" + advice("outdated", "update"));
}

// A plain shell has no agent; waiting for agent states times out or ends
// with the pane.
TEST_F(ServedPane, PlainShellHasNoAgent) {
    auto reached = run({"wait", pane, "--until", "no-agent"});
    EXPECT_EQ(reached.code, 0) << reached.err;
    EXPECT_EQ(reached.out, "pane " + pane + ": no-agent (unchanged since the wait began)\n");
    EXPECT_EQ(run({"--json", "wait", pane, "--until", "idle,no-agent"}).out,
              "{\"pane\":" + id +
                  ",\"state\":\"no-agent\",\"matched\":true,\"stale\":true,\"activity\":null,\"message\":null,"
                  "\"session_id\":null}\n");

    auto timed = run({"wait", pane, "--timeout", "0"});
    EXPECT_EQ(timed.code, 124);
    EXPECT_EQ(timed.err, "lorv: pane " + pane + ": still no-agent — timed out\n");
    EXPECT_EQ(timed.out, "pane " + pane +
                             ": still no-agent — timed out\nnothing is reporting agent status in this pane — for a "
                             "plain command wait `--until free`, and for an agent check `lorv agents` for a missing "
                             "status hook\n");
    auto tj = run({"--json", "wait", pane, "--timeout", "0", "--interval", "50"});
    EXPECT_EQ(tj.code, 124);
    EXPECT_EQ(tj.out, "{\"pane\":" + id +
                          ",\"state\":\"no-agent\",\"matched\":false,\"stale\":true,\"timed_out\":true,"
                          "\"free_unknown\":null,\"activity\":null,\"message\":null,\"session_id\":null}\n");

    auto outside = run({"wait"});
    EXPECT_EQ(outside.code, 1);
    EXPECT_EQ(outside.err, "lorv: not inside a lorv shell — pass an explicit %pane/@tab/workspace\n");

    // The shell exits: waiting for an agent state ends with the pane.
    ASSERT_EQ(run({"send", pane, "exit", "--enter"}).code, 0);
    auto exited = run({"wait", pane, "--until", "idle", "--interval", "50"});
    EXPECT_EQ(exited.code, 1);
    EXPECT_EQ(exited.err, "lorv: pane " + pane + " exited before reaching the awaited state\n");
    EXPECT_EQ(exited.out, "pane " + pane + " exited before reaching the awaited state\n");
}


TEST_F(ServedPane, WaitUntilFreeFollowsThePanesCommands) {
    // An idle shell, once it has shown its prompt, is free from the start.
    EXPECT_EQ(run({"wait", pane, "--until", "free"}).code, 0);
    auto idle = run({"wait", pane, "--until", "free"});
    EXPECT_EQ(idle.code, 0) << idle.err;
    EXPECT_EQ(idle.out, "pane " + pane + ": free (already free — nothing ran while we watched)\n");
    auto never = run({"wait", pane, "--until", "free", "--changed", "--timeout", "1"});
    EXPECT_EQ(never.code, 124);
    EXPECT_EQ(never.out, "pane " + pane +
                             ": still free — timed out\nnothing was ever seen running here — either the command never "
                             "started, or it finished inside one --interval. Poll faster (--interval 100) or drop "
                             "--changed\n");

    // A command in the foreground keeps it busy.
    type_line("sleep 300");
    ASSERT_TRUE(eventually([&] { return run({"procs", pane}).out.find("sleep  *") != std::string::npos; }));
    auto busy = run({"--json", "wait", pane, "--until", "free", "--timeout", "0"});
    EXPECT_EQ(busy.code, 124);
    EXPECT_EQ(busy.out, "{\"pane\":" + id +
                            ",\"state\":\"no-agent\",\"matched\":false,\"stale\":true,\"timed_out\":true,"
                            "\"free_unknown\":null,\"activity\":null,\"message\":null,\"session_id\":null}\n");
    EXPECT_EQ(run({"send", pane, "--key", "C-c"}).code, 0);
    auto freed = run({"--json", "wait", pane, "--until", "free"});
    EXPECT_EQ(freed.code, 0) << freed.err;
    EXPECT_EQ(wait_parsed(freed)["state"], "free");
    EXPECT_EQ(wait_parsed(freed)["matched"], true);

    // With --changed, only a command that ran while the wait watched counts.
    auto ran = wait_while({"--until", "free", "--changed", "--interval", "50"}, [&] { type_line("sleep 1"); });
    EXPECT_EQ(ran.code, 0) << ran.err;
    EXPECT_EQ(ran.out, "pane " + pane + ": free\n");

    // No agent anywhere.
    EXPECT_EQ(run({"agents"}).out, "no agents reporting status\n");
    EXPECT_EQ(run({"--json", "agents"}).out, "{\"agents\":[]}\n");
}

}  // namespace
