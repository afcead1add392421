// status, machine ls, agents, events and doctor through the built client
// against a real server.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cli_testing.hpp"
#include "lorv_core/base/json.hpp"

namespace {

using lorv_cli_testing::lorv;
using lorv_cli_testing::Run;
using lorv_testing::TempDir;
namespace json = lorv_core::base::json;

// Gives each test its own directory with a real server running in it, and runs the built client
// against that directory through `run`. The tests compare exit code, stdout and stderr with
// literal text, so a change of column width or wording shows up here.
class Info : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs its commands
    // against a server that did not start.
    void SetUp() override { ASSERT_EQ(server_.started.code, 0) << server_.started.err; }
    lorv_cli_testing::Run run(std::vector<std::string> args, std::vector<std::pair<std::string, std::optional<std::string>>> env = {}) {
        return lorv(dir.path(), std::move(args), std::move(env));
    }

    TempDir dir;

private:
    // Must stay declared after `dir`: members are built in order and destroyed in reverse, so the
    // directory exists before the server starts in it and outlasts the server.
    lorv_cli_testing::Server server_{dir.path()};
};

TEST_F(Info, Status) {
    // `status` and `server status` are two spellings of one verb and have to print the same
    // report.
    for (auto verb : {std::vector<std::string>{"status"}, {"server", "status"}}) {
        auto text = run(verb);
        ASSERT_EQ(text.code, 0) << text.err;
        EXPECT_TRUE(text.out.starts_with("SERVER\npid      ")) << text.out;
        // The leading newline ties each label to the start of a line. Rows that end in a newline
        // are pinned to their full value, while uptime and build vary and are matched by label
        // alone.
        for (std::string row : std::vector<std::string>{"\nuptime   ", "\npanes    0\n", "\ndialect  control v9, protocol v6\n",
                                                        "\nbuild    ", "\nsocket   " + (dir / "control.sock").string() + "\n"})
            EXPECT_NE(text.out.find(row), std::string::npos) << row << " in\n"
                                                             << text.out;

        // `verb` is a copy, so it can be changed here: {"server", "status"} becomes {"--json",
        // "server", "status"}, with the flag ahead of the verb.
        verb.insert(verb.begin(), "--json");
        auto j = run(verb);
        ASSERT_EQ(j.code, 0) << j.err;
        auto v = json::parse(j.out);
        ASSERT_TRUE(v) << j.out;
        std::vector<std::string> keys;
        for (auto& [k, _] : v->items()) keys.push_back(k);
        // Comparing vectors checks the order of the keys as well as their presence, so a new,
        // missing or moved key fails.
        EXPECT_EQ(keys, (std::vector<std::string>{"pid", "uptime_secs", "panes", "control_version",
                                                  "protocol_version", "build", "socket", "layout_write_error"}));
        EXPECT_TRUE((*v)["layout_write_error"].is_null()) << "the layout is saved";
        EXPECT_EQ((*v)["panes"], 0);
        EXPECT_EQ((*v)["control_version"], 9);
        EXPECT_EQ((*v)["protocol_version"], 6);
    }
}

TEST_F(Info, MachineLsAndAgentsOnAQuietServer) {
    // The text table has a row for the local machine, while the JSON list below stays empty on the
    // same server.
    EXPECT_EQ(run({"machine", "ls"}).out, "MACHINE  KIND   CONNECTED\nlocal    local  yes\n");
    EXPECT_EQ(run({"--json", "machine", "ls"}).out, "{\"machines\":[]}\n");

    // From here on a shell is running, and `agents` still has nothing to list: an ordinary shell
    // does not count as an agent.
    ASSERT_EQ(run({"new"}).code, 0);
    auto agents = run({"agents"});
    EXPECT_EQ(agents.code, 0) << agents.err;
    EXPECT_EQ(agents.out, "no agents reporting status\n");
    EXPECT_EQ(run({"--json", "agents"}).out, "{\"agents\":[]}\n");
}

TEST_F(Info, DoctorWithAServer) {
    auto text = run({"doctor"});
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_TRUE(text.out.starts_with("CHECK            RESULT\nLORV_CONFIG_DIR  set (" + dir.path().string() + ")\n"))
        << text.out;
    EXPECT_NE(text.out.find("\nserver           ok (build "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\ndialect          ok (control v9, protocol v6)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\nstatus           pid "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\nmachine links    0 known, 0 connected\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\nagent hooks      "), std::string::npos) << text.out;
    // LORV_CONFIG_DIR is set, so the not-inside-a-shell line stays away.
    EXPECT_EQ(text.out.find("not inside"), std::string::npos) << text.out;

    // The extra variables imitate a call from inside a pane. They are passed as pane, then
    // workspace, and the report prints them the other way round.
    auto inside = run({"doctor"}, {{"LORV_PANE", "%1"}, {"LORV_WS", "w"}});
    EXPECT_NE(inside.out.find("\nLORV_WS          set (w)\nLORV_PANE        set (%1)\n"), std::string::npos)
        << inside.out;
    EXPECT_EQ(inside.out.find("not inside"), std::string::npos) << inside.out;

    auto j = run({"--json", "doctor"});
    EXPECT_EQ(j.code, 0) << j.err;
    auto v = json::parse(j.out);
    ASSERT_TRUE(v) << j.out;
    EXPECT_EQ((*v)["server"]["reachable"], true);
    EXPECT_EQ((*v)["server"]["dialect_ok"], true);
    // This call passes neither LORV_WS nor LORV_PANE, so both flags are false. Whole objects are
    // compared, so an extra key in the context fails too.
    EXPECT_EQ((*v)["context"], json::parse(R"({"config_dir":true,"workspace":false,"pane":false})").value());
}

