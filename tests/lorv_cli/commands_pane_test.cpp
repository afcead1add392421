// run, send and capture through the built client against real panes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "background.hpp"
#include "cli_testing.hpp"
#include "lorv_cli/commands.hpp"
#include "lorv_core/base/json.hpp"
#include "lorv_core/client/pane_client.hpp"

namespace {

using lorv_cli_testing::lorv;
using lorv_testing::TempDir;
namespace pane = lorv_core::client::pane;
namespace json = lorv_core::base::json;

std::uint64_t spawn(const TempDir& dir, std::string script) {
    pane::PaneClient client(pane::PaneClient::Path{dir / "daemon.sock"});
    auto s = client.spawn({.size = {120, 30, 8, 16},
                           .shell = lorv_core::wire::protocol::ShellSpec{"/bin/sh", {"-c", std::move(script)}, false}});
    EXPECT_TRUE(s) << s.error().to_string();
    if (!s) return 0;
    auto id = s->pane_id();
    EXPECT_TRUE(std::move(*s).detach());
    return id;
}

// Captures until the text holds `needle` (the pane's output arrives in its
// own time).
lorv_cli_testing::Run capture_until(const TempDir& dir, std::vector<std::string> args, const std::string& needle) {
    lorv_cli_testing::Run r;
    for (int i = 0; i < 300; ++i) {
        r = lorv(dir.path(), args);
        if (r.out.find(needle) != std::string::npos) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return r;
}

// A real server in a private configuration directory.
class LivePanes : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(server_.started.code, 0) << server_.started.err; }
    // Starts a pane running the script; its address.
    std::string start_pane(std::string script) { return "%" + std::to_string(spawn(dir, std::move(script))); }

    TempDir dir;

private:
    lorv_cli_testing::Server server_{dir.path()};
};

TEST_F(LivePanes, RunPassesTheCommandsOutputAndStatusThrough) {
    auto r = lorv(dir.path(), {"run", "--", "sh", "-c", "printf 'out here'; exit 3"});
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.out.find("out here"), std::string::npos);

    auto j = lorv(dir.path(), {"--json", "run", "--", "sh", "-c", "exit 4"});
    EXPECT_EQ(j.code, 4) << j.err;
    auto last = j.out.substr(j.out.rfind('{'));
    auto v = json::parse(last);
    ASSERT_TRUE(v) << j.out;
    EXPECT_EQ((*v)["exit"], 4);
    EXPECT_EQ((*v)["exit_code_known"], true);
    EXPECT_EQ((*v)["kept"], false);
    EXPECT_TRUE(last.starts_with("{\"pane\":")) << last;
}

TEST_F(LivePanes, RunInARelativeDirectoryIsTheClients) {
    std::filesystem::create_directories(dir / "sub");
    auto r = lorv(dir.path(), {"run", "--cwd", "sub", "--", "pwd"}, {}, dir.path().string());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find((dir / "sub").string()), std::string::npos) << r.out;
}

