#pragma once
// The real lorv-server started as a daemon on a temporary configuration
// directory, its standard error kept in "server.err" there.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/support.hpp"

extern char** environ;

namespace lorv_testing {

// The server's process id, or -1 when it could not be started. It
// inherits this process's environment.
inline pid_t spawn_server_daemon(const std::filesystem::path& config_dir) {
    std::vector<std::string> args{program("lorv-server").string(), "--daemon", "--config-dir", config_dir.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    auto err = config_dir / "server.err";
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Kills the server outright and reaps it.
inline void kill_server_daemon(pid_t& pid) {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

}  // namespace lorv_testing
