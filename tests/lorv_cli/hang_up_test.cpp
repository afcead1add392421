// Closing a pane ends its background jobs as closing a terminal does: the
// shell is hung up and has a moment to pass the hang-up on to its jobs
// before anything is killed.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "cli_testing.hpp"
#include "lorv_core/base/json.hpp"

namespace {

using lorv_cli_testing::lorv;
using lorv_testing::TempDir;
namespace json = lorv_core::base::json;

class HangUp : public ::testing::Test {
protected:
    // A server whose shells are bash, which hands SIGHUP on to its jobs.
    void start_server() {
        auto r = lorv(dir.path(), {"server", "start"}, {{"SHELL", "/bin/bash"}});
        ASSERT_EQ(r.code, 0) << r.err;
    }

    struct Shell {
        std::string ws;
        std::string pane;
    };
    Shell new_shell() {
        auto r = lorv(dir.path(), {"--json", "new"});
        EXPECT_EQ(r.code, 0) << r.err;
        auto v = json::parse(r.out);
        EXPECT_TRUE(v) << r.out;
        if (!v) return {};
        return {(*v)["id"].get<std::string>(), "%" + std::to_string((*v)["pane"].get<std::uint64_t>())};
    }

    // Starts `sleep 1000 &` in the shell; the job's pid.
    pid_t background_job(const Shell& shell, const std::string& name) {
        auto file = dir / name;
        auto sent = lorv(dir.path(), {"send", shell.pane, "sleep 1000 & echo $! > " + file.string() + ".tmp && mv " + file.string() + ".tmp " + file.string(),
                                      "--enter"});
        EXPECT_EQ(sent.code, 0) << sent.err;
        for (int i = 0; i < 300 && !std::filesystem::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto text = lorv_testing::read_file(file);
        EXPECT_FALSE(text.empty()) << lorv(dir.path(), {"capture", shell.pane, "--plain"}).out;
        return text.empty() ? 0 : std::stoi(text);
    }

    TempDir dir;
    lorv_cli_testing::StopOnExit guard{dir.path()};
};

TEST_F(HangUp, BackgroundJobsEndWithTheirPane) {
    start_server();
    struct Case {
        std::string name;
        std::function<lorv_cli_testing::Run(const Shell&)> close;
    };
    const std::vector<Case> cases = {
        {"pane close", [&](const Shell& s) { return lorv(dir.path(), {"pane", "close", s.pane}); }},
        {"ws rm", [&](const Shell& s) { return lorv(dir.path(), {"ws", "rm", s.ws}); }},
        {"server stop", [&](const Shell&) { return lorv(dir.path(), {"server", "stop"}); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell = new_shell();
        pid_t job = background_job(shell, "job" + std::to_string(++n));
        ASSERT_GT(job, 0);
        ASSERT_FALSE(lorv_cli_testing::process_gone(job));
        auto closed = c.close(shell);
        EXPECT_EQ(closed.code, 0) << closed.err;
        EXPECT_TRUE(lorv_cli_testing::gone_in_time(job));
        if (!lorv_cli_testing::process_gone(job)) ::kill(job, SIGKILL);
    }
}

}  // namespace
