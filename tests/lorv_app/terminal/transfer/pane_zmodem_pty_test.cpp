// Transfers in a real pane: lorv-server in a temporary configuration
// directory runs a shell on a PTY, the pane client carries its output and
// input, and lrzsz runs in the shell. After every transfer, finished,
// cancelled or broken off, the shell must take commands again.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "lorv_core/base/log_capture.hpp"
#include "lorv_core/client/pane_client.hpp"
#include "testing/lrzsz_peer.hpp"
#include "testing/scoped_env.hpp"
#include "testing/server_process.hpp"
#include "testing/support.hpp"
#include "zmodem_harness.hpp"

namespace {

namespace fs = std::filesystem;
namespace protocol = lorv_core::wire::protocol;
using namespace zmodem_testing;
using lorv_core::client::pane::PaneClient;
using lorv_core::client::pane::PaneSession;
using lorv_testing::random_text;

struct PaneTransfer : ::testing::Test {
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv env{"LORV_CONFIG_DIR", dir.path().string()};
    fs::path src = dir / "src";
    fs::path dst = dir / "dst";
    pid_t server = -1;
    std::optional<PaneSession> session;
    std::unique_ptr<Harness> h;

    void SetUp() override {
        fs::create_directories(src);
        fs::create_directories(dst);
        server = lorv_testing::spawn_server_daemon(dir.path());
        ASSERT_GT(server, 0);
        PaneClient client;
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!client.version() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
        auto s = client.spawn({.cwd = src.string(),
                               .size = {80, 24, 0, 0},
                               .shell = protocol::ShellSpec{"/bin/sh", {"-i"}, false}});
        ASSERT_TRUE(s) << s.error().to_string();
        session.emplace(std::move(*s));
        auto& writer = session->writer();
        h = std::make_unique<Harness>([&writer](std::span<const std::uint8_t> b) {
            protocol::Bytes frame;
            if (protocol::ClientMsg(protocol::ClientMsg::Input{protocol::Bytes(b.begin(), b.end())}).encode(frame))
                (void)writer.write_all(frame);
        });
        auto* out = &session->output();
        h->start([out]() -> std::optional<z::Bytes> {
            auto msg = out->recv();
            if (!msg) return std::nullopt;
            if (auto* o = msg->get<protocol::DaemonMsg::Output>()) return o->bytes;
            if (auto* snap = msg->get<protocol::DaemonMsg::Snapshot>()) return snap->bytes;
            return z::Bytes{};
        });
        type("PS1='$ '\r");
    }
    void TearDown() override {
        // Ending the pane ends its stream, and with it the reader thread,
        // before the stream goes away.
        if (session) (void)PaneClient().kill(session->pane_id());
        if (h) h->stop();
        h.reset();
        session.reset();
        lorv_testing::kill_server_daemon(server);
    }

