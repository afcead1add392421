// Handing the panes of a server that runs inside the interface to a
// headless server of their own, so that quitting the interface leaves the
// shells running. The headless server is started detached, with the
// handoff file, the seat and every pane's pseudo-terminal master; this
// process stops reading the panes and never touches them again.

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "lorv_core/base/log.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/server/handoff.hpp"
#include "lorv_core/server/pane_server.hpp"
#include "lorv_core/server/pidfile.hpp"
#include "lorv_core/server/singleton.hpp"
#include "lorv_core/wire/control_socket.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::server::handoff {

namespace {

constexpr std::string_view kHeadlessLog = "lorv_core::daemon::handoff";
namespace log = base::log;
namespace imp = wire::transport::imp_unix;
using namespace std::chrono_literals;

// A sanitizer build on a busy machine takes seconds to load and adopt.
constexpr auto kServeWait = 30s;

std::mutex g_mu;
std::weak_ptr<Registry> g_registry;
// The panes handed away: kept from their destructors, which would end
// the shells, for as long as this process lives.
std::vector<PanePtr>* g_handed = new std::vector<PanePtr>;

// The new server answers on the pane socket and has recorded itself.
bool serving_elsewhere() {
    auto pid = pidfile::read();
    return pid && static_cast<int>(*pid) != ::getpid() && imp::connect().has_value();
}

}  // namespace

void note_embedded_registry(std::weak_ptr<Registry> registry) {
    std::lock_guard lock(g_mu);
    g_registry = std::move(registry);
}

std::size_t embedded_live_panes() {
    std::shared_ptr<Registry> registry;
    {
        std::lock_guard lock(g_mu);
        registry = g_registry.lock();
    }
    if (!registry || !embedded()) return 0;
    std::size_t n = 0;
    for (const auto& pane : registry->all())
        if (pane->alive()) ++n;
    return n;
}

std::optional<std::string> hand_to_headless(const std::string& exe) {
    std::shared_ptr<Registry> registry;
    {
        std::lock_guard lock(g_mu);
        registry = g_registry.lock();
    }
    if (!registry || !embedded()) return "no server runs inside this process";
    if (auto refused = not_a_successor(exe)) return *refused;
    SpawnsHeld held = hold_spawns();
    auto [carried, stopped] = carry_all(*registry);
    auto resume = [&] {
        for (const auto& pane : stopped) pane->resume_reading();
        resume_writing_behind();
    };
    auto staged = stage(carried, registry->take_id());
    if (!staged) {
        resume();
        return staged.error();
    }
    const int fd = *staged;
    const int seat = singleton::HELD.load();
    std::vector<int> kept{fd};
    if (seat >= 0) kept.push_back(seat);
    for (const auto& c : carried) kept.push_back(c.master_fd);
    std::vector<std::string> args = successor_args(exe, fd, seat >= 0 ? std::optional(seat) : std::nullopt);
    // The new server binds the control socket afresh only where none is.
    if (auto control = wire::control_socket::control_socket_path()) (void)::unlink(control->c_str());
    log::info(kHeadlessLog, "handing {} pane(s) to a headless {}", carried.size(), exe);
    auto started = platform::process::start_detached(exe, {args.begin() + 1, args.end()}, kept);
    ::close(fd);
    if (!started) {
        resume();
        return fmt::format("could not start {}: {}", exe, started.error().to_string());
    }
    {
        // Out of this server's reach; held here so no destructor ends them.
        std::lock_guard lock(g_mu);
        for (const auto& pane : stopped) {
            (void)registry->remove(pane->pane_id());
            g_handed->push_back(pane);
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + kServeWait;
    while (!serving_elsewhere()) {
        // The shells are the new server's now, whether or not it answers.
        if (std::chrono::steady_clock::now() >= deadline)
            return fmt::format("{} took the panes but did not answer within {}s", exe, kServeWait.count());
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

}  // namespace lorv_core::server::handoff
