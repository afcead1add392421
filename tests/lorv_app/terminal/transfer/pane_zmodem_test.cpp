// A pane's transfers: the waiting, cancelling and timing-out rules on their
// own, and whole transfers with lrzsz over a pipe pair.

#include "lorv_app/terminal/transfer/pane_zmodem.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

#include "lorv_core/base/log_capture.hpp"
#include "testing/lrzsz_peer.hpp"
#include "testing/support.hpp"
#include "zmodem_harness.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zmodem_testing;
using lorv_testing::LrzszPeer;
using lorv_testing::random_text;

// Drives a pane's file transfers from both ends. The Offline tests hand in protocol bytes
// themselves and check how waiting, cancelling and time limits end a session; the WithPeer tests
// start sz or rz and compare the files that arrive. Output passes through the pipe, which returns
// what belongs on the screen, while the pane opens a picker and waits for folder_chosen() or
// files_chosen(). The harness records outgoing bytes in sent, and skew stands in for time passing.
const std::string kHexRqinit = "**\x18"
                               "B00000000000000\r\n\x11";
// The literal is split after \x18 because a hex escape takes in every hex digit that follows, and
// "B01" would be read as part of it.
const std::string kHexRinit = "**\x18"
                              "B0100000023be50\r\n\x11";

z::Bytes bytes(std::string_view s) { return z::Bytes(s.begin(), s.end()); }

// No peer: the output is handed in by the test.
struct Offline : ::testing::Test {
    // The writer drops everything; these tests look at h.sent instead.
    Harness h{[](std::span<const std::uint8_t>) {}};
    // Mirrors one read from the far side: route first, show what comes back, then let the pane act
    // on the rest, so its state is current when the next check runs.
    void output(std::string_view s) {
        auto shown = h.pipe->route_output(bytes(s));
        h.screen.append(shown.begin(), shown.end());
        h.pane.poll_zmodem();
    }
};

TEST_F(Offline, FiveCansWhileTheFolderPickerIsOpenAbort) {
    lorv_testing::LogCapture log;
    output(kHexRqinit);
    EXPECT_EQ(h.folder_pickers, 1);
    EXPECT_EQ(h.watchdogs, 1);
    EXPECT_EQ(h.pane.state().phase, z::TransferState::Phase::AwaitingFolder);
    EXPECT_NE(h.sent.find("**\x18"
                          "B0100040063"),
              std::string::npos);  // our ZRINIT went out
    // A sender repeating its opening while the picker is open holds many
    // escape bytes (also CAN) in all: that is no abort.
    for (int i = 0; i < 6; ++i) output(kHexRqinit);
    EXPECT_TRUE(h.pane.running());
    // Four CANs in a row keep waiting; the fifth ends it.
    output("\x18\x18\x18\x18");
    EXPECT_TRUE(h.pane.running());
    // Cleared so that the comparison below sees only the abort, not the ZRINIT sent earlier.
    h.sent.clear();
    // The run is counted across separate outputs: 4 + 1 = 5.
    output("\x18");
    EXPECT_FALSE(h.pane.running());
    EXPECT_EQ(h.sent, std::string(8, '\x18'));
    EXPECT_FALSE(h.pipe->active());
    auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "lorv_app::terminal::transfer | zmodem failed: remote aborted while waiting for download folder");
}

TEST_F(Offline, PickerTimesOutAfterTwoMinutes) {
    output(kHexRinit);
    EXPECT_EQ(h.file_pickers, 1);
    // Exactly two minutes still counts as waiting; a true result means the watchdog goes on
    // ticking.
    h.skew = 120s;
    EXPECT_TRUE(h.pane.watchdog_tick());
    h.skew = 122s;
    EXPECT_FALSE(h.pane.watchdog_tick());
    // Only the tail is compared, since the bytes sent earlier in the session are still in front of
    // it.
    EXPECT_EQ(h.sent.substr(h.sent.size() - 8), std::string(8, '\x18'));
    EXPECT_FALSE(h.pipe->active());
}

