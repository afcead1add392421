#include "lorv_cli/server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>

#include "lorv_cli/gui.hpp"
#include "lorv_core/base/sleep.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/server/singleton.hpp"

namespace lorv_cli::server {

namespace fs = std::filesystem;
using commands::Json;
using commands::Verdict;
using lorv_core::base::Error;
using lorv_core::base::ErrorKind;
using lorv_core::base::fail;
using lorv_core::client::pane::PaneClient;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kStartWait = std::chrono::seconds(10);
constexpr auto kRestartWait = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr std::size_t kLogTail = 40;
constexpr auto kVersionWait = std::chrono::seconds(5);
// What is kept of a starting server's standard error.
constexpr std::size_t kSaidLimit = 64 * 1024;

void nap() { lorv_core::base::sleep_for(kPoll); }

// A server that keeps its socket open but never answers (stopped, wedged)
// must not hang the client: its answer is awaited for a bounded time, and
// silence counts as no server, so `stop` goes on to reap it.
std::optional<lorv_core::wire::protocol::DaemonVersion> version() {
    namespace protocol = lorv_core::wire::protocol;
    auto stream = PaneClient(PaneClient::Local{}).open();
    if (!stream) return std::nullopt;
    (void)stream->set_read_timeout(kVersionWait);
    if (!protocol::ClientMsg(protocol::ClientMsg::Version{}).encode(*stream)) return std::nullopt;
    auto reply = protocol::DaemonMsg::read(*stream);
    if (!reply) return std::nullopt;
    if (const auto* v = reply->get<protocol::DaemonMsg::Version>()) return v->version;
    return std::nullopt;
}

// A server just started: its pid, and the read end of its standard error,
// which tells why it stopped if it does not come up.
struct Spawned {
    pid_t pid = -1;
    lorv_core::platform::UniqueFd err;
};

// Forks and execs the server with standard input and output on the null
// device and standard error on a pipe to this process.
Result<Spawned> spawn_server(const fs::path& exe, const std::vector<std::string>& args) {
    std::vector<std::string> words{exe.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return fail(Error::last_os());
    auto said = lorv_core::platform::make_pipe();
    if (!said) {
        ::close(report[0]);
        ::close(report[1]);
        return fail(said.error());
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        return fail(Error::os(e));
    }
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
        }
        ::dup2(said->write.get(), 2);
        int err = detach();
        if (err == 0) {
            ::execv(argv[0], argv.data());
            err = errno;
        }
        (void)!::write(report[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(report[1]);
    said->write.reset();
    int err = 0;
    ssize_t n;
    do n = ::read(report[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof err)) {
        ::waitpid(pid, nullptr, 0);
        return fail(Error::os(err));
    }
    int flags = ::fcntl(said->read.get(), F_GETFL);
    if (flags >= 0) ::fcntl(said->read.get(), F_SETFL, flags | O_NONBLOCK);
    return Spawned{pid, std::move(said->read)};
}

// Takes what the server has written to standard error so far.
void drain(int fd, std::string& into) {
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        if (into.size() < kSaidLimit) into.append(buf, static_cast<std::size_t>(n));
    }
}

// The server's last line on standard error, after " — ", or nothing.
std::string last_word(const std::string& said) {
    auto text = lorv_core::base::text::trim(said);
    if (text.empty()) return {};
    auto nl = text.rfind('\n');
    return " — " + lorv_core::base::text::lossy(std::string(nl == std::string_view::npos ? text : text.substr(nl + 1)));
}

Outcome start_text(std::string text, Json json) { return commands::report(std::move(text), std::move(json)); }

}  // namespace

int detach() { return ::setsid() < 0 ? errno : 0; }

Result<fs::path> server_exe() {
    if (const char* raw = std::getenv("LORV_SERVER_EXE"); raw && *raw) return fs::path(raw);
    if (auto p = gui::beside_self("lorv-server")) return *p;
    if (auto p = gui::on_path("lorv-server")) return *p;
    return fail(ErrorKind::NotFound,
                "could not find lorv-server next to this binary or on PATH — install it, or point LORV_SERVER_EXE at it");
}

bool running() { return version().has_value(); }

Outcome start() {
    if (running()) {
        Json j = Json::object();
        j["started"] = false;
        j["running"] = true;
        return start_text("the server is already running", std::move(j));
    }
    lorv_core::server::spawn::reap_stranded();
    fs::path exe = LORV_TRY(server_exe());
    std::vector<std::string> args{"--daemon"};
    if (auto dir = lorv_core::config::config_dir()) {
        args.push_back("--config-dir");
        args.push_back(dir->string());
    }
    auto spawned = spawn_server(exe, args);
    if (!spawned) return fail(ErrorKind::Other, "could not start " + exe.string() + ": " + spawned.error().message());
    pid_t pid = spawned->pid;
    std::string said;
    auto deadline = Clock::now() + kStartWait;
    bool exited_cleanly = false;
    while (true) {
        if (running()) {
            Json j = Json::object();
            j["started"] = true;
            j["pid"] = pid;
            j["exe"] = exe.string();
            return start_text("started " + exe.string() + " (pid " + std::to_string(pid) + ")", std::move(j));
        }
        drain(spawned->err.get(), said);
        int status = 0;
        if (!exited_cleanly && ::waitpid(pid, &status, WNOHANG) == pid) {
            // A server that gave up says why; there is nothing to wait for.
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
                drain(spawned->err.get(), said);
                std::string how = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                                    : "was killed by signal " + std::to_string(WTERMSIG(status));
                return fail(ErrorKind::Other, exe.string() + " (pid " + std::to_string(pid) + ") " + how +
                                                  " before it answered" + last_word(said));
            }
            // Another server holds the seat: it may be about to answer.
            exited_cleanly = true;
        }
        if (Clock::now() >= deadline) break;
        nap();
    }
    std::string reason;
    if (exited_cleanly) {
        reason = "it had already exited cleanly";
    } else {
        int status = 0;
        pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            reason = status == 0 ? "it had already exited cleanly" : "it had already exited with an error";
        } else if (w == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            reason = "it was still running and has been killed";
        } else {
            reason = "its state could not be checked, so it was left alone";
        }
    }
    return fail(ErrorKind::TimedOut, exe.string() + " (pid " + std::to_string(pid) +
                                         ") did not open its endpoints within 10s — " + reason +
                                         lorv_core::server::spawn::seat_holder_note());
}

