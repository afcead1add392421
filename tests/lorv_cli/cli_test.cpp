// The grammar, through the built executable: what it accepts, what it
// refuses with status 2, and its help screens.

#include "lorv_cli/cli.hpp"

#include <gtest/gtest.h>

#include "cli_testing.hpp"

namespace {

using lorv_cli::cli::parse;
using lorv_cli_testing::lorv;
using lorv_testing::TempDir;
namespace cli = lorv_cli::cli;

cli::Cli parsed(std::vector<std::string> words) {
    auto p = parse(words);
    EXPECT_TRUE(p.cli) << p.err;
    return p.cli ? *p.cli : cli::Cli{};
}

template <class T>
T verb(std::vector<std::string> words) {
    auto c = parsed(std::move(words));
    if (!c.command || !c.command->get<T>()) {
        ADD_FAILURE() << "other verb";
        return T{};
    }
    return *c.command->get<T>();
}

TEST(CliGrammar, RejectedCommandLinesExitTwo) {
    const std::vector<std::vector<std::string>> rejected = {
        {"split"},
        {"split", "--horizontal", "--vertical"},
        {"capture", "--tail", "0"},
        {"wait", "--interval", "49"},
        {"wait", "--interval", "3600001"},
        {"wait", "--until", "Waiting"},
        {"run", "ls"},
        {"run", "--"},
        {"ws", "rename", "main"},
        {"tab", "close"},
        {"tab", "move", "@2", "-1"},
        {"tab", "move", "@2", "two"},
        {"machine", "connect"},
        {"pane", "close", "--orphans", "%1"},
        {"pane", "ls", "main", "--all"},
        {"ls", "-m", "box"},
        {"ls", "--json", "--json"},
        {"send", "--key", "hello"},
        {"split", "--v", "--ratio", "x"},
        {"ls", "--j"},
    };
    TempDir dir;
    for (const auto& words : rejected) {
        auto r = lorv(dir.path(), words);
        EXPECT_EQ(r.code, 2) << words.front() << " " << r.err;
        EXPECT_TRUE(r.err.starts_with("error: ")) << r.err;
        EXPECT_NE(r.err.find("Usage: lorv"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(CliGrammar, GroupVerbAlonePrintsItsHelpAndExitsTwo) {
    TempDir dir;
    for (std::string group : {"ws", "tab", "pane", "machine", "server"}) {
        auto r = lorv(dir.path(), {group});
        EXPECT_EQ(r.code, 2) << group;
        EXPECT_NE(r.err.find("Usage: lorv " + group), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Commands:"), std::string::npos) << r.err;
    }
    auto r = lorv(dir.path(), {"tab"});
    EXPECT_NE(r.err.find("Tabs within a workspace (@N addresses)"), std::string::npos);
}

TEST(CliGrammar, HelpAndVersionGoToStdoutWithStatusZero) {
    TempDir dir;
    auto v = lorv(dir.path(), {"--version"});
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out, "lorv 26.9.38\n");

    auto h = lorv(dir.path(), {"--help"});
    EXPECT_EQ(h.code, 0);
    EXPECT_TRUE(h.out.starts_with("One name, three artifacts: this CLI, the lorv GUI (lorv-app), and\nlorv-server.\n\n"
                                  "The GUI and this CLI are both clients"))
        << h.out;
    EXPECT_NE(h.out.find("Route to that machine over the local server's existing link"), std::string::npos);

    auto short_help = lorv(dir.path(), {"-h"});
    EXPECT_TRUE(short_help.out.starts_with("A terminal workbench, from the command line\n")) << short_help.out;
    // -h and -V keep their meaning inside a cluster of short flags.
    EXPECT_EQ(lorv(dir.path(), {"-qh"}).out, short_help.out);
    auto clustered = lorv(dir.path(), {"-qV"});
    EXPECT_EQ(clustered.code, 0);
    EXPECT_EQ(clustered.out, "lorv 26.9.38\n");
    auto ls_help = lorv(dir.path(), {"ls", "-qh"});
    EXPECT_EQ(ls_help.code, 0);
    EXPECT_TRUE(ls_help.out.starts_with("This machine on one screen (= lorv ws ls)\n")) << ls_help.out;

    // The help sub-command explains itself, at the root and in a group.
    for (auto words : {std::vector<std::string>{"help", "help"}, {"ws", "help", "help"}}) {
        auto r = lorv(dir.path(), words);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(r.out.starts_with("Print this message or the help of the given subcommand(s)\n")) << r.out;
    }
    EXPECT_EQ(lorv(dir.path(), {"help", "ls", "help"}).code, 2);

    auto tab_move = lorv(dir.path(), {"tab", "help", "move"});
    EXPECT_EQ(tab_move.code, 0);
    EXPECT_TRUE(tab_move.out.starts_with("Move a tab to another position in its workspace")) << tab_move.out;
    EXPECT_NE(tab_move.out.find("<INDEX>"), std::string::npos);

    auto wait = lorv(dir.path(), {"help", "wait"});
    EXPECT_EQ(wait.code, 0);
    EXPECT_NE(wait.out.find("no-agent: Nothing is reporting agent status in this pane — a plain shell, or an agent "
                            "whose hooks are not installed. Watch `Free` for those"),
              std::string::npos)
        << wait.out;
    EXPECT_NE(wait.out.find("[default: waiting,done,exit]"), std::string::npos);
    EXPECT_NE(wait.out.find("[default: 500]"), std::string::npos);

    auto send = lorv(dir.path(), {"send", "--help"});
    EXPECT_NE(send.out.find("Keys: enter, escape, tab, backtab, space, backspace, delete, up, down, right, left, "
                            "home, end, pageup, pagedown, C-<char> (Ctrl), M-<char> (Alt). Aliases: return, cr, esc, "
                            "del, bs, shift-tab, pgup, pgdn, pgdown."),
              std::string::npos)
        << send.out;
    auto split = lorv(dir.path(), {"split", "--help"});
    EXPECT_NE(split.out.find("[aliases: --h]"), std::string::npos) << split.out;
    EXPECT_NE(split.out.find("[default: 0.5]"), std::string::npos) << split.out;
}

TEST(CliGrammar, RecordsOfTheVerbs) {
    auto split = verb<cli::SplitArgs>({"split", "%3", "--vertical"});
    EXPECT_EQ(split.ratio, 0.5f);
    EXPECT_EQ(split.target, "%3");
    EXPECT_EQ(verb<cli::SplitArgs>({"split", "--h", "--ratio=0.25"}).ratio, 0.25f);
    EXPECT_TRUE(verb<cli::SplitArgs>({"split", "--h"}).horizontal);
    EXPECT_EQ(verb<cli::SplitArgs>({"split", "--v", "--ratio", "2"}).ratio, 2.0f);

    using W = cli::WaitState;
    EXPECT_EQ(verb<cli::WaitArgs>({"wait", "%1"}).until, (std::vector{W::Waiting, W::Done, W::Exit}));
    EXPECT_EQ(verb<cli::WaitArgs>({"wait", "%1", "--until", "free"}).until, (std::vector{W::Free}));
    EXPECT_EQ(verb<cli::WaitArgs>({"wait", "--until", "waiting,exit", "--until", "free"}).until,
              (std::vector{W::Waiting, W::Exit, W::Free}));
    EXPECT_EQ(verb<cli::WaitArgs>({"wait", "--interval", "50"}).interval, 50u);
    EXPECT_EQ(verb<cli::WaitArgs>({"wait", "--interval", "3600000", "--timeout", "0"}).timeout, 0u);

    auto run = parsed({"run", "--", "ls", "-q"});
    EXPECT_FALSE(run.quiet);
    EXPECT_EQ(run.command->get<cli::RunArgs>()->cmd, (std::vector<std::string>{"ls", "-q"}));

    auto send = verb<cli::SendArgs>({"send", "%3", "--key", "C-c", "--key", "enter"});
    ASSERT_EQ(send.keys.size(), 2u);
    EXPECT_EQ(send.keys[0].label, "c-c");
    EXPECT_EQ(send.keys[1].label, "enter");
    EXPECT_EQ(verb<cli::SendArgs>({"send", "%3", "--", "-n"}).second, "-n");
    auto none = verb<cli::SendArgs>({"send"});
    EXPECT_FALSE(none.first);

    EXPECT_EQ(verb<cli::CaptureArgs>({"capture", "--tail", "1"}).tail, 1u);

    auto move = verb<cli::tab::Move>({"tab", "move", "@2", "0"});
    EXPECT_EQ(move.index, 0u);
    auto close = verb<cli::pane::Close>({"pane", "close", "%1", "%2", "%3"});
    EXPECT_EQ(close.targets, (std::vector<std::string>{"%1", "%2", "%3"}));
    EXPECT_TRUE(verb<cli::pane::Close>({"pane", "close"}).targets.empty());
    EXPECT_TRUE(verb<cli::pane::Ls>({"pane", "ls", "--all"}).all);
    auto psplit = verb<cli::SplitArgs>({"pane", "split", "--v", "%4"});
    EXPECT_TRUE(psplit.vertical);
    EXPECT_EQ(psplit.target, "%4");
    EXPECT_FALSE(verb<cli::ws::New>({"ws", "new"}).name);
    EXPECT_EQ(verb<cli::ws::New>({"ws", "new", "team"}).name, "team");

    auto global = parsed({"server", "restart", "--hard", "--json"});
    EXPECT_TRUE(global.json);
    EXPECT_TRUE(global.command->get<cli::server::Restart>()->hard);
    auto before = parsed({"-m", "box", "-q", "ls"});
    EXPECT_EQ(before.machine, "box");
    EXPECT_TRUE(before.quiet);
    auto path = parsed({"./somewhere"});
    EXPECT_EQ(path.path, "./somewhere");
    EXPECT_FALSE(path.command);
}

TEST(CliEntry, VerbsThatFailWithoutAServerExitOne) {
    TempDir dir;
    auto stop = lorv(dir.path(), {"ws", "stop", "x"});
    EXPECT_EQ(stop.code, 1);
    EXPECT_EQ(stop.err,
              "lorv: `lorv ws stop` is not implemented yet — the control dialect has no workspace-stop request; it "
              "arrives with the multi-subscriber slice\n");
    auto connect = lorv(dir.path(), {"-q", "machine", "connect", "NAME"});
    EXPECT_EQ(connect.code, 1);
    EXPECT_EQ(connect.err,
              "lorv: managing machine links from the CLI is not implemented yet — use the GUI's connection manager for "
              "now\n");
    auto send = lorv(dir.path(), {"send", "hello"});
    EXPECT_EQ(send.code, 1);
    EXPECT_EQ(send.err, "lorv: not inside a lorv shell — pass an explicit %pane/@tab/workspace\n");
    auto bad_env = lorv(dir.path(), {"capture"}, {{"LORV_PANE", "42x"}});
    EXPECT_EQ(bad_env.err, "lorv: LORV_PANE='42x' is not a pane id; unset it or pass %pane explicitly\n");
    auto invalid_utf8 = lorv(dir.path(), {"capture"}, {{"LORV_PANE", "\xff"}});
    EXPECT_EQ(invalid_utf8.err, "lorv: not inside a lorv shell — pass an explicit %pane/@tab/workspace\n");
}

TEST(CliEntry, SendRefusalsComeBeforeAnyConnection) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"send", "%3"},
         "lorv: send needs TEXT after the pane address, or a --key to press — to type '%3' literally, name the pane "
         "too: send %PANE %3\n"},
        {{"send", "3", "--enter"},
         "lorv: '3' is a bare pane id and --enter has nothing to type — to press Enter in pane 3: send %3 --enter; "
         "to type '3' and press Enter, name the pane too: send %PANE 3 --enter\n"},
        {{"send", "%3x", "hi"}, "lorv: '%3x' is not a pane address — panes look like %42\n"},
        {{"send", "%3x"}, "lorv: '%3x' is not a pane address — panes look like %42\n"},
        {{"send"}, "lorv: send needs TEXT to type or a --key to press\n"},
    };
    for (const auto& c : cases) {
        auto r = lorv(dir.path(), c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
