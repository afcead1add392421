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
    c.env = {{"LORV_CONFIG_DIR", config_dir.string()}, {"LORV_PANE", std::nullopt}, {"LORV_WS", std::nullopt},
             {"LORV_APP", std::nullopt}, {"LORV_SERVER_EXE", std::nullopt}};
    for (auto& e : env) c.env.push_back(std::move(e));
    c.timeout = std::chrono::seconds(60);
    c.cwd = std::move(cwd);
    auto out = lorv_core::core::process::run(c);
    if (!out) return {};
    return {out->code.value_or(128 + out->signal), out->out, out->err};
}

}  // namespace lorv_cli_testing
