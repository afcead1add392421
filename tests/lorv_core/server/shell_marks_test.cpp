// Each shell lorv integrates, started by the real lorv-server on a real PTY
// in a temporary home and configuration directory: its prompt marks, its
// working folder and the boundaries of a command reach the pane's client.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "lorv_core/client/pane_client.hpp"
#include "pane_server_testing.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

using namespace std::chrono_literals;
using namespace server_testing;
namespace fs = std::filesystem;
namespace pc = lorv_core::client::pane;
using protocol::ClientMsg;
using protocol::DaemonMsg;

// What a pane's client has been told so far.
struct Seen {
    std::string text;
    std::vector<std::string> cwds;
    std::vector<DaemonMsg::Prompt> prompts;
};

// Reads the stream until `done` holds of what was seen; false when the
// stream ended or stayed silent for the read limit first.
template <class F>
bool read_until_seen(pc::PaneOutput& out, Seen& seen, F done) {
    (void)out.reader().set_read_timeout(30000ms);
    while (!done(seen)) {
        auto msg = out.recv();
        if (!msg) return false;
        if (auto* o = msg->get<DaemonMsg::Output>())
            seen.text += text_of(o->bytes);
        else if (auto* s = msg->get<DaemonMsg::Snapshot>())
            seen.text += text_of(s->bytes);
        else if (auto* c = msg->get<DaemonMsg::Cwd>())
            seen.cwds.push_back(c->path);
        else if (auto* p = msg->get<DaemonMsg::Prompt>())
            seen.prompts.push_back(*p);
    }
    return true;
}

bool has(const Seen& s, const std::string& needle) { return s.text.find(needle) != std::string::npos; }

class ShellMarks : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        fs::create_directories(home_ / "work" / "sub dir");
        pid_ = start_server(dir_.path() / "config", dir_.path() / "server.err");
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(eventually([&] { return client_.version().has_value(); }))
            << lorv_testing::read_file(dir_.path() / "server.err");
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    void type(pc::PaneSession& s, const std::string& line) {
        protocol::Bytes frame;
        ASSERT_TRUE(ClientMsg(ClientMsg::Input{{line.begin(), line.end()}}).encode(frame).has_value());
        ASSERT_TRUE(s.writer().write_all(frame).has_value());
    }

    lorv_testing::TempDir dir_;
    fs::path home_ = dir_.path() / "home";
    fs::path work_ = home_ / "work";
    // A fresh home: no user configuration of any shell.
    lorv_testing::ScopedEnv home_env_{"HOME", home_.string()};
    lorv_testing::ScopedEnv config_env_{"LORV_CONFIG_DIR", (dir_.path() / "config").string()};
    lorv_testing::ScopedEnv xdg_env_{"XDG_CONFIG_HOME", nullptr};
    lorv_testing::ScopedEnv zdot_env_{"ZDOTDIR", nullptr};
    pc::PaneClient client_;
    pid_t pid_ = -1;
};

TEST_P(ShellMarks, PromptFolderAndCommandBoundariesReachThePane) {
    const std::string program = std::string("/usr/bin/") + GetParam();
    ASSERT_TRUE(fs::exists(program)) << GetParam() << " is installed by scripts/setup";
    auto spawned = client_.spawn({.cwd = work_.string(), .size = {80, 24, 0, 0}, .shell = protocol::ShellSpec{program, {}, false}});
    ASSERT_TRUE(spawned) << spawned.error().to_string();
    pc::PaneSession& pane = *spawned;
    Seen seen;
    const auto at_prompt = [](std::size_t count) {
        return [count](const Seen& s) {
            std::size_t n = 0;
            for (const auto& p : s.prompts) n += p.at_prompt ? 1 : 0;
            return n >= count;
        };
    };

    // The first prompt: its marks and the folder the pane was started in.
    ASSERT_TRUE(read_until_seen(pane.output(), seen, [&](const Seen& s) {
        return has(s, "\x1b]133;A\x07") && has(s, "\x1b]133;B\x07") && !s.cwds.empty() && at_prompt(1)(s);
    })) << GetParam()
        << ": " << seen.text;
    EXPECT_EQ(seen.cwds.back(), work_.string());

    // A command: its start with its text, its end with its status, and the
    // folder it changed to.
    type(pane, "cd 'sub dir' && false\r");
    ASSERT_TRUE(read_until_seen(pane.output(), seen, [&](const Seen& s) {
        return has(s, "\x1b]133;D;1\x07") && !s.prompts.empty() && s.prompts.back().last_exit == 1 &&
               s.prompts.back().at_prompt && s.cwds.back() == (work_ / "sub dir").string();
    })) << GetParam()
        << ": " << seen.text;
    EXPECT_TRUE(has(seen, "\x1b]133;C;cd")) << seen.text;
    bool ran = false;
    for (const auto& p : seen.prompts) ran = ran || (p.active && !p.at_prompt);
    EXPECT_TRUE(ran) << "the command was seen running";

    type(pane, "true\r");
    EXPECT_TRUE(read_until_seen(pane.output(), seen, [&](const Seen& s) {
        return has(s, "\x1b]133;D;0\x07") && s.prompts.back().last_exit == 0 && s.prompts.back().at_prompt;
    })) << GetParam()
        << ": " << seen.text;
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellMarks, ::testing::Values("bash", "zsh", "fish"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