Outcome stop() {
    if (running()) {
        lorv_core::server::spawn::stop();
        if (running()) return fail(ErrorKind::Other, "the server did not shut down on request");
        Json j = Json::object();
        j["stopped"] = true;
        return start_text("stopped", std::move(j));
    }
    auto holder = lorv_core::server::singleton::holder_pid();
    if (!holder) {
        Json j = Json::object();
        j["stopped"] = false;
        j["running"] = false;
        return start_text("the server is not running", std::move(j));
    }
    lorv_core::server::spawn::stop();
    auto after = lorv_core::server::singleton::holder_pid();
    if (after == holder) return fail(ErrorKind::Other, "the stranded server could not be reaped" + lorv_core::server::spawn::seat_holder_note());
    Json j = Json::object();
    j["stopped"] = true;
    j["stranded"] = true;
    j["pid"] = *holder;
    return start_text("stopped a stranded server (pid " + std::to_string(*holder) + ")", std::move(j));
}

Outcome logs() {
    auto dir = lorv_core::config::config_dir();
    if (!dir) return fail(ErrorKind::NotFound, "no config directory, so no log file location");
    fs::path path = *dir / "lorv.log";
    std::string text = path.string() + "\n";
    Json lines = Json::array();
    // Any failure to read it (missing, a directory, unreadable) gets the
    // hint rather than an empty tail.
    auto read = lorv_core::platform::read_file(path.c_str());
    if (!read) {
        text += "no log file yet — set LORV_LOG=info before starting the server\n";
    } else {
        std::vector<std::string> all;
        const std::string& content = *read;
        std::size_t start = 0;
        while (start < content.size()) {
            auto nl = content.find('\n', start);
            std::string line = content.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            if (nl != std::string::npos && line.ends_with('\r')) line.pop_back();
            all.push_back(lorv_core::base::text::lossy(line));
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        std::size_t from = all.size() > kLogTail ? all.size() - kLogTail : 0;
        for (std::size_t i = from; i < all.size(); ++i) {
            text += all[i] + "\n";
            lines.push_back(all[i]);
        }
    }
    Json j = Json::object();
    j["path"] = path.string();
    j["lines"] = std::move(lines);
    return start_text(std::move(text), std::move(j));
}

Outcome restart(bool hard) {
    auto first = version();
    if (!first) return start();
    bool handoff = std::find(first->features.begin(), first->features.end(),
                             lorv_core::wire::protocol::kFeatureHandoff) != first->features.end();
    if (!hard && handoff) {
        fs::path exe = LORV_TRY(server_exe());
        auto handed = PaneClient(PaneClient::Local{}).hand_off(exe);
        if (!handed)
            return fail(ErrorKind::Other, "the server refused to restart in place and was left running: " +
                                              handed.error().to_string() +
                                              " — `lorv server restart --hard` stops and starts it instead; sessions end");
        auto deadline = Clock::now() + kRestartWait;
        while (true) {
            auto now_v = version();
            if (now_v && now_v->instance != first->instance) {
                std::string text = now_v->build != first->build
                                       ? "restarted in place (build " + first->build + " -> " + now_v->build +
                                             "); sessions kept running"
                                       : "restarted in place (build " + now_v->build + "); sessions kept running";
                Json j = Json::object();
                j["restarted"] = true;
                j["in_place"] = true;
                j["build"] = now_v->build;
                j["sessions_kept"] = true;
                return start_text(std::move(text), std::move(j));
            }
            if (Clock::now() >= deadline) break;
            nap();
        }
        if (version())
            return fail(ErrorKind::Other,
                        "the server took the handoff but is still running its old image — `lorv server restart --hard` "
                        "stops and starts it instead; sessions end");
        if (lorv_core::server::singleton::holder_pid())
            return fail(ErrorKind::TimedOut,
                        "the server took the handoff but has not started answering within 10s — it still holds the "
                        "server seat, so its sessions may yet survive; give it a moment and check `lorv server status`");
        auto started = LORV_TRY(start());
        Json j = Json::object();
        j["restarted"] = true;
        j["in_place"] = false;
        j["sessions_kept"] = false;
        j["start"] = started.report.json;
        return start_text("the server went away during the handoff, ending its sessions; " + started.report.text,
                          std::move(j));
    }
    lorv_core::server::spawn::stop();
    if (running()) return fail(ErrorKind::Other, "the server did not shut down on request");
    auto started = LORV_TRY(start());
    std::string what = hard ? "stopped and started" : "stopped and started (this server cannot restart in place)";
    Json j = Json::object();
    j["restarted"] = true;
    j["in_place"] = false;
    j["sessions_kept"] = false;
    j["start"] = started.report.json;
    return start_text(what + "; sessions ended; " + started.report.text, std::move(j));
}

}  // namespace lorv_cli::server
