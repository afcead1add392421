#pragma once
// Runs the built `lorv` in a private configuration directory.

#include <string>
#include <utility>
#include <vector>

#include "lorv_core/core/process.hpp"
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
    lorv_core::core::process::Command c;
    c.program = lorv_testing::program("lorv").string();
    c.args = std::move(args);
    // A private HOME: shells the server starts must not run the machine's
    // own start-up files, and nothing may be written to the real one.
    auto home = config_dir / "home";
    std::filesystem::create_directories(home);
    c.env = {{"LORV_CONFIG_DIR", config_dir.string()}, {"HOME", home.string()},
             {"LORV_PANE", std::nullopt},           {"LORV_WS", std::nullopt},
             {"LORV_APP", std::nullopt},            {"LORV_SERVER_EXE", std::nullopt}};
    for (auto& e : env) c.env.push_back(std::move(e));
    c.timeout = std::chrono::seconds(60);
    c.cwd = std::move(cwd);
    auto out = lorv_core::core::process::run(c);
    if (!out) return {};
    return {out->code.value_or(128 + out->signal), out->out, out->err};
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
