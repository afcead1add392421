#pragma once
// A private sshd for tests that reach another "machine" over ssh.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lorv_core/platform/process.hpp"
#include "testing/support.hpp"

extern char** environ;

namespace lorv_testing {

namespace sshd_detail {
inline lorv_core::platform::process::Command keygen_command(const std::filesystem::path& key) {
    lorv_core::platform::process::Command c;
    c.program = "ssh-keygen";
    c.args = {"-q", "-t", "ed25519", "-N", "", "-f", key.string()};
    return c;
}
}  // namespace sshd_detail

// A private sshd on a free loopback port that takes one key made for the
// test and gives sessions a home directory inside the test's directory.
// Given a `password_user`, it takes that user's password and nothing else,
// from nobody else (sshd checks passwords only when it runs as root).
class Sshd {
    using path = std::filesystem::path;

public:
    // `extra_env` ("NAME=value ...") joins HOME in the sessions' environment.
    explicit Sshd(std::string extra_env = {}, std::string password_user = {})
        : extra_(std::move(extra_env)), password_user_(std::move(password_user)) {
        std::filesystem::create_directories(home());
        if (!keygen(dir_ / "host_key") || !keygen(dir_ / "client_key")) return;
        std::filesystem::copy_file(dir_ / "client_key.pub", dir_ / "authorized_keys");
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) start();
    }
    ~Sshd() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int st = 0;
            ::waitpid(pid_, &st, 0);
        }
    }

    bool running() const { return pid_ > 0; }
    std::string why() const { return why_; }
    path home() const { return dir_ / "home"; }
    const path& dir() const { return dir_.path(); }
    std::vector<std::string> argv() const {
        return {"ssh",
                "-F", "/dev/null",
                "-p", std::to_string(port_),
                "-i", (dir_ / "client_key").string(),
                "-o", "IdentitiesOnly=yes",
                "-o", "StrictHostKeyChecking=no",
                "-o", "UserKnownHostsFile=/dev/null",
                "-o", "LogLevel=ERROR",
                user() + "@127.0.0.1"};
    }

private:
    static std::string user() {
        const char* u = std::getenv("USER");
        if (u && *u) return u;
        return ::getuid() == 0 ? "root" : "nobody";
    }

    bool keygen(const path& key) {
        auto out = lorv_core::platform::process::run(sshd_detail::keygen_command(key));
        if (!out || !out->success()) {
            why_ = "ssh-keygen failed";
            return false;
        }
        return true;
    }

    static int free_port() {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }

    static bool accepts(int port) {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }

    void start() {
        // sshd run as root wants its privilege-separation directory, which
        // only a booted sshd service makes.
        if (::getuid() == 0 && !std::filesystem::exists("/run/sshd")) {
            std::error_code ec;
            std::filesystem::create_directories("/run/sshd", ec);
        }
        port_ = free_port();
        auto cfg = dir_ / "sshd_config";
        const std::string auth = password_user_.empty()
                                     ? "PasswordAuthentication no\nPubkeyAuthentication yes\nPermitRootLogin prohibit-password\n"
                                     : "PasswordAuthentication yes\nPubkeyAuthentication no\nPermitRootLogin no\n"
                                       "PermitEmptyPasswords no\nAllowUsers " +
                                           password_user_ + "\n";
        write_file(cfg, "Port " + std::to_string(port_) +
                            "\nListenAddress 127.0.0.1\nHostKey " + (dir_ / "host_key").string() +
                            "\nPidFile " + (dir_ / "sshd.pid").string() +
                            "\nAuthorizedKeysFile " + (dir_ / "authorized_keys").string() +
                            "\nStrictModes no\nUsePAM no\nKbdInteractiveAuthentication no\n" + auth +
                            "LogLevel ERROR\nSubsystem sftp internal-sftp\nSetEnv HOME=" +
                            home().string() + " " + extra_ + "\n");
        std::string exe = "/usr/sbin/sshd", f = cfg.string();
        char* args[] = {exe.data(), const_cast<char*>("-D"), const_cast<char*>("-e"), const_cast<char*>("-f"), f.data(),
                        nullptr};
        pid_t pid = 0;
        // Its log (the readiness probe's closed connections among it) goes to a file.
        std::string log = (dir_ / "sshd.log").string();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        int rc = ::posix_spawn(&pid, exe.c_str(), &fa, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            why_ = "could not start sshd";
            return;
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int st = 0;
            if (::waitpid(pid, &st, WNOHANG) == pid) {
                why_ = "sshd exited at start";
                return;
            }
            if (accepts(port_)) {
                pid_ = pid;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        why_ = "sshd did not listen";
    }

    TempDir dir_;
    std::string extra_;
    std::string password_user_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::string why_;
};

}  // namespace lorv_testing