TEST_F(Offline, InputDuringATransferIsSwallowedAndCtrlCOrCanCancels) {
    for (std::string cancel : {std::string("\x03"), std::string("\x18\x18\x18")}) {
        output(kHexRqinit);
        EXPECT_TRUE(h.pane.gate_input(bytes("\r")));
        // Two Ctrl+C bytes in one input are swallowed like other keys; only a lone one cancels.
        EXPECT_TRUE(h.pane.gate_input(bytes("\x03\x03")));
        EXPECT_TRUE(h.pane.running());
        h.sent.clear();
        EXPECT_TRUE(h.pane.gate_input(bytes(cancel)));
        EXPECT_FALSE(h.pane.running());
        EXPECT_EQ(h.sent, std::string(8, '\x18'));
        // False hands the input back to the caller, so the shell gets it. The second round then
        // starts a new transfer on the same pane.
        EXPECT_FALSE(h.pane.gate_input(bytes("ls\r")));
    }
}

TEST_F(Offline, PickerAnswersThatEndTheTransfer) {
    lorv_testing::TempDir dir;
    fs::create_directory(dir / "sub");
    struct Case {
        std::vector<fs::path> chosen;
        std::string logged;
    };
    // An empty answer means the picker was cancelled. In the second case a folder and a device are
    // both dropped, which leaves nothing to send.
    const std::vector<Case> cases = {
        {{}, "zmodem failed: file picker cancelled"},
        {{dir / "sub", "/dev/null"}, "zmodem failed: no regular files selected"},
    };
    for (const auto& c : cases) {
        lorv_testing::LogCapture log;
        output(kHexRinit);
        h.pane.files_chosen(c.chosen);
        EXPECT_FALSE(h.pane.running());
        EXPECT_EQ(log.lines().back(), "lorv_app::terminal::transfer | " + c.logged);
    }
    // A folder offered to an upload, and an answer after the session ended.
    output(kHexRinit);
    h.pane.folder_chosen(dir.path());
    EXPECT_FALSE(h.pane.running());
    // No session is left at this point, so the late answer must not start one.
    h.pane.folder_chosen(dir.path());
    EXPECT_FALSE(h.pane.running());
}

// lrzsz on a pipe pair as the far side of the pane.
struct WithPeer : ::testing::Test {
    lorv_testing::TempDir dir;
    fs::path src = dir / "src";
    fs::path dst = dir / "dst";
    fs::path err = dir / "peer.err";
    std::unique_ptr<LrzszPeer> peer;
    std::unique_ptr<Harness> h;

    void SetUp() override {
        fs::create_directories(src);
        fs::create_directories(dst);
    }
    void TearDown() override {
        peer.reset();  // its output ends, and with it the reader
        h.reset();
    }
    void run(std::vector<std::string> args, const fs::path& cwd) {
        peer = std::make_unique<LrzszPeer>(std::move(args), cwd, err);
        ASSERT_TRUE(peer->started());
        int to = peer->to_child(), from = peer->from_child();
        h = std::make_unique<Harness>([to](std::span<const std::uint8_t> b) {
            std::size_t done = 0;
            // A pipe may take only part of the data. The loop goes on from done, waits up to a
            // second for room instead of spinning, and gives up on errors other than EAGAIN.
            while (done < b.size()) {
                pollfd p{to, POLLOUT, 0};
                ::poll(&p, 1, 1000);
                ssize_t n = ::write(to, b.data() + done, b.size() - done);
                if (n > 0)
                    done += static_cast<std::size_t>(n);
                else if (n < 0 && errno != EAGAIN)
                    return;
            }
        });
        // An empty result means nothing has arrived yet; nullopt ends the stream, either at end of
        // file or on a real read error.
        h->start([from]() -> std::optional<z::Bytes> {
            pollfd p{from, POLLIN, 0};
            ::poll(&p, 1, 50);
            std::uint8_t buf[65536];
            ssize_t n = ::read(from, buf, sizeof buf);
            if (n == 0) return std::nullopt;
            if (n < 0) return errno == EAGAIN ? std::optional<z::Bytes>(z::Bytes{}) : std::nullopt;
            return z::Bytes(buf, buf + n);
        });
    }
    // Added to failure messages; the file may not exist if the peer has not written one.
    std::string log() const { return fs::exists(err) ? lorv_testing::read_file(err) : ""; }
};

