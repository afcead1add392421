#include "lorv_core/wire/route_mux.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <fmt/format.h>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/base/version.hpp"
#include "lorv_core/wire/mux_engine.hpp"
#include "lorv_core/wire/route.hpp"

namespace lorv_core::wire::router {

using namespace std::chrono_literals;
using base::ErrorKind;

namespace {

constexpr std::string_view kMachineLog = "lorv_core::wire::route_mux";
// How long an ended ssh's last words and exit status are waited for.
constexpr auto kLastWords = 500ms;
constexpr auto kExitWait = 2s;
// After its input closed, the link's ssh may finish before it is ended.
constexpr auto kLinkLetGo = 1s;

std::span<const std::uint8_t> hello_bytes() {
    return {reinterpret_cast<const std::uint8_t*>(mux::kHello.data()), mux::kHello.size()};
}

}  // namespace

struct MachineLink::Parts {
    Parts(RemoteLink s, std::string m) : ssh(std::move(s)), machine(std::move(m)) {}
    RemoteLink ssh;
    std::string machine;
    std::thread loop;
    std::atomic<bool> ended{false};
};

MachineLink::~MachineLink() {
    if (engine_) engine_->stop();
    if (parts_ && parts_->loop.joinable()) parts_->loop.join();
}

bool MachineLink::ended() const { return parts_->ended.load() || engine_->ended(); }

int MachineLink::ssh_pid() const { return parts_->ssh.pid(); }

MachineLinks& MachineLinks::process() {
    static auto* links = new MachineLinks;  // links end on their own threads until the process does
    return *links;
}

std::size_t MachineLinks::running() {
    std::lock_guard lock(mu_);
    std::size_t n = 0;
    for (const auto& [machine, slot] : slots_)
        if (slot.link && !slot.link->ended()) ++n;
    return n;
}

MachineLinks::Reaching MachineLinks::reach(const ssh::Reach& reach, std::chrono::milliseconds answer_limit) {
    std::unique_lock lock(mu_);
    Slot& slot = slots_[reach.machine];
    for (;;) {
        if (std::chrono::steady_clock::now() < slot.plain_until) return Reaching{Reached::Plain};
        if (slot.link && !slot.link->ended()) return Reaching{Reached::Up, slot.link};
        if (!slot.starting) break;
        const auto generation = slot.generation;
        cv_.wait(lock, [&] { return !slot.starting; });
        // The start this route waited for failed: so does the route, rather
        // than trying again at once.
        if (slot.generation != generation && slot.last.reached == Reached::Failed) return slot.last;
    }
    slot.starting = true;
    lock.unlock();
    Reaching r = start(reach, answer_limit);
    // The ended link it replaces goes once the lock is let go: its thread
    // may still be ending its ssh.
    std::shared_ptr<MachineLink> replaced;
    lock.lock();
    slot.starting = false;
    ++slot.generation;
    slot.last = Reaching{r.reached, {}, r.why, r.kind};
    if (r.reached == Reached::Up) replaced = std::exchange(slot.link, r.link);
    if (r.reached == Reached::Plain) slot.plain_until = std::chrono::steady_clock::now() + kPlainMemory;
    cv_.notify_all();
    lock.unlock();
    return r;
}

MachineLinks::Reaching MachineLinks::start(const ssh::Reach& reach, std::chrono::milliseconds answer_limit) {
    auto started = RemoteLink::start(ssh::mux_command(reach, base::version()));
    if (!started) return Reaching{Reached::Failed, {}, started.error().to_string(), started.error().kind()};
    RemoteLink& ssh = *started;
    auto failed = [&](std::string why, ErrorKind kind) {
        base::log::warn(kMachineLog, "the link to {} failed: {}", reach.destination, why);
        if (const std::string& all = ssh.stderr_tail(); !all.empty())
            base::log::info(kMachineLog, "ssh to {} wrote on its standard error:\n{}", reach.destination, all);
        ssh.end();
        return Reaching{Reached::Failed, {}, std::move(why), kind};
    };
    mux::Bytes hello;
    mux::append(hello, mux::Op::Hello, 0, hello_bytes());
    // An ssh that already ended is told by its output's end below.
    (void)!::write(ssh.stdin_fd(), hello.data(), hello.size());

    mux::Parser parser;
    bool any = false;
    const auto until = std::chrono::steady_clock::now() + answer_limit;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ssh.read_stderr();
            return failed(ssh::silent_text(answer_limit, ssh.last_stderr_line()), ErrorKind::TimedOut);
        }
        pollfd fds[2] = {{ssh.stdout_fd(), POLLIN, 0}, {ssh.stderr_fd(), POLLIN, 0}};
        const int rc = ::poll(fds, 2, int(left.count()));
        if (rc < 0 && errno != EINTR) return failed("poll failed", ErrorKind::Other);
        if (rc <= 0) continue;
        if (fds[1].revents) ssh.read_stderr();
        if (!fds[0].revents) continue;
        std::uint8_t buf[4096];
        const ssize_t n = ::read(ssh.stdout_fd(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ssh.read_stderr(kLastWords);
            // A far server without the mode took the hello for a control
            // client's and closed the connection: its bridge ended well.
            if (!any && platform::process::exit_status_within(ssh.pid(), kExitWait) == 0) {
                ssh.end();
                base::log::info(kMachineLog, "{} has no multiplexed link; each route takes its own session",
                                reach.destination);
                return Reaching{Reached::Plain};
            }
            return failed(ssh::ended_text(ssh.last_stderr_line()), ErrorKind::UnexpectedEof);
        }
        any = true;
        parser.feed(std::span<const std::uint8_t>(buf, std::size_t(n)));
        auto frame = parser.next();
        if (frame && !*frame) continue;
        if (!frame || (*frame)->op != mux::Op::Hello ||
            !std::string_view(reinterpret_cast<const char*>((*frame)->body.data()), (*frame)->body.size())
                 .starts_with("lorv-mux ")) {
            ssh.end();
            base::log::info(kMachineLog, "{} answered the link's hello otherwise; each route takes its own session",
                            reach.destination);
            return Reaching{Reached::Plain};
        }
        break;
    }

