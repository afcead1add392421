#pragma once
// Runs the built `lorv` in a private configuration directory.

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lorv_core/platform/process.hpp"
#include "testing/support.hpp"

namespace lorv_cli_testing {

struct Run {
    int code = -1;
    std::string out;
    std::string err;
};

inline Run lorv(const std::filesystem::path& config_dir, std::vector<std::string> args,
                std::vector<std::pair<std::string, std::optional<std::string>>> env = {},
                std::optional<std::string> cwd = std::nullopt) {
    lorv_core::platform::process::Command c;
    c.program = lorv_testing::program("lorv").string();
    c.args = std::move(args);
    // A private HOME: shells the server starts must not run the machine's
    // own start-up files, and nothing may be written to the real one.
    auto home = config_dir / "home";
    std::filesystem::create_directories(home);
    c.env = {{"LORV_CONFIG_DIR", config_dir.string()}, {"HOME", home.string()}, {"LORV_PANE", std::nullopt}, {"LORV_WS", std::nullopt}, {"LORV_APP", std::nullopt}, {"LORV_SERVER_EXE", std::nullopt}};
    for (auto& e : env) c.env.push_back(std::move(e));
    c.timeout = std::chrono::seconds(60);
    c.cwd = std::move(cwd);
    auto out = lorv_core::platform::process::run(c);
    if (!out) return {};
    return {out->code.value_or(128 + out->signal), out->out, out->err};
}

// Runs `lorv` once for each command line, a few at a time; the results in
// the order given. Each client is a process of its own, so a long table of
// cases costs a fraction of running them one after another.
inline std::vector<Run> lorv_each(const std::filesystem::path& config_dir,
                                  const std::vector<std::vector<std::string>>& lines,
                                  std::vector<std::pair<std::string, std::optional<std::string>>> env = {}) {
    std::vector<Run> runs(lines.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            for (std::size_t n; (n = next++) < lines.size();) runs[n] = lorv(config_dir, lines[n], env);
        });
    for (auto& w : workers) w.join();
    return runs;
}

// Whether the process has ended: gone, or a zombie no one has reaped yet.
inline bool process_gone(pid_t pid) {
    if (::kill(pid, 0) != 0) return errno == ESRCH;
    auto stat = lorv_testing::read_file("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Polls until the process has ended; false when it never did (the bound is
// only a safety net).
inline bool gone_in_time(pid_t pid) {
    for (int i = 0; i < 300; ++i) {
        if (process_gone(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Stops whatever server serves the directory when the test ends, however
// it ends.
class StopOnExit {
public:
    explicit StopOnExit(std::filesystem::path dir) : dir_(std::move(dir)) {}
    ~StopOnExit() { lorv(dir_, {"server", "stop"}); }
    StopOnExit(const StopOnExit&) = delete;
    StopOnExit& operator=(const StopOnExit&) = delete;

private:
    std::filesystem::path dir_;
};

// The real server of a configuration directory, started with
// `lorv server start` and stopped when the object goes.
class Server {
public:
    explicit Server(const std::filesystem::path& config_dir) : dir_(config_dir) {
        started = lorv(dir_, {"server", "start"});
    }
    ~Server() { lorv(dir_, {"server", "stop"}); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    Run started;

private:
    std::filesystem::path dir_;
};

}  // namespace lorv_cli_testing
