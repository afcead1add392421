#pragma once
// `lorv events` running in the background of a test, its output going to a
// file the test reads while it runs; stopped with SIGTERM when the test is
// done with it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/support.hpp"

extern char** environ;

namespace lorv_cli_testing {

class EventFollower {
public:
    // Starts `lorv [--json] events` against the server of `config_dir`.
    EventFollower(const std::filesystem::path& config_dir, std::filesystem::path file, bool json)
        : file_(std::move(file)) {
        std::vector<std::string> env_words;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "LORV_", 5) != 0) env_words.emplace_back(*e);
        env_words.push_back("LORV_CONFIG_DIR=" + config_dir.string());
        std::vector<std::string> words{lorv_testing::program("lorv").string()};
        if (json) words.push_back("--json");
        words.push_back("events");

        std::vector<char*> argv, envp;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        for (auto& w : env_words) envp.push_back(w.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (file_.string() + ".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~EventFollower() { stop(); }
    EventFollower(const EventFollower&) = delete;
    EventFollower& operator=(const EventFollower&) = delete;

    bool started() const { return pid_ > 0; }

    // Ends the follower; the wait status it ended with (-1 when none).
    int stop() {
        if (pid_ <= 0) return status_;
        ::kill(pid_, SIGTERM);
        int st = 0;
        while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        status_ = st;
        return status_;
    }

    // Everything printed so far.
    std::string text() const { return lorv_testing::read_file(file_); }
    std::string errors() const { return lorv_testing::read_file(file_.string() + ".err"); }

    // Polls the output until it holds `needle`, calling `nudge` before every
    // poll: events sent before the follower subscribed are never shown, so
    // a caller that needs one repeats the edit that makes it. False when it
    // never came (the bound is only a safety net).
    bool wait_for(const std::string& needle, const std::function<void()>& nudge = {}) {
        for (int i = 0; i < 600; ++i) {
            if (nudge) nudge();
            if (text().find(needle) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    std::filesystem::path file_;
    pid_t pid_ = -1;
    int status_ = -1;
};

}  // namespace lorv_cli_testing
