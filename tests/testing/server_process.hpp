#pragma once
// Built programs started in the background, their standard error appended
// to a file; the real lorv-server started as a daemon on a temporary
// configuration directory, its standard error kept in "server.err" there.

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

// The built program `name` with `args`; its process id, or -1 when it
// could not be started. It inherits this process's environment.
inline pid_t spawn_program(const std::string& name, const std::vector<std::string>& args,
                           const std::filesystem::path& stderr_file) {
    std::vector<std::string> all{program(name).string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

inline pid_t spawn_server_daemon(const std::filesystem::path& config_dir) {
    return spawn_program("lorv-server", {"--daemon", "--config-dir", config_dir.string()}, config_dir / "server.err");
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