    auto link = std::shared_ptr<MachineLink>(new MachineLink);
    link->parts_ = std::make_unique<MachineLink::Parts>(std::move(*started), reach.destination);
    MachineLink::Parts& parts = *link->parts_;
    link->engine_ = std::make_unique<mux::Engine>(parts.ssh.stdout_fd(), parts.ssh.stdin_fd(), std::move(parser),
                                                  mux::Engine::Accept{}, std::chrono::milliseconds(kMachineLinkIdle));
    link->engine_->watch(parts.ssh.stderr_fd(), [&parts] {
        parts.ssh.read_stderr();
        return parts.ssh.stderr_fd() >= 0;
    });
    mux::Engine& engine = *link->engine_;
    try {
        parts.loop = base::threads::spawn_named("lorv-machine-link", [&parts, &engine] {
            auto ran = engine.run();
            parts.ended.store(true);
            parts.ssh.shutdown_write();
            parts.ssh.read_stderr(kLastWords);
            base::log::info(kMachineLog, "the link to {} ended{}{}", parts.machine, ran ? "" : ": ",
                            ran ? "" : ran.error().to_string());
            if (const auto last = parts.ssh.last_stderr_line(); !last.empty())
                base::log::info(kMachineLog, "ssh to {} said: {}", parts.machine, last);
            parts.ssh.end(kLinkLetGo);
        });
    } catch (const std::system_error& e) {
        parts.ended.store(true);
        return Reaching{Reached::Failed, {}, fmt::format("could not start the link's thread: {}", e.what())};
    }
    base::log::info(kMachineLog, "one link carries every route to {}", reach.destination);
    return Reaching{Reached::Up, std::move(link)};
}

}  // namespace lorv_core::wire::router
