/*
 * Feeds terminal escape sequences, probe results and clock times into the functions that keep a
 * pane's facts, then checks both the changed facts and the messages announced. In the in-memory
 * cases feed() turns a stream into signals, apply_signals folds them into a PaneFacts the test
 * owns, and SentMsgs collects what subscribers would get. Facts and messages pile up within a
 * test, so the order of calls matters and message counts are running totals. The last case instead
 * forks a child onto a real PTY and asks the foreground probes about it.
 */
#include "lorv_core/server/pane_facts.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "testing/support.hpp"

namespace pane = lorv_core::server::pane;
namespace protocol = lorv_core::wire::protocol;
using lorv_core::config::cli_agent::AgentStatus;
using lorv_core::config::cli_agent::CLIAgent;
using protocol::DaemonMsg;

namespace {

// The messages a pane's subscribers would receive.
struct SentMsgs {
    std::vector<DaemonMsg> msgs;
    // The callback captures this object by pointer, so the SentMsgs must stay in place for as long
    // as the callback may be called.
    pane::Notify notify() {
        return [this](const DaemonMsg& m) { msgs.push_back(m); };
    }
    // Copies out the messages whose variant currently holds an M, in the order they were sent;
    // other kinds are skipped, so a test can count one kind without caring what else was
    // announced.
    template <class M>
    std::vector<M> of() const {
        std::vector<M> out;
        for (const auto& m : msgs)
            if (auto* p = std::get_if<M>(&m.msg)) out.push_back(*p);
        return out;
    }
};

// Each call starts a new sniffer, so no parser state carries over: a sequence has to be complete
// within one stream, and whatever links two calls in a test lives in the PaneFacts.
lorv_core::server::sniff::SniffSignals feed(std::string_view stream) {
    lorv_core::server::sniff::OscSniffer s;
    return s.feed(stream);
}

// Wraps the body as an OSC sequence: ESC ] opens it and BEL ends it.
std::string osc(std::string_view body) { return "\x1b]" + std::string(body) + "\x07"; }

const lorv_core::config::cli_agent::AgentAliases kNoAliases;

protocol::RemoteContext ssh_to(std::string target) {
    return {protocol::RemoteKind::Ssh, {"ssh", target}, target};
}

}  // namespace

TEST(ApplySignals, WorkingDirectoryOnlyWhenChanged) {
    pane::PaneFacts p;
    SentMsgs sent;
    pane::apply_signals(p, feed(osc("7;file:///tmp/x")), kNoAliases, sent.notify());
    // This spelling normalises to the same /tmp/x, so the second report must not announce a
    // directory again.
    pane::apply_signals(p, feed(osc("7;file:///tmp/./x/")), kNoAliases, sent.notify());
    EXPECT_EQ(sent.of<DaemonMsg::Cwd>().size(), 1u);
    EXPECT_EQ(p.cwd, "/tmp/x");
    EXPECT_TRUE(p.cwd_from_shell);
}

TEST(ApplySignals, TitlesAndIdentities) {
    pane::PaneFacts p;
    SentMsgs sent;
    pane::apply_signals(p, feed(osc("0;me@box:~/src")), kNoAliases, sent.notify());
    // The title is split at the colon: "me@box" is the identity, and "~/src" is a path whose tilde
    // is expanded with the title's user, giving /home/me/src.
    EXPECT_EQ(p.osc_title, "me@box");
    EXPECT_EQ(p.local_title, "me@box");
    EXPECT_EQ(p.cwd, "/home/me/src");  // from the title while the shell reports none
    // A plain title does not replace an identity while no agent is known.
    pane::apply_signals(p, feed(osc("2;vim")), kNoAliases, sent.notify());
    EXPECT_EQ(p.osc_title, "me@box");
    // A host report renames the identity with the known user.
    pane::apply_signals(p, feed(osc("1337;RemoteHost=x@build1.lan")), kNoAliases, sent.notify());
    // The reported user x gives way to the known user me, and build1.lan is cut to its first
    // label.
    EXPECT_EQ(p.osc_title, "me@build1");
    // With an agent known, the plain title shows.
    p.agent = CLIAgent::Claude;
    pane::apply_signals(p, feed(osc("2;working")), kNoAliases, sent.notify());
    EXPECT_EQ(p.osc_title, "working");
    pane::apply_signals(p, feed(osc("2;")), kNoAliases, sent.notify());
    // An empty title clears the field instead of storing an empty string.
    EXPECT_EQ(p.osc_title, std::nullopt);
}

