// Verbs run with no server on this configuration directory: each fails
// with the reason, or reports (doctor) and sets its own status.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "cli_testing.hpp"
#include "lorv_core/base/json.hpp"

#include <chrono>
#include <thread>

namespace {

using lorv_cli_testing::lorv;
using lorv_testing::TempDir;

// Ends at the colon because the reason that follows can differ from run to run, so the checks
// compare this only as a prefix of stderr.
constexpr std::string_view kUnreachable =
    "lorv: could not reach the lorv server on this machine — `lorv server start` brings one up: ";

// Socket files a server left behind when it died: connecting is refused.
void leave_stale_sockets(const std::filesystem::path& dir) {
    // Both names are needed because verbs differ in the channel they meet first; with one file
    // missing, some of them would meet an absent socket and not a refused one.
    for (const char* name : {"daemon.sock", "control.sock"}) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string path = (dir / name).string();
        // Strictly less, so that the terminating NUL copied by the size() + 1 below still fits in
        // sun_path.
        ASSERT_LT(path.size(), sizeof addr.sun_path);
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        // bind creates the socket file, and closing the descriptor does not remove it. With no
        // listen and no owner left, a later connect finds the file but is refused.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
}

// Each command line fails as no server being there, and says how to start
// one.
void expect_unreachable(const std::filesystem::path& dir, const std::vector<std::vector<std::string>>& verbs) {
    // Results are matched to verbs by index, so runs[i] belongs to verbs[i].
    auto runs = lorv_cli_testing::lorv_each(dir, verbs);
    for (std::size_t i = 0; i < verbs.size(); ++i) {
        // Joins the words to label a failure, for example "ws ls " for {"ws", "ls"}. The checks
        // are EXPECT, so one bad verb does not hide the ones after it.
        std::string what;
        for (const auto& w : verbs[i]) what += w + " ";
        EXPECT_EQ(runs[i].code, 1) << what;
        EXPECT_TRUE(runs[i].err.starts_with(kUnreachable)) << what << ": " << runs[i].err;
        // Stdout must stay empty even for the --json line: the error goes to stderr alone.
        EXPECT_TRUE(runs[i].out.empty()) << what << ": " << runs[i].out;
    }
}

// Every verb that needs the server says that none runs and how to start
// one, whichever channel it meets first.
TEST(LorvOffline, ServerVerbsFailWithTheConnectionError) {
    TempDir dir;
    expect_unreachable(
        dir.path(),
        {
            {"ls"},
            {"ws", "ls"},
            {"status"},
            {"server", "status"},
            {"machine", "ls"},
            {"agents"},
            {"-q", "events"},
            {"--json", "events"},
            {"new"},
            {"ws", "new", "x"},
            {"ws", "tree", "x"},
            {"ws", "rm", "x"},
            {"tab", "ls", "x"},
            {"tab", "new", "x"},
            {"tab", "close", "@1"},
            {"pane", "ls"},
            {"pane", "ls", "--all"},
            {"pane", "close", "%1"},
            {"pane", "close", "--orphans"},
            {"split", "%1", "--v"},
            {"wait", "%3", "--timeout", "0"},
            {"run", "--", "true"},
            {"send", "%1", "hi"},
            {"send", "%1", "--key", "enter"},
            {"capture", "%1"},
            {"capture", "%1", "--plain"},
            {"procs", "%1"},
            {"-m", "box", "ls"},
            {"-m", "box", "capture", "%1"},
            {"-m", "box", "run", "--", "true"},
        });
}

// The sockets a server left when it died count as no server, on both
// channels.
TEST(LorvOffline, SocketsOfADeadServerMeanNoServer) {
    TempDir dir;
    leave_stale_sockets(dir.path());
    expect_unreachable(dir.path(), {{"ls"}, {"-q", "events"}, {"new"}, {"pane", "ls", "--all"}, {"run", "--", "true"}, {"send", "%1", "hi"}, {"capture", "%1"}, {"procs", "%1"}});
}

TEST(LorvOffline, DoctorReportsAnUnreachableServer) {
    TempDir dir;
    // nullopt takes the variable out of the child's environment, which is why the report below
    // says "missing". HOME is the temporary directory, so the real home cannot influence the
    // result.
    auto r = lorv(dir.path(), {"doctor"}, {{"LORV_CONFIG_DIR", std::nullopt}, {"HOME", dir.path().string()}});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "lorv: doctor: the server is unreachable\n");
    // The value column starts after 17 characters: the longest label, LORV_CONFIG_DIR, has 15,
    // plus two spaces. The match stops before the reason for the failed connection, whose wording
    // is not fixed here.
    EXPECT_TRUE(r.out.starts_with("CHECK            RESULT\nLORV_CONFIG_DIR  missing\nLORV_WS          missing\n"
                                  "LORV_PANE        missing\nserver           unreachable — could not reach the lorv "
                                  "server on this machine"))
        << r.out;
    EXPECT_TRUE(r.out.ends_with(
        "\n\nnot inside a lorv shell — address commands need an explicit %pane/@tab/workspace\n"))
        << r.out;