TEST(InfoOffline, DoctorWithoutAServer) {
    TempDir dir;
    auto text = lorv(dir.path(), {"doctor"});
    // The report still goes to stdout when the server is unreachable. Exit code 1 and the line on
    // stderr are what tell a script about it.
    EXPECT_EQ(text.code, 1);
    EXPECT_EQ(text.err, "lorv: doctor: the server is unreachable\n");
    EXPECT_TRUE(text.out.starts_with("CHECK            RESULT\nLORV_CONFIG_DIR  set (" + dir.path().string() +
                                     ")\nLORV_WS          missing\nLORV_PANE        missing\nserver           "
                                     "unreachable — could not reach the lorv server on this machine"))
        << text.out;
    auto j = lorv(dir.path(), {"--json", "doctor"});
    EXPECT_EQ(j.code, 1);
    // Without a connection the server object carries `reachable` alone: the `dialect_ok` key seen
    // with a running server is left out, not set to false.
    EXPECT_EQ(j.out, "{\"context\":{\"config_dir\":true,\"workspace\":false,\"pane\":false},\"server\":{\"reachable\":"
                     "false},\"hooks\":{\"installed\":[],\"outdated\":[],\"not_installed\":[]}}\n");
    auto events = lorv(dir.path(), {"--json", "events"});
    EXPECT_EQ(events.code, 1);
    EXPECT_EQ(events.out, "");
    EXPECT_TRUE(events.err.starts_with("lorv: ")) << events.err;
}

// `lorv events` follows the stream until the server goes away; its
// output lands in a file so the test can see it while it runs. -q does not
// silence the stream, only the final (empty) report.
TEST(InfoEvents, StreamEndsWithTheServer) {
    TempDir dir;
    for (bool as_json : {true, false}) {
        // Lives for one pass of the loop, so the second format gets a server of its own in the
        // same directory.
        lorv_cli_testing::Server server(dir.path());
        ASSERT_EQ(server.started.code, 0) << server.started.err;
        auto file = dir / (as_json ? "events.json" : "events.txt");
        // Written by the thread and read after the join, which is what makes the unsynchronised
        // access valid.
        lorv_cli_testing::Run follower;
        // Captures locals by reference, so the thread has to be joined before they go. Keep ASSERT
        // macros out of the stretch up to the join: returning with a joinable thread ends the
        // whole test program.
        std::thread t([&] {
            lorv_core::platform::process::Command c;
            c.program = "/bin/sh";
            // The shell is there for the redirection. `$0` is the client and `$1` the output file,
            // both quoted against spaces, and `exec` puts the client in the shell's place so that
            // the status below is its own.
            c.args = {"-c", "exec \"$0\" " + std::string(as_json ? "--json" : "-q") + " events > \"$1\"",
                      lorv_testing::program("lorv").string(), file.string()};
            c.env = {{"LORV_CONFIG_DIR", dir.path().string()}};
            c.timeout = std::chrono::seconds(120);
            auto out = lorv_core::platform::process::run(c);
            // A follower killed by a signal is reported the way shells do it: signal 15 gives 143,
            // which the check for 0 below then rejects.
            if (out) follower = {out->code.value_or(128 + out->signal), out->out, out->err};
        });
        // Layout edits until the follower has seen one, then the server
        // goes: the stream ends and the verb with it, status 0.
        for (int i = 0; i < 300; ++i) {
            // The edit is repeated because one made before the follower has subscribed may never
            // reach it.
            lorv(dir.path(), {"ws", "new"});
            // The shell creates the file empty before the client starts, so existence alone proves
            // nothing. The existence test comes first because `file_size` throws on a missing
            // file.
            if (std::filesystem::exists(file) && std::filesystem::file_size(file) > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        lorv(dir.path(), {"server", "stop"});
        t.join();
        EXPECT_EQ(follower.code, 0) << follower.err;
        std::string seen = lorv_testing::read_file(file);
        ASSERT_FALSE(seen.empty());
        std::size_t start = 0;
        while (start < seen.size()) {
            auto end = seen.find('\n', start);
            // A last line without its newline means the stream was cut in the middle of a record,
            // and that fails here.
            ASSERT_NE(end, std::string::npos) << seen;
            std::string line = seen.substr(start, end - start);
            start = end + 1;
            if (!as_json) {
                // `ws new` is the one edit made while following, so no other kind of delta is
                // expected.
                EXPECT_TRUE(line.starts_with("workspace ") && line.find(" layout: WorkspaceCreated") != std::string::npos)
                    << line;
                continue;
            }
            auto v = json::parse(line);
            ASSERT_TRUE(v) << line;
            EXPECT_TRUE(v->is_object() && v->contains("layout")) << line;
        }
    }
}

}  // namespace