TEST(ApplySignals, PromptMessagesAndSshCommand) {
    pane::PaneFacts p;
    p.osc_title = "me@laptop";
    SentMsgs sent;
    pane::apply_signals(p, feed(osc("133;A") + osc("133;B")), kNoAliases, sent.notify());
    // Both marks arrive in one feed and are folded into a single Prompt message.
    EXPECT_EQ(sent.of<DaemonMsg::Prompt>(), (std::vector<DaemonMsg::Prompt>{{true, true, std::nullopt}}));
    // The command text is percent-encoded, so "ssh%20build1" has to be decoded before its target
    // can be read. The command's end in the same feed does not undo the context its start created.
    pane::apply_signals(p, feed(osc("133;C;ssh%20build1") + osc("133;D;0")), kNoAliases, sent.notify());
    ASSERT_TRUE(p.remote);
    EXPECT_EQ(p.remote->target, "build1");
    EXPECT_EQ(p.osc_title, "me@build1");
    // One message from the first feed plus one each for the command's start and end.
    EXPECT_EQ(sent.of<DaemonMsg::Prompt>().size(), 3u);
    EXPECT_EQ(p.last_exit, 0);
    EXPECT_EQ(sent.of<DaemonMsg::RemoteContext>().size(), 1u);
}

TEST(ApplySignals, RemoteAgentJudgedFromCommands) {
    pane::PaneFacts p;
    // A remote context is in place first, so the agent here is recognised from the reported
    // command line and not from a local process.
    p.remote = ssh_to("build1");
    SentMsgs sent;
    pane::apply_signals(p, feed(osc("133;C;claude%20--model%20opus")), kNoAliases, sent.notify());
    EXPECT_EQ(p.agent, CLIAgent::Claude);
    EXPECT_EQ(p.agent_argv, (std::vector<std::string>{"claude", "--model", "opus"}));
    pane::apply_signals(p, feed(osc("133;D;0")), kNoAliases, sent.notify());
    EXPECT_EQ(p.agent, std::nullopt);
    // One message for the agent appearing and one for it going when the command ended.
    EXPECT_EQ(sent.of<DaemonMsg::Agent>().size(), 2u);
}

TEST(ApplySignals, NotificationsAndAgentEvents) {
    pane::PaneFacts p;
    SentMsgs sent;
    pane::apply_signals(p, feed(osc("9;done")), kNoAliases, sent.notify());
    EXPECT_EQ(p.agent_session, std::nullopt);  // no agent known
    // The same kind of notification now opens a session, because there is an agent to attribute it
    // to; the session also takes over the argv set here.
    p.agent = CLIAgent::Codex;
    p.agent_argv = std::vector<std::string>{"codex"};
    pane::apply_signals(p, feed(osc("9;needs input")), kNoAliases, sent.notify());
    ASSERT_TRUE(p.agent_session);
    EXPECT_EQ(p.agent_session->status, AgentStatus::Waiting);
    EXPECT_EQ(p.agent_session->message, "needs input");
    EXPECT_EQ(p.agent_session->launch_argv, p.agent_argv);

    pane::PaneFacts q;
    SentMsgs hooks;
    // The structured event names its own agent, so it sets both agent and session on a pane that
    // knew neither, and marks the session rich.
    pane::apply_signals(q, feed(osc("777;notify;lorv://cli-agent;{\"agent\":\"claude\",\"event\":\"prompt-submit\"}")),
                        kNoAliases, hooks.notify());
    EXPECT_EQ(q.agent, CLIAgent::Claude);
    ASSERT_TRUE(q.agent_session);
    EXPECT_TRUE(q.agent_session->rich);
    EXPECT_EQ(q.agent_session->status, AgentStatus::Working);
    // A rich session ignores plain notifications.
    pane::apply_signals(q, feed(osc("9;ping")), kNoAliases, hooks.notify());
    EXPECT_EQ(q.agent_session->status, AgentStatus::Working);
    // Still the one message from the hook event: the ignored ping announced nothing either.
    EXPECT_EQ(hooks.of<DaemonMsg::AgentStatus>().size(), 1u);
}