// A directory typed for this computer must be there: a missing one stops
// the verb before anything starts, instead of a shell opening elsewhere.
TEST_F(LivePanes, TypedDirectoriesMustExistHere) {
    std::filesystem::create_directories(dir / "home" / "sub");
    lorv_testing::write_file(dir / "file", "x");
    auto ws = lorv(dir.path(), {"ws", "new", "here"});
    ASSERT_EQ(ws.code, 0) << ws.err;
    const std::string missing = "lorv: opening " + (dir / "nope").string() + ": No such file or directory (os error 2)\n";
    const std::string not_dir = "lorv: " + (dir / "file").string() + " is not a directory\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"run", "--cwd", "nope", "--", "pwd"}, missing},
        {{"run", "--cwd", (dir / "nope").string(), "--", "pwd"}, missing},
        {{"run", "--cwd", "file", "--", "pwd"}, not_dir},
        {{"new", "nope"}, missing},
        {{"new", "file"}, not_dir},
        {{"tab", "new", "here", "--cwd", "nope"}, missing},
    };
    for (const auto& c : cases) {
        auto r = lorv(dir.path(), c.args, {}, dir.path().string());
        EXPECT_EQ(r.code, 1) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.out, "") << c.args[0] << " " << c.args[1];
    }
    // Nothing was started or made on the way.
    EXPECT_EQ(lorv(dir.path(), {"--json", "pane", "ls", "--all"}).out, "{\"panes\":[],\"orphans\":0}\n");
    auto listed = json::parse(lorv(dir.path(), {"--json", "ls"}).out);
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)["workspaces"].size(), 1u);

    // A leading "~" is the home directory.
    auto home = (dir / "home").string();
    auto tilde = lorv(dir.path(), {"run", "--cwd", "~/sub", "--", "pwd"});
    EXPECT_EQ(tilde.code, 0) << tilde.err;
    EXPECT_NE(tilde.out.find(home + "/sub"), std::string::npos) << tilde.out;
    auto bare = lorv(dir.path(), {"run", "--cwd", "~", "--", "pwd"});
    EXPECT_EQ(bare.code, 0) << bare.err;
    EXPECT_NE(bare.out.find(home), std::string::npos) << bare.out;
    auto made = lorv(dir.path(), {"--json", "new", "~/sub/"});
    ASSERT_EQ(made.code, 0) << made.err;
    std::string id = json::parse(made.out)->at("id");
    auto panes = json::parse(lorv(dir.path(), {"--json", "pane", "ls", id}).out);
    ASSERT_TRUE(panes);
    ASSERT_EQ((*panes)["panes"].size(), 1u);
    EXPECT_EQ((*panes)["panes"][0]["cwd"], home + "/sub");
}

