/*
 * Saves window frames to window.json and loads them back, checking which files yield a frame and
 * which yield nothing. The fixture points LORV_CONFIG_DIR at a temporary directory, so save and
 * load work there unless a test overrides the variable. A LogCapture tells two refusals apart:
 * text that cannot be parsed leaves one log line, a frame that is too small leaves none.
 */
#include "lorv_core/config/window_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lorv_core/base/log_capture.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

using lorv_core::config::window_state::WindowState;
using lorv_testing::read_file;
using lorv_testing::write_file;

namespace {

struct WindowStateTest : ::testing::Test {
    lorv_testing::TempDir dir;
    // Must stay below dir: members are built in order, so the path exists before it goes into the
    // environment, and env is destroyed first.
    lorv_testing::ScopedEnv env{"LORV_CONFIG_DIR", dir.path().c_str()};
};

TEST_F(WindowStateTest, SavesPrettyAndLoadsBack) {
    WindowState s{-10.5f, 20, 800, 600};
    s.save();
    EXPECT_EQ(read_file(dir / "window.json"), "{\n  \"x\": -10.5,\n  \"y\": 20.0,\n  \"width\": 800.0,\n  \"height\": 600.0\n}");
    EXPECT_EQ(WindowState::load(), s);
}

TEST_F(WindowStateTest, RejectsImplausibleOrUnreadableFrames) {
    struct Case {
        const char* text;
        bool accepted;
        bool logged;
    };
    // A side of 200 is accepted and 199.5 refused; negative positions and unknown keys pass. A
    // missing or repeated key, a null, a byte order mark and an empty file are parse failures and
    // get logged.
    const Case cases[] = {
        {R"({"x":0,"y":0,"width":200,"height":200})", true, false},
        {R"({"x":0,"y":0,"width":199.5,"height":600})", false, false},
        {R"({"x":0,"y":0,"width":800,"height":199.5})", false, false},
        {R"({"x":-3000,"y":-5,"width":800,"height":600,"extra":1})", true, false},
        {R"({"x":0,"y":0,"width":800})", false, true},
        {R"({"x":0,"x":1,"y":0,"width":800,"height":600})", false, true},
        {"\xEF\xBB\xBF{\"x\":0,\"y\":0,\"width\":800,\"height\":600}", false, true},
        {R"({"x":null,"y":0,"width":800,"height":600})", false, true},
        {"", false, true},
    };
    for (const auto& c : cases) {
        lorv_testing::LogCapture cap;
        write_file(dir / "window.json", c.text);
        EXPECT_EQ(WindowState::load().has_value(), c.accepted) << c.text;
        auto lines = cap.lines();
        EXPECT_EQ(!lines.empty(), c.logged) << c.text;
        if (c.logged) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind("lorv_core::config | failed to parse ", 0), 0u) << lines[0];
            EXPECT_TRUE(lines[0].ends_with("; ignoring")) << lines[0];
        }
    }
}

TEST_F(WindowStateTest, NonFiniteIsWrittenAsNullAndIgnoredOnLoad) {
    WindowState{std::numeric_limits<float>::infinity(), 0, 800, 600}.save();
    EXPECT_NE(read_file(dir / "window.json").find("\"x\": null"), std::string::npos);
    lorv_testing::LogCapture cap;
    EXPECT_FALSE(WindowState::load());
    EXPECT_EQ(cap.lines().size(), 1u);
}

TEST_F(WindowStateTest, MissingDirectoryLogsOnSaveAndLoadsNothing) {
    // Overrides the fixture's variable with a directory nobody creates. The single log line comes
    // from save; loading an absent file adds none.
    lorv_testing::ScopedEnv missing("LORV_CONFIG_DIR", (dir / "absent").c_str());
    lorv_testing::LogCapture cap;
    WindowState{0, 0, 800, 600}.save();
    EXPECT_FALSE(WindowState::load());
    auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("failed to write "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

TEST(WindowStateNoDir, NothingWithoutConfigurationDirectory) {
    lorv_testing::ScopedEnv a("LORV_CONFIG_DIR", nullptr);
    lorv_testing::ScopedEnv b("HOME", nullptr);
    WindowState{0, 0, 800, 600}.save();
    EXPECT_FALSE(WindowState::load());
}

}  // namespace
