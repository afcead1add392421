// The freeness verdict of `lorv wait --until free`, and the matching of
// machine links for -m.

#include <gtest/gtest.h>

#include "cli_testing.hpp"
#include "lorv_cli/backend.hpp"
#include "lorv_cli/commands.hpp"
#include "lorv_core/core/json.hpp"

namespace {

using lorv_cli::commands::Freeness;
using lorv_cli::commands::judge_free;
namespace protocol = lorv_core::daemon::protocol;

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

// `lorv wait` polling a real server: a plain shell has no agent.
TEST(LorvWait, PlainShellAgainstTheServer) {
    lorv_testing::TempDir dir;
    lorv_cli_testing::Server server(dir.path());
    ASSERT_EQ(server.started.code, 0) << server.started.err;
    auto made = lorv_cli_testing::lorv(dir.path(), {"--json", "new"});
    ASSERT_EQ(made.code, 0) << made.err;
    auto v = lorv_core::core::json::parse(made.out);
    ASSERT_TRUE(v) << made.out;
    std::string id = std::to_string((*v)["pane"].get<std::uint64_t>());
    std::string pane = "%" + id;
    auto run = [&](std::vector<std::string> args) { return lorv_cli_testing::lorv(dir.path(), std::move(args)); };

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

}  // namespace