    auto j = lorv(dir.path(), {"--json", "doctor"}, {{"LORV_CONFIG_DIR", std::nullopt}, {"HOME", dir.path().string()}});
    EXPECT_EQ(j.code, 1);
    // The JSON report carries no reason text, so the whole output can be compared, key order and
    // final newline included.
    EXPECT_EQ(j.out,
              "{\"context\":{\"config_dir\":false,\"workspace\":false,\"pane\":false},\"server\":{\"reachable\":false},"
              "\"hooks\":{\"installed\":[],\"outdated\":[],\"not_installed\":[]}}\n");

    // LORV_CONFIG_DIR is not overridden here, so the child gets the test's directory and doctor
    // prints it. The pane number is given without its % sign.
    auto inside = lorv(dir.path(), {"doctor"}, {{"LORV_PANE", "4"}});
    EXPECT_NE(inside.out.find("LORV_CONFIG_DIR  set (" + dir.path().string() + ")"), std::string::npos);
    EXPECT_NE(inside.out.find("LORV_PANE        set (4)"), std::string::npos);
    EXPECT_EQ(inside.out.find("not inside a lorv shell"), std::string::npos);
}

TEST(LorvOffline, PathWithoutAVerb) {
    TempDir dir;
    lorv_testing::write_file(dir / "README.md", "x");
    auto unknown = lorv(dir.path(), {"foo"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.err,
              "lorv: unknown subcommand 'foo' — run `lorv --help` for the list. (A path in this position would open "
              "the GUI there, but 'foo' does not name one.)\n");
    // "." is a valid directory, so the refusal can only come from combining a path with -m.
    auto with_machine = lorv(dir.path(), {"-m", "box", "."});
    EXPECT_EQ(with_machine.err,
              "lorv: `lorv [PATH]` controls the GUI on this machine and cannot be combined with -m box\n");
    auto file = lorv(dir.path(), {(dir / "README.md").string()});
    EXPECT_EQ(file.err, "lorv: " + (dir / "README.md").string() + " is not a directory\n");
    // The argument ends in a slash but the expected message does not: the path is reported without
    // it. The system's reason follows the colon, hence the prefix check.
    auto missing = lorv(dir.path(), {(dir / "nope").string() + "/"});
    EXPECT_TRUE(missing.err.starts_with("lorv: opening " + (dir / "nope").string() + ": ")) << missing.err;

    // No server and no interface to start: the search for it fails.
    auto no_gui = lorv(dir.path(), {dir.path().string()}, {{"LORV_APP", (dir / "absent").string()}});
    EXPECT_EQ(no_gui.code, 1);
    EXPECT_EQ(no_gui.err, "lorv: LORV_APP points to " + (dir / "absent").string() + ", but that file does not exist\n");

    // With an interface executable, it is started with the directory.
    lorv_testing::write_file(dir / "app.sh", "#!/bin/sh\nprintf '%s ' \"$@\" > \"$(dirname \"$0\")/started\"\n");
    // The script needs its execute bit to be started directly as a program.
    std::filesystem::permissions(dir / "app.sh", std::filesystem::perms::owner_all);
    // With no server to deliver the path to, the client launches the interface itself, hence
    // delivered is false and launched is true.
    auto started = lorv(dir.path(), {"--json", dir.path().string()}, {{"LORV_APP", (dir / "app.sh").string()}});
    EXPECT_EQ(started.code, 0) << started.err;
    EXPECT_EQ(started.out, "{\"path\":\"" + dir.path().string() + "\",\"delivered\":false,\"launched\":true}\n");
    // The launched script runs on its own, so its file may appear after the client has exited. The
    // wait is at most 200 rounds of 50 ms, 10 seconds.
    for (int i = 0; i < 200 && !std::filesystem::exists(dir / "started"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The script prints each argument followed by a space, so the two arguments leave a trailing
    // one.
    EXPECT_EQ(lorv_testing::read_file(dir / "started"), "--open-path " + dir.path().string() + " ");
}

}  // namespace
