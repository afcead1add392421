// Quit and Stop without a window: asked first, then the server (a process
// of its own) is stopped with its shells and the application quits.

#include <signal.h>
#include <unistd.h>

#include "lorv_app/servers/quit_stop.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/server/pidfile.hpp"
#include "lorv_core/wire/transport.hpp"
#include "lorv_app/window/model/window_fixture.hpp"

namespace {

using namespace window_testing;
namespace spawn = lorv_core::server::spawn;

// Gives -1 when no server is recorded, which the last test uses to see that the stopped server's
// record is gone.
pid_t recorded_server() {
    auto pid = lorv_core::server::pidfile::read();
    return pid ? pid_t(*pid) : -1;
}

// Each test gets a server running as a process of its own, and its pid is kept so that the test
// can later ask whether that process is still there.
class QuitStopTest : public ::testing::Test {
protected:
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv env{"LORV_CONFIG_DIR", dir.path().c_str()};
    lorv_testing::ScopedEnv home{"HOME", (dir.path() / "home").c_str()};
    lorv_testing::ScopedEnv exe{"LORV_SERVER_EXE", lorv_testing::program("lorv-server").c_str()};
    TestPlatform platform;
    App app{platform};

    void SetUp() override {
        std::filesystem::create_directories(dir.path() / "home");
        ASSERT_TRUE(spawn::ensure_running());
        server = recorded_server();
        // Ends the test early if there is no record: to kill, a pid of -1 would mean every process
        // it may signal, and the check on the server would prove nothing.
        ASSERT_GT(server, 0);
    }
    void TearDown() override { spawn::stop(); }
    pid_t server = -1;
};

TEST_F(QuitStopTest, AWindowlessQuitAndStopAsksFirst) {
    lorv_app::servers::quit_stop_windowless(app);
    ASSERT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Quit and Stop Server?");
    EXPECT_EQ(platform.prompts()[0].buttons, (std::vector<std::string>{"Cancel", "Quit and Stop"}));
    ASSERT_TRUE(platform.answer_prompt(0));
    // Lets pending work finish first, so that a quit requested late would still be caught by the
    // next check.
    platform.run_until_parked();
    EXPECT_FALSE(platform.quit_requested());
    // Signal 0 delivers nothing; it only reports whether the process exists.
    EXPECT_EQ(::kill(server, 0), 0) << "cancelled, the server runs on";
}

TEST_F(QuitStopTest, ConfirmedItStopsTheServerProcessAndQuits) {
    lorv_app::servers::quit_stop_windowless(app);
    ASSERT_TRUE(platform.answer_prompt(1));
    ASSERT_TRUE(advance_until(platform, [&] { return platform.quit_requested(); }));
    // Nothing starts a server while the program ends, and its end stops this one.
    EXPECT_FALSE(spawn::ensure_running());
    // Takes the place of the program's real end. Only after it must connecting fail and the record
    // be gone.
    spawn::end_as_asked();
    EXPECT_FALSE(lorv_core::wire::transport::imp_unix::connect().has_value());
    EXPECT_EQ(recorded_server(), -1);
}

}  // namespace