    // Typed as the user would, through the pane's input gate.
    void type(std::string_view s) {
        auto b = std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
        if (!h->pane.gate_input(b)) h->pane_input(b);
    }
    // The shell answers a command again. A far program killed outright
    // leaves the terminal raw and the abort sequence on the shell's line:
    // Ctrl+U clears a cooked line, the "true" absorbs a raw one's leftovers
    // as its argument, and LF ends the line either way. The line is typed
    // again while nothing answers: a far program still ending when it is
    // first typed can read the line as its own input, or flush it.
    bool shell_answers(const std::string& tag) {
        for (int tries = 0; tries < 12; ++tries) {
            type("\x15 true; stty sane; echo " + tag + "-$((6*7))\n");
            if (h->run_until([&] { return h->screen_text().find(tag + "-42") != std::string::npos; }, 5s))
                return true;
        }
        return false;
    }
};

TEST_F(PaneTransfer, SzIntoThePane) {
    lorv_testing::write_file(src / "empty", "");
    lorv_testing::write_file(src / "one", "1");
    lorv_testing::write_file(src / "random.bin", random_text(1 << 20, 31));
    lorv_testing::write_file(src / "sp\\ace.txt", "named");
    type("sz -q -b -f " + src.string() + "/empty one random.bin 'sp\\ace.txt'\r");
    ASSERT_TRUE(h->run_until([&] { return h->folder_pickers == 1; })) << h->screen_text();
    h->pane.folder_chosen(dst / "in");
    ASSERT_TRUE(h->run_until([&] { return !h->pane.running(); })) << h->screen_text();
    for (auto [from, to] : {std::pair{"empty", "empty"}, {"one", "one"}, {"random.bin", "random.bin"}, {"sp\\ace.txt", "sp_ace.txt"}})
        EXPECT_TRUE(lorv_testing::read_file(dst / "in" / to) == lorv_testing::read_file(src / from)) << to;
    ASSERT_TRUE(shell_answers("after-sz")) << h->screen_text();
    // The closing "OO" never reached the screen.
    EXPECT_EQ(h->screen_text().find("OO"), std::string::npos);
}

TEST_F(PaneTransfer, PaneIntoRz) {
    lorv_testing::write_file(src / "up.bin", random_text(1 << 20, 32));
    lorv_testing::write_file(src / "zero", "");
    // rz keeps the time and the mode each file had here.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1500000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (src / "up.bin").c_str(), times, 0), 0);
    ASSERT_EQ(::chmod((src / "up.bin").c_str(), 0750), 0);
    type("cd " + dst.string() + " && rz -q -b\r");
    ASSERT_TRUE(h->run_until([&] { return h->file_pickers == 1; })) << h->screen_text();
    h->pane.files_chosen({src / "up.bin", src / "zero"});
    ASSERT_TRUE(h->run_until([&] { return !h->pane.running(); })) << h->screen_text();
    EXPECT_TRUE(lorv_testing::read_file(dst / "up.bin") == lorv_testing::read_file(src / "up.bin"));
    EXPECT_TRUE(fs::exists(dst / "zero"));
    struct stat st {};
    ASSERT_EQ(::stat((dst / "up.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1500000000);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    ASSERT_TRUE(shell_answers("after-rz")) << h->screen_text();
}

TEST_F(PaneTransfer, CtrlCAndCanBytesCancelAndTheShellComesBack) {
    lorv_testing::write_file(src / "big.bin", random_text(16 << 20, 33));
    for (std::string cancel : {std::string("\x03"), std::string(3, '\x18')}) {
        lorv_testing::LogCapture log;
        fs::remove_all(dst / "c");
        type("sh -c 'echo $$ > " + (dir / "sz.pid").string() + "; exec sz -q -b big.bin'\r");
        ASSERT_TRUE(h->run_until([&] { return h->pane.running(); })) << h->screen_text();
        h->pane.folder_chosen(dst / "c");
        h->run_until([&] { return h->pane.state().progress.done > 0 || !h->pane.running(); });
        type(cancel);
        EXPECT_FALSE(h->pane.running());
        EXPECT_FALSE(h->pipe->active());
        EXPECT_NE(h->sent.rfind(std::string(8, '\x18')), std::string::npos);
        // sz stops at the abort sequence; what it had in flight shows.
        pid_t sz = std::stoi(lorv_testing::read_file(dir / "sz.pid"));
        EXPECT_TRUE(h->run_until([&] { return ::kill(sz, 0) != 0; }, 30s));
        ASSERT_TRUE(shell_answers("after-cancel")) << h->screen_text().substr(0, 300);
        auto lines = log.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "lorv_app::terminal::transfer | zmodem failed: cancelled"),
                  lines.end());
    }
}

// The far program dies in the middle: the transfer times out, and the
// shell, which then owns the pane again, takes commands. A killed rz leaves
// the terminal raw with file data it never read queued as input, which the
// shell would read as commands; as a user would, the line sets the terminal
// sane and throws that input away before the shell reads again.
TEST_F(PaneTransfer, FarProgramThatDiesLeavesAUsablePane) {
    lorv_testing::write_file(src / "big.bin", random_text(16 << 20, 34));
    type("cd " + dst.string() + " && sh -c 'sh -c \"echo \\$\\$ > " + (dir / "rz.pid").string() +
         "; exec rz -q -b\"; stty sane; timeout 5 cat > /dev/null; echo drained-$((2*3))'\r");
    ASSERT_TRUE(h->run_until([&] { return h->file_pickers == 1; })) << h->screen_text();
    h->pane.files_chosen({src / "big.bin"});
    ASSERT_TRUE(h->run_until([&] { return h->pane.state().progress.done > 0; }));
    pid_t rz = std::stoi(lorv_testing::read_file(dir / "rz.pid"));
    ::kill(rz, SIGKILL);
    // Whatever the shell prints now still goes to the engine; with no
    // exchange for 45 s the transfer gives up.
    h->run_until([] { return false; }, 1s);
    EXPECT_TRUE(h->pane.running());
    h->skew += 46s;
    EXPECT_FALSE(h->pane.watchdog_tick());
    ASSERT_TRUE(h->run_until([&] { return h->screen_text().find("drained-6") != std::string::npos; }, 60s))
        << h->screen_text();
    ASSERT_TRUE(shell_answers("after-crash")) << h->screen_text();
}

}  // namespace
