// The session server's table of live panes, hanging panes up, the one
// shutdown sequence and the keepers that save scrollback and report
// orphaned panes.

#include "lorv_core/server/pane_server.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <system_error>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/sleep.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "lorv_core/server/handoff.hpp"
#include "lorv_core/server/pane_history.hpp"
#include "lorv_core/server/scrollback.hpp"

namespace lorv_core::server {

namespace {

constexpr std::string_view kServerLog = "lorv_core::server";
namespace log = base::log;

// Serializes scrollback saves so two saves of one pane never overlap.
std::mutex& save_mutex() {
    static std::mutex mu;
    return mu;
}

bool save_snapshot(std::uint64_t id, const DaemonPane::ScrollbackSnapshot& snap) {
    std::lock_guard lock(save_mutex());
    return scrollback::save(id, snap.segments, snap.osc_title);
}

void sleep_steady(std::chrono::seconds d) { base::sleep_for(d); }

}  // namespace

bool spawn_detached(std::string name, std::function<void()> fn) {
    try {
        base::threads::spawn_named(std::move(name), std::move(fn)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

std::set<std::uint64_t> tree_pane_ids(const layout::machine::Machine& tree) {
    std::set<std::uint64_t> ids;
    std::vector<layout::machine::PaneId> out;
    for (const auto& ws : tree.workspaces)
        for (const auto& tab : ws.tabs) tab.root.collect_panes(out);
    ids.insert(out.begin(), out.end());
    return ids;
}

// --- registry ----------------------------------------------------------------

void Registry::insert(PanePtr pane) {
    PanePtr old;
    {
        std::lock_guard lock(mu_);
        auto& slot = panes_[pane->pane_id()];
        old = std::move(slot);
        slot = std::move(pane);
    }
}

PanePtr Registry::get(std::uint64_t id) const {
    std::lock_guard lock(mu_);
    auto it = panes_.find(id);
    return it == panes_.end() ? nullptr : it->second;
}

PanePtr Registry::remove(std::uint64_t id) {
    std::lock_guard lock(mu_);
    auto it = panes_.find(id);
    if (it == panes_.end()) return nullptr;
    auto pane = std::move(it->second);
    panes_.erase(it);
    return pane;
}

std::vector<wire::protocol::PaneInfo> Registry::list() const {
    std::lock_guard lock(mu_);
    std::vector<wire::protocol::PaneInfo> out;
    out.reserve(panes_.size());
    for (const auto& [id, pane] : panes_) out.push_back(pane->info());
    return out;
}

std::vector<PanePtr> Registry::all() const {
    std::lock_guard lock(mu_);
    std::vector<PanePtr> out;
    out.reserve(panes_.size());
    for (const auto& [id, pane] : panes_) out.push_back(pane);
    return out;
}

std::size_t Registry::pane_count() const {
    std::lock_guard lock(mu_);
    return panes_.size();
}

wire::protocol::PaneProcs Registry::pane_procs(std::uint64_t id) const {
    auto pane = get(id);
    return pane ? pane->procs() : wire::protocol::PaneProcs{};
}

std::vector<wire::control::PaneAgentState> Registry::agent_states() const {
    std::vector<wire::control::PaneAgentState> out;
    for (const auto& pane : all())
        if (auto state = pane->agent_state()) out.push_back(std::move(*state));
    std::ranges::stable_sort(out, {}, &wire::control::PaneAgentState::pane_id);
    return out;
}

bool Registry::raise_next_id(std::uint64_t floor) {
    auto cur = next_id_.load();
    while (cur < floor)
        if (next_id_.compare_exchange_weak(cur, floor)) return true;
    return false;
}

void Registry::drain_and_kill() {
    std::unordered_map<std::uint64_t, PanePtr> taken;
    {
        std::lock_guard lock(mu_);
        taken.swap(panes_);
    }
    std::vector<PanePtr> panes;
    panes.reserve(taken.size());
    for (auto& [id, pane] : taken) panes.push_back(pane);
    hang_up(panes);
}

void hang_up(const std::vector<PanePtr>& panes) {
    for (const auto& pane : panes) {
        pane->mark_killed();
        // A killed pane sends no Exited; its clients see their streams end.
        pane->close_subscribers();
        pane->signal_group(SIGHUP);
    }
    // One second for all of them together: a shell passes the hang-up on to
    // its jobs (which live in process groups of their own) as it exits, and
    // cannot once it has been killed.
    auto deadline = std::chrono::steady_clock::now() + kHangUpGrace;
    for (const auto& pane : panes) pane->await_exit(deadline);
    for (const auto& pane : panes) pane->signal_group(SIGKILL);
}

void kill_signalled(const PanePtr& pane) { hang_up({pane}); }

void kill_pane(Registry& registry, std::uint64_t id) {
    if (auto pane = registry.remove(id)) kill_signalled(pane);
    scrollback::forget(id);
}

void on_shutdown() {
    if (auto store = layout::machine::observed_store()) {
        store->set_write_window(std::chrono::milliseconds(0));
        store->flush();
        if (store->dirty())
            log::error(kServerLog, "the layout tree could not be saved before the server stopped: {}",
                       store->write_failure().value_or("machine.json was not written"));
    }
    wire::transport::imp_unix::remove_stale_endpoint();
}

void exit_now() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}

void shutdown_sequence(const RegistryPtr& registry) {
    // Readers stop first, so each saved screen ends with the last output its
    // clients received.
    for (const auto& pane : registry->all()) pane->stop_reading();
    store_scrollback_now(*registry);
    registry->drain_and_kill();
    on_shutdown();
    exit_now();
}

// --- keepers -----------------------------------------------------------------

void store_scrollback_now(Registry& registry) {
    for (const auto& pane : registry.all()) save_snapshot(pane->pane_id(), pane->scrollback_snapshot());
}

void serve_sigterm(const RegistryPtr& registry, sigset_t set) {
    spawn_detached("lorv-daemon-sigterm", [registry, set] {
        int sig = 0;
        if (::sigwait(&set, &sig) != 0) return;
        log::info(kServerLog, "daemon shutting down on SIGTERM");
        shutdown_sequence(registry);
    });
}

void snapshot_pass(Registry& registry, std::unordered_map<std::uint64_t, std::uint64_t>& saved) {
    for (const auto& pane : registry.all()) {
        auto snap = pane->scrollback_snapshot();
        auto it = saved.find(pane->pane_id());
        if (it != saved.end() && it->second == snap.appended) continue;
        // Only a file really written counts: after a full disk or a lack of
        // descriptors the next pass tries again.
        if (save_snapshot(pane->pane_id(), snap)) saved[pane->pane_id()] = snap.appended;
    }
    std::set<std::uint64_t> keep;
    for (const auto& info : registry.list()) keep.insert(info.pane_id);
    if (auto store = layout::machine::observed_store()) {
        auto tree = store->machine();
        keep.merge(tree_pane_ids(tree));
        for (const auto& rec : tree.panes) keep.insert(rec.id);
    }
    scrollback::sweep(keep);
    history::sweep(keep);
    std::erase_if(saved, [&](const auto& entry) { return !registry.get(entry.first); });
}

std::vector<std::uint64_t> orphan_pass(Registry& registry, const std::vector<std::uint64_t>& previous) {
    std::vector<std::uint64_t> now;
    auto store = layout::machine::observed_store();
    if (!store) return now;
    auto named = tree_pane_ids(store->machine());
    for (const auto& info : registry.list())
        if (info.alive && !named.contains(info.pane_id)) now.push_back(info.pane_id);
    for (auto id : now)
        if (std::find(previous.begin(), previous.end(), id) != previous.end())
            log::info(kServerLog,
                      "pane {} is running but no workspace tree references it (kept; the sweep only reports — see "
                      "spawn_orphan_sweep)",
                      id);
    return now;
}

void spawn_snapshot_keeper(const RegistryPtr& registry) {
    bool started = spawn_detached("lorv-scrollback", [registry] {
        std::unordered_map<std::uint64_t, std::uint64_t> saved;
        for (;;) {
            sleep_steady(std::chrono::seconds(30));
            snapshot_pass(*registry, saved);
        }
    });
    if (!started) log::warn(kServerLog, "could not start the scrollback writer: {}", std::strerror(EAGAIN));
}

void spawn_orphan_sweep(const RegistryPtr& registry) {
    bool started = spawn_detached("lorv-orphan-sweep", [registry] {
        std::vector<std::uint64_t> previous;
        for (;;) {
            sleep_steady(std::chrono::seconds(600));
            previous = orphan_pass(*registry, previous);
        }
    });
    if (!started) log::warn(kServerLog, "could not start the orphan-pane sweep: {}", std::strerror(EAGAIN));
}

// Removes a pane whose shell ended while no client held it. A freshly
// spawned pane belongs to its spawning connection from the start: a shell
// that ends before that connection has attached must stay listed until the
// connection detaches, so `claimed` holds the hook off until then.
std::function<void()> reaper(const RegistryPtr& registry, std::uint64_t id,
                             std::shared_ptr<std::atomic<bool>> claimed) {
    std::weak_ptr<Registry> weak = registry;
    return [weak, id, claimed] {
        if (claimed && claimed->load()) return;
        auto reg = weak.lock();
        if (!reg) return;
        spawn_detached("lorv-daemon-pane-reap", [reg, id] {
            // The death was seen without a controller; one may have attached since.
            if (auto pane = reg->get(id); pane && pane->controlled()) return;
            (void)reg->remove(id);
        });
    };
}

}  // namespace lorv_core::server