TEST_F(WithPeer, SzToThePaneWithNamesThatNeedCare) {
    // The order matters below: files[2] is the random content, and the last name is the one
    // expected in the final log line.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty", ""}, {"one", "1"}, {"random.bin", random_text(1 << 20, 21)}, {"we\\ird.txt", "weird"}};
    std::vector<std::string> args{"sz", "-q", "-b", "-f"};  // full paths: the pane keeps the last component
    for (const auto& [name, content] : files) {
        lorv_testing::write_file(src / name, content);
        args.push_back((src / name).string());
    }
    auto inbox = dst / "made" / "inbox";
    fs::create_directories(inbox);
    // Takes the name before the transfer starts, so the received file must become "one (2)" and
    // leave this content untouched.
    lorv_testing::write_file(inbox / "one", "already here");
    lorv_testing::LogCapture capture;
    run(args, src);
    ASSERT_TRUE(h->run_until([&] { return h->folder_pickers == 1; })) << log();
    h->pane.folder_chosen(inbox);
    ASSERT_TRUE(h->run_until([&] { return !h->pane.running(); })) << log();
    EXPECT_EQ(peer->wait(20s), 0) << log();
    EXPECT_EQ(lorv_testing::read_file(inbox / "one"), "already here");
    EXPECT_EQ(lorv_testing::read_file(inbox / "one (2)"), "1");
    EXPECT_EQ(lorv_testing::read_file(inbox / "empty"), "");
    EXPECT_TRUE(lorv_testing::read_file(inbox / "random.bin") == files[2].second);
    // The backslash is replaced by an underscore in the saved name.
    EXPECT_EQ(lorv_testing::read_file(inbox / "we_ird.txt"), "weird");
    struct stat st {};
    ::stat((inbox / "random.bin").c_str(), &st);
    // The received file is readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(capture.lines().back(),
              "lorv_app::terminal::transfer | zmodem: saved " + (inbox / "we_ird.txt").string());
    EXPECT_TRUE(h->pipe->trailer());
}

TEST_F(WithPeer, PaneToRz) {
    lorv_testing::write_file(src / "a.bin", random_text(1 << 20, 22));
    lorv_testing::write_file(src / "empty", "");
    lorv_testing::write_file(src / "one", "1");
    fs::create_directory(src / "skipped-dir");
    lorv_testing::LogCapture capture;
    // rz writes into its working directory, so dst is where the files are looked for.
    run({"rz", "-q", "-b"}, dst);
    ASSERT_TRUE(h->run_until([&] { return h->file_pickers == 1; })) << log();
    // The folder sits between regular files to show that it is passed over without ending the
    // transfer or losing the files after it.
    h->pane.files_chosen({src / "a.bin", src / "skipped-dir", src / "empty", src / "one"});
    // The phase changes within files_chosen() itself, before any more output is handled by
    // run_until().
    EXPECT_EQ(h->pane.state().phase, z::TransferState::Phase::Sending);
    ASSERT_TRUE(h->run_until([&] { return !h->pane.running(); })) << log();
    EXPECT_EQ(peer->wait(20s), 0) << log();
    for (auto name : {"a.bin", "empty", "one"})
        EXPECT_TRUE(lorv_testing::read_file(dst / name) == lorv_testing::read_file(src / name)) << name;
    EXPECT_EQ(capture.lines().back(), "lorv_app::terminal::transfer | zmodem: upload complete");
}

}  // namespace
