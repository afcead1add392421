#pragma once
// `lorv` running in the background of a test (`lorv events` following the
// server, `lorv run` to be interrupted), its output going to a file the test
// reads while it runs; stopped with SIGTERM when the test is done with it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

class Background {
public:
    // Starts `lorv {words}` against the server of `config_dir`, with the
    // `ignored` signals ignored as `nohup` leaves them.
    Background(const std::filesystem::path& config_dir, std::filesystem::path file, std::vector<std::string> words,
               std::vector<int> ignored = {})
        : file_(std::move(file)) {
        std::vector<std::string> env_words;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "LORV_", 5) != 0) env_words.emplace_back(*e);
        env_words.push_back("LORV_CONFIG_DIR=" + config_dir.string());
        words.insert(words.begin(), lorv_testing::program("lorv").string());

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
        // The client meets the signals a test sends as a shell would hand
        // them on, whatever this process ignores or blocks; an ignored one
        // is inherited, so this process ignores it while it spawns.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            if (std::find(ignored.begin(), ignored.end(), sig) == ignored.end()) sigaddset(&defaults, sig);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::vector<std::pair<int, struct sigaction>> kept;
        for (int sig : ignored) {
            struct sigaction ignore {
            }, old{};
            ignore.sa_handler = SIG_IGN;
            if (::sigaction(sig, &ignore, &old) == 0) kept.emplace_back(sig, old);
        }
        if (posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
        for (auto& [sig, old] : kept) ::sigaction(sig, &old, nullptr);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Background() { stop(); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    bool started() const { return pid_ > 0; }
    // The client's process id while it has not been waited for, else -1.
    pid_t pid() const { return pid_; }

    // Waits for the client to end; the wait status it ended with (-1 when
    // none).
    int wait() {
        if (pid_ <= 0) return status_;
        int st = 0;
        while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        status_ = st;
        return status_;
    }

    // Sends the signal and waits for the client to end.
    int stop(int signal = SIGTERM) {
        if (pid_ > 0) ::kill(pid_, signal);
        return wait();
    }

    // Everything printed so far.
    std::string text() const { return lorv_testing::read_file(file_); }
    std::string errors() const { return lorv_testing::read_file(file_.string() + ".err"); }

    // Polls the output until it holds `needle`, calling `nudge` before every
    // poll. False when it never came (the bound is only a safety net).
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

// `lorv [--json] events`. Events sent before the follower subscribed are
// never shown, so a caller that needs one nudges with the edit that makes it.
class EventFollower : public Background {
public:
    EventFollower(const std::filesystem::path& config_dir, std::filesystem::path file, bool json)
        : Background(config_dir, std::move(file),
                     json ? std::vector<std::string>{"--json", "events"} : std::vector<std::string>{"events"}) {}
};

}  // namespace lorv_cli_testing