TEST(ApplyAgent, SetAndClear) {
    pane::PaneFacts p;
    SentMsgs sent;
    pane::apply_agent(p, std::nullopt, sent.notify());
    // Clearing an agent that was never set is no change and stays silent.
    EXPECT_TRUE(sent.msgs.empty());
    pane::apply_agent(p, pane::AgentProbe{CLIAgent::Aider, {"aider"}}, sent.notify());
    // Puts a session in place by hand, so that the next two calls have one to update and then to
    // drop.
    p.agent_session.emplace();
    pane::apply_agent(p, pane::AgentProbe{CLIAgent::Aider, {"aider", "-x"}}, sent.notify());
    EXPECT_EQ(p.agent_session->launch_argv, (std::vector<std::string>{"aider", "-x"}));
    pane::apply_agent(p, std::nullopt, sent.notify());
    EXPECT_EQ(p.agent, std::nullopt);
    EXPECT_EQ(p.agent_session, std::nullopt);
    // Three calls changed something, yet there are two messages of each kind: a new argv for the
    // same agent is not handled like a new agent.
    EXPECT_EQ(sent.of<DaemonMsg::Agent>().size(), 2u);
    EXPECT_EQ(sent.of<DaemonMsg::AgentStatus>().size(), 2u);
}

TEST(RemoteContext, ApplyAdoptAndEnd) {
    pane::PaneFacts p;
    p.osc_title = "me@laptop";
    p.local_title = "me@laptop";
    p.cwd = "/home/me";
    SentMsgs sent;
    pane::apply_remote_context(p, ssh_to("build1"), sent.notify());
    EXPECT_EQ(p.osc_title, "me@build1");
    // The known directory belonged to the local machine, so it is dropped on entering a remote
    // one. The title keeps its user and takes the new host.
    EXPECT_EQ(p.cwd, std::nullopt);
    pane::apply_remote_context(p, protocol::RemoteContext{protocol::RemoteKind::Ssh, {"ssh", "-v", "build1"}, "build1"},
                               sent.notify());
    EXPECT_EQ(sent.of<DaemonMsg::RemoteContext>().size(), 1u);  // same target
    // Unknown and ssh probes keep a context; a program that is not ssh ends it.
    pane::adopt_probed_remote(p, {pane::ForegroundHop::Kind::Unknown, std::nullopt}, sent.notify());
    pane::adopt_probed_remote(p, {pane::ForegroundHop::Kind::Ssh, ssh_to("other")}, sent.notify());
    // While a context is held, a probe that finds ssh to another target does not replace it.
    EXPECT_EQ(p.remote->target, "build1");
    pane::adopt_probed_remote(p, {pane::ForegroundHop::Kind::NotSsh, std::nullopt}, sent.notify());
    EXPECT_EQ(p.remote, std::nullopt);
    // Leaving the remote restores the identity saved in local_title.
    EXPECT_EQ(p.osc_title, "me@laptop");
    pane::adopt_probed_remote(p, {pane::ForegroundHop::Kind::Ssh, ssh_to("root@db")}, sent.notify());
    // With no context held, the probed one is adopted. This target brings its own user, so root@db
    // is used whole and not joined with me.
    EXPECT_EQ(p.osc_title, "root@db");
    // One each for entering build1, leaving it and entering root@db.
    EXPECT_EQ(sent.of<DaemonMsg::RemoteContext>().size(), 3u);
}