TEST(LorvRun, KeepNeedsAWorkspaceBeforeAnythingStarts) {
    TempDir dir;
    const std::string msg =
        "lorv: `run --keep` keeps the pane alive, so it must be filed into a workspace — pass --ws, or run inside a "
        "lorv shell where $LORV_WS names one\n";
    auto r = lorv(dir.path(), {"run", "--keep", "--", "true"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, msg);
    auto bad_ws = lorv(dir.path(), {"run", "--keep", "--", "true"}, {{"LORV_WS", "notauuid"}});
    EXPECT_EQ(bad_ws.err, msg);
}

// The last line of a run's output: its JSON report (the command's own
// output streams before it).
json::Value run_report(const lorv_cli_testing::Run& r) {
    auto v = json::parse(r.out.substr(r.out.rfind('{')));
    EXPECT_TRUE(v) << r.out << r.err;
    return v ? *v : json::Value();
}

// `lorv --json pane ls --all`, polled until it lists `count` panes: a pane
// is hung up without an answer, so it leaves the server's list a moment
// after its client is done.
json::Value running_once(const TempDir& dir, std::size_t count) {
    json::Value all;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < until;) {
        auto v = json::parse(lorv(dir.path(), {"--json", "pane", "ls", "--all"}).out);
        EXPECT_TRUE(v);
        if (!v) break;
        all = *v;
        if (all["panes"].size() == count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return all;
}

TEST_F(LivePanes, RunKeepFilesThePaneIntoTheWorkspaceAndLeavesIt) {
    auto made = lorv(dir.path(), {"ws", "new", "work"});
    ASSERT_EQ(made.code, 0) << made.err;
    std::string ws = made.out.substr(0, 36);
    lorv_cli_testing::EventFollower follower(dir.path(), dir / "events.json", true);
    int n = 0;
    ASSERT_TRUE(follower.wait_for("\"sync-", [&] {
        lorv(dir.path(), {"ws", "rename", ws, "sync-" + std::to_string(++n)});
    })) << follower.errors();
    std::string name = "sync-" + std::to_string(n);

    auto r = lorv(dir.path(), {"--json", "run", "--keep", "--ws", name, "--", "sh", "-c", "printf kept-output; exit 5"});
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_NE(r.out.find("kept-output"), std::string::npos) << r.out;
    auto v = run_report(r);
    std::uint64_t pane = v["pane"];
    EXPECT_EQ(v["exit"], 5);
    EXPECT_EQ(v["exit_code_known"], true);
    EXPECT_EQ(v["kept"], true);

    // The pane outlives its command, filed as the workspace's last tab, and
    // still shows what the command printed.
    auto tabs = json::parse(lorv(dir.path(), {"--json", "tab", "ls", ws}).out);
    ASSERT_TRUE(tabs);
    ASSERT_EQ((*tabs)["tabs"].size(), 1u);
    EXPECT_EQ((*tabs)["tabs"][0]["panes"], json::Value::array({json::Value(pane)}));
    auto all = json::parse(lorv(dir.path(), {"--json", "pane", "ls", "--all"}).out);
    ASSERT_TRUE(all);
    ASSERT_EQ((*all)["panes"].size(), 1u) << all->dump();
    EXPECT_EQ((*all)["panes"][0]["pane"], pane);
    EXPECT_EQ((*all)["panes"][0]["workspace"], ws);
    EXPECT_EQ((*all)["panes"][0]["live"], false);
    // It stays: asked again a little later, it is still there.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(json::parse(lorv(dir.path(), {"--json", "pane", "ls", "--all"}).out)->at("panes").size(), 1u);
    EXPECT_NE(lorv(dir.path(), {"capture", "%" + std::to_string(pane)}).out.find("kept-output"), std::string::npos);

    auto file = json::parse(lorv_testing::read_file(dir / "machine.json"));
    ASSERT_TRUE(file);
    auto& tab = (*file)["workspaces"][0]["tabs"][0];
    EXPECT_EQ(tab["id"], (*tabs)["tabs"][0]["id"]);
    EXPECT_EQ(tab["root"], *json::parse("{\"Leaf\":{\"pane\":" + std::to_string(pane) + "}}"));

    // Without --keep the pane goes when its command ends, and no tab is made;
    // --ws still tells the command its workspace.
    auto plain = lorv(dir.path(), {"run", "--ws", ws.substr(0, 8), "--", "sh", "-c", "printf 'ws=%s' \"$LORV_WS\""});
    EXPECT_EQ(plain.code, 0) << plain.err;
    EXPECT_NE(plain.out.find("ws=" + ws), std::string::npos) << plain.out;
    auto after = running_once(dir, 1);
    EXPECT_EQ(after["panes"].size(), 1u) << after.dump();
    EXPECT_EQ(json::parse(lorv(dir.path(), {"--json", "tab", "ls", ws}).out)->at("tabs").size(), 1u);

    // Inside a lorv shell LORV_WS is the workspace.
    auto inside = lorv(dir.path(), {"--json", "run", "--keep", "--", "true"}, {{"LORV_WS", ws}});
    EXPECT_EQ(inside.code, 0) << inside.err;
    std::uint64_t second = run_report(inside)["pane"];
    auto two = json::parse(lorv(dir.path(), {"--json", "tab", "ls", ws}).out);
    ASSERT_TRUE(two);
    ASSERT_EQ((*two)["tabs"].size(), 2u);
    EXPECT_EQ((*two)["tabs"][1]["panes"], json::Value::array({json::Value(second)}));

    // A workspace that does not resolve stops the verb before anything runs.
    auto missing = lorv(dir.path(), {"run", "--keep", "--ws", "nosuch", "--", "sh", "-c", "printf ran"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "lorv: no workspace named 'nosuch' — `lorv ls` lists them\n");
    auto count = running_once(dir, 2);
    EXPECT_EQ(count["panes"].size(), 2u) << count.dump();

    // Both kept panes were announced as new tabs of the workspace.
    lorv(dir.path(), {"ws", "rename", ws, "end"});
    ASSERT_TRUE(follower.wait_for("\"end\""));
    follower.stop();
    std::vector<std::uint64_t> created;
    std::string seen = follower.text();
    std::size_t start = 0;
    while (true) {
        auto end = seen.find('\n', start);
        if (end == std::string::npos) break;
        auto e = json::parse(seen.substr(start, end - start));
        start = end + 1;
        ASSERT_TRUE(e) << seen;
        if (!e->contains("layout")) continue;
        EXPECT_EQ((*e)["layout"]["workspace"], ws);
        auto& d = (*e)["layout"]["delta"];
        if (d.is_object() && d.contains("tab_created"))
            created.push_back(d["tab_created"]["tab"]["root"]["Leaf"]["pane"]);
    }
    EXPECT_EQ(created, (std::vector<std::uint64_t>{pane, second})) << seen;

    // Removing the workspace hangs the kept panes up with it.
    EXPECT_EQ(lorv(dir.path(), {"ws", "rm", ws}).code, 0);
    EXPECT_EQ(running_once(dir, 0)["panes"].size(), 0u);
}

// Interrupting `lorv run` ends the command in its pane (a kept one runs on in
// its tab) and exits as the signal says; no pane is left behind.
TEST_F(LivePanes, InterruptedRunEndsItsCommand) {
    auto made = lorv(dir.path(), {"ws", "new", "keep"});
    ASSERT_EQ(made.code, 0) << made.err;
    struct Case {
        int signal;
        int exit;
        bool keep;
    };
    const std::vector<Case> cases = {
        {SIGINT, 130, false}, {SIGTERM, 143, false}, {SIGHUP, 129, false}, {SIGINT, 130, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "signal " << c.signal << (c.keep ? " --keep" : ""));
        auto pid_file = dir / "pid";
        std::filesystem::remove(pid_file);
        std::vector<std::string> words{"run"};
        if (c.keep) words.insert(words.end(), {"--keep", "--ws", "keep"});
        words.insert(words.end(), {"--", "sh", "-c", "echo $$ > " + pid_file.string() + "; echo started; exec sleep 1000"});
        lorv_cli_testing::Background run(dir.path(), dir / "run.out", words);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.wait_for("started")) << run.errors();
        pid_t command = std::stoi(lorv_testing::read_file(pid_file));

        int status = run.stop(c.signal);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.exit) << run.errors();
        auto all = running_once(dir, c.keep ? 1 : 0);
        if (c.keep) {
            EXPECT_NE(run.errors().find("keeps running in its tab"), std::string::npos) << run.errors();
            ASSERT_EQ(all["panes"].size(), 1u) << all.dump();
            EXPECT_EQ(all["panes"][0]["live"], true);
            EXPECT_EQ(all["orphans"], 0);
            EXPECT_FALSE(lorv_cli_testing::process_gone(command));
            EXPECT_EQ(lorv(dir.path(), {"ws", "rm", "keep"}).code, 0);
        } else {
            EXPECT_EQ(all["panes"].size(), 0u) << all.dump();
            EXPECT_NE(run.errors().find("was ended"), std::string::npos) << run.errors();
        }
        EXPECT_TRUE(lorv_cli_testing::gone_in_time(command));
    }
}

// Under `nohup` the hang-up stays ignored: the client goes on streaming and
// the next signal ends it. Both arrive before the client reads either, and
// a hang-up it took would be read first.
TEST_F(LivePanes, IgnoredHangUpLeavesTheRunGoing) {
    auto pid_file = dir / "pid";
    lorv_cli_testing::Background run(
        dir.path(), dir / "run.out",
        {"run", "--", "sh", "-c", "echo $$ > " + pid_file.string() + "; echo started; exec sleep 1000"}, {SIGHUP});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for("started")) << run.errors();
    pid_t command = std::stoi(lorv_testing::read_file(pid_file));
    ::kill(run.pid(), SIGHUP);
    int status = run.stop(SIGINT);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 130) << run.errors();
    EXPECT_TRUE(lorv_cli_testing::gone_in_time(command));
    EXPECT_EQ(running_once(dir, 0)["panes"].size(), 0u);
}

