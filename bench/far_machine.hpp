#pragma once
// The other machine of the remote benchmark: a private sshd on a loopback
// port taking a key made for the run (its log counts the connections it
// accepts), a lorv-server of its own configuration folder with one
// workspace of live panes, a tmux session of as many windows, and the two
// ways this machine's server reaches it: the program LORV_LOCAL_STDIO_SERVER
// names (ssh run by a wrapper, one connection per link) and an ssh_config
// alias in this machine's HOME for the server's own ssh routes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "lorv_core/platform/process.hpp"

namespace far_bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline fs::path programs_dir() {
    // bench/<this> in the build folder; the programs are in bin/ beside it.
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

inline double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

inline int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::max(1, std::atoi(v)) : fallback;
}

inline int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

inline bool listens(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

inline bool sh(const std::string& script) { return std::system(script.c_str()) == 0; }

// The other machine: a private sshd on a loopback port taking a key made
// for the run, a lorv-server of its own configuration folder with one
// workspace of `panes` shells, and a tmux session of as many windows.
struct FarMachine {
    static constexpr const char* kAlias = "farbench";
    fs::path dir;
    int port = 0;
    pid_t sshd = -1;
    std::string workspace;
    std::vector<std::uint64_t> panes;
    std::string ssh;  // the ssh command line, without its remote command

    explicit FarMachine(const fs::path& root, int count) : dir(root / "far") {
        fs::create_directories(dir / "config");
        const std::string d = dir.string();
        if (!sh("ssh-keygen -q -t ed25519 -N '' -f '" + d + "/host_key' && ssh-keygen -q -t ed25519 -N '' -f '" + d +
                "/client_key' && cp '" + d + "/client_key.pub' '" + d + "/authorized_keys'"))
            return;
        port = free_port();
        // The far sessions' server: this build, or while `older` is there
        // a build without the multiplexed link (it drops the flag, as an
        // older build's option parser passes it by).
        fs::create_directories(dir / "path");
        std::ofstream(dir / "path/lorv-server")
            << "#!/bin/sh\nif [ -e '" << d << "/older' ]; then\n  for a; do shift; [ \"$a\" = --mux ] || set -- \"$@\" \"$a\"; done\n"
            << "fi\nexec '" << (programs_dir() / "lorv-server").string() << "' \"$@\"\n";
        fs::permissions(dir / "path/lorv-server", fs::perms::owner_all);
        std::ofstream(dir / "sshd_config") << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey " << d
                                           << "/host_key\nPidFile " << d << "/sshd.pid\nAuthorizedKeysFile " << d
                                           << "/authorized_keys\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                                              "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
                                              "PermitRootLogin prohibit-password\nLogLevel INFO\nMaxSessions 64\nSetEnv HOME="
                                           << std::getenv("HOME") << " LORV_CONFIG_DIR=" << d << "/config PATH=" << d
                                           << "/path:" << programs_dir().string() << ":/usr/bin:/bin\n";
        sshd = ::fork();
        if (sshd == 0) {
            // Its log (one line for each connection it accepts) goes to a file.
            const std::string log = (dir / "sshd.log").string();
            if (std::freopen(log.c_str(), "a", stderr) == nullptr) ::_exit(127);
            ::execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", (dir / "sshd_config").c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 400 && !listens(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const char* user = std::getenv("USER");
        ssh = "ssh -F /dev/null -p " + std::to_string(port) + " -i " + d +
              "/client_key -o IdentitiesOnly=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
              "-o LogLevel=ERROR -o ControlMaster=no -o ControlPath=" +
              d + "/cm-%C " +
              std::string(user && *user ? user : "root") + "@127.0.0.1";
        // The program the local server runs for a route to this machine.
        std::ofstream(dir / "lorv-server-there") << "#!/bin/sh\nexec " << ssh << " " << (programs_dir() / "lorv-server").string()
                                                 << " \"$@\" --config-dir " << d << "/config\n";
        fs::permissions(dir / "lorv-server-there", fs::perms::owner_all);
        // The same machine as an alias of this machine's ssh configuration.
        fs::create_directories(fs::path(std::getenv("HOME")) / ".ssh");
        std::ofstream(fs::path(std::getenv("HOME")) / ".ssh/config")
            << "Host " << kAlias << "\n  HostName 127.0.0.1\n  Port " << port << "\n  User "
            << std::string(user && *user ? user : "root") << "\n  IdentityFile " << d
            << "/client_key\n  IdentitiesOnly yes\n  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n"
               "  LogLevel ERROR\n";
        const std::string far_lorv = "LORV_CONFIG_DIR='" + d + "/config' '" + (programs_dir() / "lorv").string() + "'";
        if (!sh(far_lorv + " server start >/dev/null 2>&1")) return;
        auto out = lorv_core::platform::process::run({"/bin/sh", {"-c", far_lorv + " new"}});
        if (!out || !out->success()) return;
        workspace = out->out.substr(0, out->out.find_first_of("\n "));
        for (int i = 1; i < count; ++i) sh(far_lorv + " tab new " + workspace + " -q");
        auto tabs = lorv_core::platform::process::run({"/bin/sh", {"-c", far_lorv + " tab ls " + workspace + " --json"}});
        if (tabs && tabs->success())
            for (const auto& t : nlohmann::json::parse(tabs->out, nullptr, false).value("tabs", nlohmann::json::array()))
                for (const auto& p : t.value("panes", nlohmann::json::array())) panes.push_back(p.get<std::uint64_t>());
        // tmux on the same machine, as many windows, each a shell.
        sh("tmux -S '" + d + "/tmux.sock' -f /dev/null new-session -d -x 80 -y 24 && for i in $(seq 2 " + std::to_string(count) +
           "); do tmux -S '" + d + "/tmux.sock' new-window -d; done");
    }
    ~FarMachine() {
        sh("tmux -S '" + dir.string() + "/tmux.sock' kill-server >/dev/null 2>&1");
        sh("LORV_CONFIG_DIR='" + dir.string() + "/config' '" + (programs_dir() / "lorv").string() +
           "' server stop >/dev/null 2>&1");
        if (sshd > 0) {
            ::kill(sshd, SIGTERM);
            ::waitpid(sshd, nullptr, 0);
        }
    }
    // The far server as a build without the multiplexed link, or as this one.
    void as_older(bool older) const {
        if (older)
            std::ofstream(dir / "older") << "1\n";
        else
            fs::remove(dir / "older");
    }
    bool ready() const { return sshd > 0 && listens(port) && !panes.empty(); }
    // The one ssh connection both sides go over, set up before either runs.
    bool open_connection() const {
        std::string master = ssh;
        master.replace(master.find("ControlMaster=no"), 16, "ControlMaster=yes");
        return sh(master + " -fN >/dev/null 2>&1");
    }
    void close_connection() const { sh(ssh + " -O exit >/dev/null 2>&1"); }
    // The ssh connections the sshd has accepted so far.
    std::size_t accepted() const {
        std::ifstream log(dir / "sshd.log");
        std::size_t n = 0;
        for (std::string line; std::getline(log, line);)
            if (line.starts_with("Accepted publickey")) ++n;
        return n;
    }
};

}  // namespace far_bench