TEST(ProbedCwd, ShellReportAndRemoteWin) {
    lorv_testing::TempDir dir;
    std::filesystem::create_directory(dir / "real");
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    pane::PaneFacts p;
    SentMsgs sent;
    pane::apply_probed_cwd(p, (dir / "real").string(), sent.notify());
    pane::apply_probed_cwd(p, (dir / "link").string(), sent.notify());  // resolves to the same
    EXPECT_EQ(sent.of<DaemonMsg::Cwd>().size(), 1u);
    p.cwd_from_shell = true;
    pane::apply_probed_cwd(p, "/", sent.notify());
    // Cleared again so that the remote context alone has to block the next probe.
    p.cwd_from_shell = false;
    p.remote = ssh_to("h");
    pane::apply_probed_cwd(p, "/", sent.notify());
    EXPECT_EQ(sent.of<DaemonMsg::Cwd>().size(), 1u);
}

TEST(ObservedFacts, AgentFactsAndChange) {
    pane::PaneFacts p;
    p.cwd = "/tmp/\xff";
    auto before = pane::observed_facts(p);
    // The lone 0xff byte is not valid UTF-8, so the observed copy carries U+FFFD (ef bf bd) in its
    // place.
    EXPECT_EQ(before.cwd, "/tmp/\xef\xbf\xbd");
    EXPECT_EQ(before.agent, std::nullopt);
    p.agent = CLIAgent::Claude;
    p.agent_argv = std::vector<std::string>{"claude"};
    auto after = pane::observed_facts(p);
    ASSERT_TRUE(after.agent);
    EXPECT_EQ(after.agent->launch_argv, p.agent_argv);
    // An agent without a session is reported with its argv but without a status.
    EXPECT_EQ(after.agent->status, std::nullopt);
    EXPECT_TRUE(pane::facts_changed(before, after));
    EXPECT_FALSE(pane::facts_changed(after, pane::observed_facts(p)));
}

TEST(ProbeRules, RelayedMarksAndWhenProbesRun) {
    lorv_core::server::sniff::SniffSignals at_prompt;
    at_prompt.prompts.push_back({std::nullopt, std::nullopt, true, true, true});
    lorv_core::server::sniff::SniffSignals none;
    // The mark counts as relayed with the flag set and two known, differing ids. The next three
    // checks each take away one of these: equal ids, flag off, unknown id.
    EXPECT_TRUE(pane::prompt_marks_relayed(at_prompt, true, 100, 200));
    EXPECT_FALSE(pane::prompt_marks_relayed(at_prompt, true, 100, 100));
    EXPECT_FALSE(pane::prompt_marks_relayed(at_prompt, false, 100, 200));
    EXPECT_FALSE(pane::prompt_marks_relayed(at_prompt, true, std::nullopt, 200));
    // A prompt makes probes due even with the flag off and equal ids; without a prompt, the flag
    // and differing ids are both needed.
    EXPECT_TRUE(pane::probes_due(at_prompt, false, 100, 100));
    EXPECT_FALSE(pane::probes_due(none, true, 100, 100));
    EXPECT_TRUE(pane::probes_due(none, true, 100, 200));
    EXPECT_FALSE(pane::probes_due(none, false, 100, 200));
}

TEST(ProbeRules, APouringProgramIsProbedWhenItChangesAndThenAtMostEveryQuarterSecond) {
    using namespace std::chrono_literals;
    pane::ProbePacer pacer;
    // Times are handed to the pacer rather than read from a clock, so the test hits exact
    // milliseconds without sleeping.
    const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    EXPECT_TRUE(pacer.due(false, 200, t0)) << "a new foreground program";
    EXPECT_EQ(pacer.owed(), std::nullopt);
    EXPECT_FALSE(pacer.due(false, 200, t0 + 1ms));
    EXPECT_EQ(pacer.owed(), t0 + 250ms) << "a read held back leaves a probe owed";
    EXPECT_FALSE(pacer.due(false, 200, t0 + 249ms));
    EXPECT_TRUE(pacer.due(false, 300, t0 + 250ms)) << "another group took the terminal";
    EXPECT_EQ(pacer.owed(), std::nullopt) << "a probe pays what was owed";
    EXPECT_TRUE(pacer.due(true, 300, t0 + 251ms)) << "a prompt always looks";
    EXPECT_FALSE(pacer.due(false, 300, t0 + 260ms));
    // The prompt's probe at 251 ms restarted the interval, so the next one is owed at 251 + 250 =
    // 501 ms.
    EXPECT_EQ(pacer.owed(), t0 + 501ms);
    EXPECT_TRUE(pacer.due(false, 300, t0 + 501ms)) << "the same program, looked at again";
    EXPECT_FALSE(pacer.due(false, 300, t0 + 502ms));
    pacer.forgive();
    EXPECT_EQ(pacer.owed(), std::nullopt) << "the shell took the terminal back: nothing to look at";
}