// A reader of the streamed output that goes away ends the client as a
// closed pipe does, and the command with it.
TEST_F(LivePanes, RunEndsItsCommandWhenItsReaderGoes) {
    auto fifo = dir / "out.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    auto pid_file = dir / "pid";
    lorv_cli_testing::Background run(
        dir.path(), fifo,
        {"run", "--", "sh", "-c",
         "echo $$ > " + pid_file.string() + "; while :; do echo line; sleep 0.1; done"});
    ASSERT_TRUE(run.started());
    std::string seen;
    for (int i = 0; i < 600 && seen.find("line") == std::string::npos; ++i) {
        pollfd fd{reader, POLLIN, 0};
        if (::poll(&fd, 1, 100) <= 0) continue;
        char buf[256];
        auto n = ::read(reader, buf, sizeof buf);
        if (n > 0) seen.append(buf, static_cast<std::size_t>(n));
    }
    ASSERT_NE(seen.find("line"), std::string::npos) << run.errors();
    pid_t command = std::stoi(lorv_testing::read_file(pid_file));
    ::close(reader);

    int status = run.wait();
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << status << " " << run.errors();
    EXPECT_TRUE(lorv_cli_testing::gone_in_time(command));
    EXPECT_EQ(running_once(dir, 0)["panes"].size(), 0u);
}

