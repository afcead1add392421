// Transfers through the pane view with Debian's lrzsz in a real server
// pane: `sz` in the pane saves into the folder the user picks, `rz` in the
// pane takes the files the user picks, and the shell takes commands after.

#include "lorv_app/terminal/view/view.hpp"
#include "server_view_fixture.hpp"
#include "testing/lrzsz_peer.hpp"

namespace {

using namespace view_testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class ServerTransferTest : public ServerViewTest {
protected:
    lorv_testing::TempDir files;
    fs::path src = files / "src";
    fs::path dst = files / "dst";

    void SetUp() override {
        fs::create_directories(src);
        fs::create_directories(dst);
    }
    // Answers the picker the transfer opens.
    bool pick(std::vector<fs::path> paths) {
        return eventually([&] {
            settle();
            return platform.answer_picker(paths);
        });
    }
    bool transfer_ends() {
        return eventually([&] {
            settle();
            return !v().zmodem_running();
        },
                          60s);
    }
    // The transfer program reads the pane's input until it exits, so a line
    // typed before the shell's prompt is back would go to it, as in any
    // terminal: wait for a prompt after the command first.
    bool prompt_after(std::string_view command) {
        return eventually([&] {
            settle();
            auto text = screen(v().terminal);
            auto at = text.find(command);
            return at != std::string::npos && text.find_first_of("#$", at + command.size()) != std::string::npos;
        });
    }
    void shell_answers(std::string_view command) {
        ASSERT_TRUE(prompt_after(command)) << screen(v().terminal);
        type("echo back-$((40+2))");
        EXPECT_TRUE(shows(v().terminal, "back-42")) << screen(v().terminal);
    }
};

TEST_F(ServerTransferTest, SzInThePaneSavesIntoThePickedFolder) {
    const auto data = lorv_testing::random_text(1 << 20, 7);
    lorv_testing::write_file(src / "noise.bin", data);
    open("exec /bin/sh", src);
    type("sz noise.bin");
    ASSERT_TRUE(pick({dst})) << screen(v().terminal);
    ASSERT_TRUE(transfer_ends());
    EXPECT_EQ(lorv_testing::read_file(dst / "noise.bin"), data);
    EXPECT_EQ(fs::status(dst / "noise.bin").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    shell_answers("sz noise.bin");
}

TEST_F(ServerTransferTest, RzInThePaneTakesThePickedFiles) {
    lorv_testing::write_file(src / "one.txt", "1");
    lorv_testing::write_file(src / "empty.txt", "");
    open("exec /bin/sh", dst);
    type("rz");
    ASSERT_TRUE(pick({src / "one.txt", src / "empty.txt"})) << screen(v().terminal);
    ASSERT_TRUE(transfer_ends());
    EXPECT_TRUE(eventually([&] { return fs::exists(dst / "empty.txt"); }));
    EXPECT_EQ(lorv_testing::read_file(dst / "one.txt"), "1");
    shell_answers("rz");
}

TEST_F(ServerTransferTest, CtrlCWhileTheFolderPickerIsOpenGivesTheShellBack) {
    lorv_testing::write_file(src / "f", "x");
    open("exec /bin/sh", src);
    type("sz f");
    ASSERT_TRUE(eventually([&] {
        settle();
        return v().zmodem_running();
    }));
    platform.window(0).simulate(KeyDownEvent{*Keystroke::parse("ctrl-c"), false});
    settle();
    EXPECT_FALSE(v().zmodem_running());
    shell_answers("sz f");
}

}  // namespace
