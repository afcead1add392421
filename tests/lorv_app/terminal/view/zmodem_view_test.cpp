// File transfers in the pane view on the test platform: a program in the
// pane (played by the test) starts a transfer, the view asks the platform
// for the folder or the files, the user's keys stay away from the program
// except the cancel, and a picker left open times out through the watchdog.

#include "view_fixture.hpp"

namespace {

using namespace view_testing;
using namespace std::chrono_literals;
using Phase = lorv_app::terminal::transfer::TransferState::Phase;

// A sender's ZRQINIT (the program offers files) and a receiver's ZRINIT
// (the program waits for files), as lrzsz writes them.
const std::string kOffer = "rz\r**\x18"
                           "B00000000000000\r\n\x11";
const std::string kWait = "**\x18"
                          "B0100000023be50\r\n\x11";
const std::string kAbort(8, '\x18');

class PaneTransferTest : public TerminalViewTest {
protected:
    // Every Input message that arrives within `quiet` of the last one.
    std::vector<std::string> inputs(std::chrono::milliseconds quiet = 300ms) {
        std::vector<std::string> got;
        while (auto m = peer.next_client_msg(quiet))
            if (auto* in = std::get_if<ClientMsg::Input>(&m->msg)) got.emplace_back(in->bytes.begin(), in->bytes.end());
        return got;
    }
    // Starts a transfer and returns the view's answer to the opening header.
    std::string start(const std::string& header, Phase phase) {
        output(header);
        const auto reply = pumped_input();
        EXPECT_TRUE(eventually([&] {
            settle();
            return v().zmodem_state().phase == phase;
        }));
        return reply;
    }
    void advance(std::chrono::seconds by) {
        for (auto left = by; left > 0s; left -= 5s) {
            platform.advance_clock(5s);
            platform.run_until_parked();
        }
    }
};

TEST_F(PaneTransferTest, KeysDuringATransferStayAwayFromTheProgramAndCtrlCCancels) {
    const auto reply = start(kOffer, Phase::AwaitingFolder);
    EXPECT_TRUE(reply.starts_with("**\x18"
                                  "B01"))
        << "the pane answers as a receiver";
    EXPECT_TRUE(v().zmodem_state().picker_open);
    for (const char* k : {"enter", "tab", "up"}) key(k);
    key("a", "a");
    EXPECT_TRUE(inputs().empty());
    EXPECT_TRUE(v().zmodem_running());

    key("ctrl-c");
    EXPECT_EQ(inputs(), std::vector<std::string>{kAbort});
    EXPECT_FALSE(v().zmodem_running());
    // The folder chosen after the end changes nothing, and output shows again.
    EXPECT_TRUE(platform.answer_picker(std::vector<std::filesystem::path>{config_dir.path()}));
    settle();
    EXPECT_TRUE(inputs().empty());
    output("back at the shell");
    EXPECT_TRUE(eventually([&] {
        settle();
        return screen(v().terminal).find("back at the shell") != std::string::npos;
    }));
    key("a", "a");
    EXPECT_EQ(inputs(), std::vector<std::string>{"a"});
}

// The picker belongs to the pane's window, whose title it bears.
TEST_F(PaneTransferTest, ThePickerBelongsToThePanesWindow) {
    start(kOffer, Phase::AwaitingFolder);
    ASSERT_FALSE(platform.dialog_windows().empty());
    EXPECT_EQ(platform.dialog_windows().back(), &window().platform_window());
}

TEST_F(PaneTransferTest, AFolderPickerLeftOpenTimesOutThroughTheWatchdog) {
    start(kOffer, Phase::AwaitingFolder);
    // Two minutes are allowed; the watchdog looks every 5 s.
    advance(115s);
    EXPECT_TRUE(v().zmodem_running());
    EXPECT_TRUE(inputs(50ms).empty());
    advance(10s);
    EXPECT_FALSE(v().zmodem_running());
    EXPECT_EQ(inputs(), std::vector<std::string>{kAbort});
}

TEST_F(PaneTransferTest, AnUploadWhoseFilePickerIsCancelledSendsTheAbort) {
    const auto reply = start(kWait, Phase::AwaitingFiles);
    EXPECT_TRUE(reply.starts_with("**\x18"
                                  "B00"))
        << "the pane answers as a sender";
    EXPECT_TRUE(platform.answer_picker(std::nullopt));
    settle();
    EXPECT_FALSE(v().zmodem_running());
    EXPECT_EQ(inputs(), std::vector<std::string>{kAbort});
}

TEST_F(PaneTransferTest, AnUploadOfNothingButFoldersIsRefused) {
    start(kWait, Phase::AwaitingFiles);
    EXPECT_TRUE(platform.answer_picker(std::vector<std::filesystem::path>{config_dir.path()}));
    settle();
    EXPECT_FALSE(v().zmodem_running());
    auto got = inputs();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), kAbort);
}

}  // namespace