TEST_F(LivePanes, SendTypesTextAndKeysAndCaptureReadsThemBack) {
    std::string pane = start_pane("read x; printf 'got:%s\\n' \"$x\"; read y; printf 'second:%s\\n' \"$y\"; sleep 60");
    std::string id = pane.substr(1);

    auto sent = lorv(dir.path(), {"--json", "send", pane, "hello", "--enter"});
    ASSERT_EQ(sent.code, 0) << sent.err;
    EXPECT_EQ(sent.out, "{\"pane\":" + id + ",\"sent\":\"hello\",\"enter\":true,\"keys\":[\"enter\"]}\n");
    auto got = capture_until(dir, {"capture", pane, "--plain"}, "got:hello");
    EXPECT_NE(got.out.find("got:hello"), std::string::npos) << got.out;

    // Inside the pane: LORV_PANE names it; keys go one by one.
    auto keys = lorv(dir.path(), {"send", "abc", "--key", "enter"}, {{"LORV_PANE", id}});
    ASSERT_EQ(keys.code, 0) << keys.err;
    EXPECT_TRUE(keys.out.empty());
    auto second = capture_until(dir, {"capture", pane, "--plain", "--tail", "1"}, "second:abc");
    EXPECT_EQ(second.out, "second:abc\n");

    auto raw = lorv(dir.path(), {"--json", "capture", pane});
    auto v = json::parse(raw.out);
    ASSERT_TRUE(v) << raw.out;
    EXPECT_EQ((*v)["pane"], std::stoull(id));
    EXPECT_NE((*v)["text"].get<std::string>().find("got:hello\r\n"), std::string::npos);
    EXPECT_EQ((*v)["bytes"], (*v)["text"].get<std::string>().size());
}

// Printed as text, a capture goes out as it arrived: the same text the
// report holds, invalid bytes decoded to U+FFFD, a line feed added only
// when the output does not end with one.
TEST_F(LivePanes, CaptureAsTextIsTheReportsText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"printf 'one\\ntwo\\n'", "two\r\n"},
        {"printf 'caf\\303\\251 bad:\\377\\376 end'", " end"},
        {"printf 'cut:\\342\\202'", "cut:"},
        // Long lines of three-byte characters, starting at each offset
        // of the character.
        {"yes \"$(printf '\\342\\202\\254')\" | head -n 30000 | tr -d '\\n'; printf ' end0'", " end0"},
        {"printf x; yes \"$(printf '\\342\\202\\254')\" | head -n 30000 | tr -d '\\n'; printf ' end1'", " end1"},
        {"printf xx; yes \"$(printf '\\342\\202\\254')\" | head -n 30000 | tr -d '\\n'; printf ' end2'", " end2"},
    };
    for (const auto& [script, needle] : cases) {
        std::string pane = start_pane(script + "; sleep 60");
        auto text = capture_until(dir, {"capture", pane}, needle);
        ASSERT_EQ(text.code, 0) << text.err;
        auto report = json::parse(lorv(dir.path(), {"--json", "capture", pane}).out);
        ASSERT_TRUE(report) << script;
        std::string want = (*report)["text"].get<std::string>();
        if (!want.ends_with('\n')) want += '\n';
        EXPECT_EQ(text.out, want) << script;
    }
}