TEST(ProbeRules, HopFromCommandLine) {
    using K = pane::ForegroundHop::Kind;
    // An unreadable command line must stay distinct from a program that is not ssh:
    // adopt_probed_remote keeps a context on Unknown but ends it on NotSsh.
    EXPECT_EQ(pane::hop_from_argv(std::nullopt).kind, K::Unknown);
    EXPECT_EQ(pane::hop_from_argv(std::vector<std::string>{"vim"}).kind, K::NotSsh);
    auto tunnel = pane::hop_from_argv(std::vector<std::string>{"ssh", "-N", "h"});
    // With -N ssh runs no remote command, so it is still ssh but yields no context to adopt.
    EXPECT_EQ(tunnel, (pane::ForegroundHop{K::Ssh, std::nullopt}));
    auto session = pane::hop_from_argv(std::vector<std::string>{"/usr/bin/ssh", "me@h"});
    // The program is matched by its file name, so a full path to ssh works too.
    ASSERT_TRUE(session.context);
    EXPECT_EQ(session.context->target, "me@h");
}

// A real terminal: a child in its own session owns the PTY in the
// foreground, with a command line that looks like an ssh session.
TEST(ForegroundProbes, ReadTheProcessOwningThePty) {
    lorv_testing::TempDir dir;
    // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal, and O_CLOEXEC
    // closes the master in the child at exec.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname returns a buffer that later calls may overwrite, so the name is copied. Both strings
    // are built before the fork, leaving the child only system calls to make.
    std::string slave = ::ptsname(master);
    std::string cwd = dir.path().string();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setsid();
        // The new session has no controlling terminal yet; opening the slave and claiming it with
        // TIOCSCTTY puts the child's group in the foreground.
        int fd = ::open(slave.c_str(), O_RDWR);
        if (fd < 0) ::_exit(1);
        ::ioctl(fd, TIOCSCTTY, 0);
        if (::chdir(cwd.c_str()) != 0) ::_exit(1);
        // A shell runs under the name ssh. To sh, -c introduces the script and me@build1 is its
        // $0; to an ssh parser, -c takes the script as its value and me@build1 is the destination.
        // The trailing ":" keeps the shell from replacing itself with sleep, which would lose this
        // command line.
        const char* argv[] = {"ssh", "-c", "sleep 60; :", "me@build1", nullptr};
        ::execv("/bin/sh", const_cast<char* const*>(argv));
        ::_exit(1);
    }
    // Wait (generously) for the exec to show.
    pane::ForegroundHop hop;
    // Until the exec, the child still shows the test's own command line. 600 tries of 50 ms allow
    // about 30 s.
    for (int i = 0; i < 600 && hop.kind != pane::ForegroundHop::Kind::Ssh; ++i) {
        hop = pane::inspect_foreground_hop(master);
        if (hop.kind != pane::ForegroundHop::Kind::Ssh) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // setsid made the child a group leader, so its group id equals its pid.
    EXPECT_EQ(pane::pty_foreground_pgid(master), child);
    ASSERT_TRUE(hop.context);
    EXPECT_EQ(hop.context->target, "me@build1");
    // The probe reports a resolved path, so the expected one is made canonical in case the temp
    // directory lies behind a symlink.
    EXPECT_EQ(pane::foreground_cwd(master, std::nullopt), std::filesystem::canonical(dir.path()).string());
    EXPECT_EQ(pane::foreground_agent(master, kNoAliases), std::nullopt);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(master);
    EXPECT_EQ(pane::pty_foreground_pgid(-1), std::nullopt);
}