TEST_F(LivePanes, CapturePlainJoinsSoftWrappedLines) {
    std::string pane = start_pane("printf 'start\\n'; printf '%0150d\\n' 7; printf 'abc\\rX\\n'; sleep 60");
    auto r = capture_until(dir, {"capture", pane, "--plain"}, "Xbc");
    EXPECT_EQ(r.out, "start\n" + std::string(149, '0') + "7\nXbc\n");
}

TEST_F(LivePanes, CaptureOfABlankScreenIsReportedButNotAnError) {
    std::string pane = start_pane("printf 'gone'; printf '\\033[2J\\033[H'; sleep 60");
    lorv_cli_testing::Run r;
    for (int i = 0; i < 300; ++i) {
        r = lorv(dir.path(), {"capture", pane, "--plain"});
        if (!r.err.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(r.err.starts_with("lorv: capture " + pane + ": ")) << r.err;
    EXPECT_NE(r.err.find(" bytes replayed and the grid they drive is blank — this empty result is the pane's screen, "
                         "not a capture that came back short\n"),
              std::string::npos)
        << r.err;
}

TEST_F(LivePanes, ProcsListsThePanesProcesses) {
    std::string pane = start_pane("sleep 60");
    auto r = capture_until(dir, {"procs", pane}, "sleep");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("PID")) << r.out;
    EXPECT_NE(r.out.find("sleep"), std::string::npos) << r.out;
    auto j = lorv(dir.path(), {"--json", "procs", pane});
    EXPECT_TRUE(j.out.starts_with("{\"procs\":[")) << j.out;
    EXPECT_NE(j.out.find("\"ports\":"), std::string::npos);
    EXPECT_NE(j.out.find("\"probe\":"), std::string::npos);
}

// A pane resized after its output (a window attaching at its own size)
// starts a segment of the replay; the screen is still the one that output
// drew, as the window shows it.
TEST(LorvCapture, ThePlainScreenKeepsWhatCameBeforeTheLastResize) {
    using lorv_cli::commands::replay_screen_plain;
    using Seg = lorv_cli::backend::CaptureSegment;
    const Seg before{"$ echo before\r\nbefore=1\r\n$ ", {.cols = 80, .rows = 24}};
    struct Case {
        const char* name;
        std::vector<Seg> segments;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"one segment", {before}, "$ echo before\nbefore=1\n$"},
        {"a wider size with the prompt drawn again", {before, Seg{"\r\x1b[K$ ", {.cols = 100, .rows = 30}}}, "$ echo before\nbefore=1\n$"},
        {"an empty segment after a resize", {before, Seg{"", {.cols = 100, .rows = 30}}}, "$ echo before\nbefore=1\n$"},
        {"a shorter size pushes the top lines off the screen",
         {Seg{"a\r\nb\r\nc\r\nd", {.cols = 20, .rows = 4}}, Seg{"", {.cols = 20, .rows = 2}}},
         "c\nd"},
        {"lines scrolled by the last segment stay", {Seg{"top", {.cols = 20, .rows = 2}}, Seg{"\r\nx\r\ny\r\nz", {.cols = 20, .rows = 2}}}, "top\nx\ny\nz"},
        {"nothing at all", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(replay_screen_plain(c.segments), c.want) << c.name;
}

TEST(LorvCapture, TailKeepsTheLastLines) {
    using lorv_cli::commands::tail_lines;
    EXPECT_EQ(tail_lines("a\nb\nc\n", 2), "b\nc\n");
    EXPECT_EQ(tail_lines("a\nb\nc\n", 0), "c\n");
    EXPECT_EQ(tail_lines("a\nb\nc\n", 10), "a\nb\nc\n");
    EXPECT_EQ(tail_lines("a\nb", 1), "b");
}

}  // namespace
