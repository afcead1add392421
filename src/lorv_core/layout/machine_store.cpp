// The store's core: reading the live tree, the shape every edit follows,
// subscriptions and delivery, the liveness probe, attachments and the
// observations of the server's pane readers.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <unordered_map>

#include "lorv_core/base/log.hpp"
#include "lorv_core/layout/machine_store.hpp"

namespace lorv_core::layout::machine {

namespace {

constexpr std::string_view kStoreLog = "lorv_core::layout";

// Equality of everything machine.json holds. Attachments are the one part
// of the tree that changes outside the write lock, so the edits compare
// without them (no edit changes an attachment in place).
bool same_but_attachments(const Machine& x, const Machine& y) {
    if (x.panes != y.panes || x.workspaces.size() != y.workspaces.size()) return false;
    for (std::size_t i = 0; i < x.workspaces.size(); ++i) {
        const auto& a = x.workspaces[i];
        const auto& b = y.workspaces[i];
        if (a.id != b.id || a.name != b.name || a.last_active != b.last_active || a.tabs != b.tabs ||
            a.active_tab != b.active_tab)
            return false;
    }
    return true;
}

// Gives the edited tree the attachments the live tree holds now: attach and
// detach may have run while the edit worked on its copy.
void carry_attachments(const Machine& live, Machine& edited) {
    std::unordered_map<WorkspaceId, const Attachment*> held;
    for (const auto& ws : live.workspaces)
        if (ws.attachment) held.emplace(ws.id, &*ws.attachment);
    for (auto& ws : edited.workspaces) {
        auto it = held.empty() ? held.end() : held.find(ws.id);
        if (it == held.end())
            ws.attachment.reset();
        else
            ws.attachment = *it->second;
    }
}

// Never destroyed: the server's detached snapshot and sweep threads may
// still ask for the store while the process's statics are torn down.
struct Observed {
    std::mutex mu;
    std::shared_ptr<MachineStore> store;
};
Observed& observed() {
    static auto* o = new Observed;
    return *o;
}

}  // namespace

MachineStore::MachineStore(Passkey, std::filesystem::path file_path, Machine tree, bool file_unparsable)
    : file_path_(std::move(file_path)), state_(std::move(tree)), file_unparsable_(file_unparsable) {}

// What is still waiting for the flusher is written now: a store let go of
// loses nothing.
MachineStore::~MachineStore() {
    stop_flusher();
    flush();
}

Machine MachineStore::machine() const {
    std::lock_guard state(state_mu_);
    return state_;
}

base::Result<Workspace> MachineStore::workspace(const WorkspaceId& id) const {
    std::lock_guard state(state_mu_);
    for (const auto& ws : state_.workspaces)
        if (ws.id == id) return ws;
    return base::fail(base::ErrorKind::NotFound, fmt::format("no workspace {} on this machine", id.to_string()));
}

// Every edit works on a copy of the tree under the write lock alone and only
// then installs it: readers of the live tree never wait for the disk, and a
// failed edit has nothing to roll back. Writing at once, the copy is written
// first, so the live tree never runs ahead of the file; writing behind, the
// edit is installed at once and the flusher writes it within the window.
base::Result<void> MachineStore::edit(Except except, Commit commit, const Change& change) {
    std::optional<std::chrono::milliseconds> deferred;
    {
        std::lock_guard write(write_mu_);
        Machine tree;
        {
            std::lock_guard state(state_mu_);
            tree = state_;
        }
        Deltas deltas;
        LORV_TRY_VOID(change(tree, deltas));
        // Only write-lock holders change anything but attachments, and the
        // comparison leaves those alone, so the live tree is read unlocked.
        bool changed = !same_but_attachments(tree, state_);
        const auto window = write_window();
        if (changed && commit == Commit::Write && window.count() == 0) {
            std::lock_guard file(file_mu_);
            LORV_TRY_VOID(write_text(machine_file_text(tree)));
        }
        if (changed && commit == Commit::MarkDirty)
            deferred = kFactPeriod;
        else if (changed && window.count() > 0)
            deferred = window;
        Machine previous;
        {
            std::lock_guard state(state_mu_);
            carry_attachments(state_, tree);
            previous = std::exchange(state_, std::move(tree));
            if (deferred) dirty_.store(true);
        }
        previous = Machine{};  // freed outside the state lock
        if (!deltas.empty()) notify_all(deltas, except);
    }
    if (deferred) defer_write(*deferred);
    return {};
}

void MachineStore::set_write_window(std::chrono::milliseconds window) {
    std::lock_guard write(write_mu_);
    write_window_ms_.store(std::max<std::int64_t>(0, window.count()));
}

Subscription MachineStore::subscribe(DeltaCallback callback) {
    SubscriberId id = next_subscriber_id_.fetch_add(1);
    {
        std::lock_guard subs(subs_mu_);
        subs_.emplace_back(id, std::make_shared<const DeltaCallback>(std::move(callback)));
    }
    return Subscription(shared_from_this(), id);
}

void MachineStore::unsubscribe(SubscriberId id) {
    std::vector<std::pair<SubscriberId, std::shared_ptr<const DeltaCallback>>> removed;
    {
        std::lock_guard subs(subs_mu_);
        auto keep = std::stable_partition(subs_.begin(), subs_.end(), [&](const auto& e) { return e.first != id; });
        removed.assign(std::make_move_iterator(keep), std::make_move_iterator(subs_.end()));
        subs_.erase(keep, subs_.end());
    }
    // The callbacks go after the lock is released: a callback's captures
    // may unsubscribe in turn when they are destroyed.
}

void MachineStore::notify_all(const Deltas& deltas, Except except) {
    std::vector<std::pair<SubscriberId, std::shared_ptr<const DeltaCallback>>> subs;
    {
        std::lock_guard lock(subs_mu_);
        subs = subs_;
    }
    for (const auto& [workspace, delta] : deltas) {
        std::string id = workspace.to_string();
        for (const auto& [sid, callback] : subs) {
            if (except && *except == sid) continue;
            // The edit is already written; a failing subscriber must not
            // keep the others from hearing of it.
            try {
                (*callback)(id, delta);
            } catch (const std::exception& e) {
                base::log::error(kStoreLog, "layout subscriber {} failed on {}: {}", sid, debug_string(delta), e.what());
            } catch (...) {
                base::log::error(kStoreLog, "layout subscriber {} failed on {}", sid, debug_string(delta));
            }
        }
    }
}

Subscription& Subscription::operator=(Subscription&& o) noexcept {
    if (this != &o) {
        release();
        store_ = std::move(o.store_);
        id_ = o.id_;
    }
    return *this;
}

Subscription::~Subscription() { release(); }

void Subscription::release() {
    if (store_) store_->unsubscribe(id_);
    store_.reset();
}

void MachineStore::set_liveness_probe(LivenessProbe probe) {
    auto fresh = std::make_shared<const LivenessProbe>(std::move(probe));
    std::lock_guard lock(probe_mu_);
    probe_.swap(fresh);
}

bool MachineStore::seed_is_live(PaneId pane) const {
    std::shared_ptr<const LivenessProbe> probe;
    {
        std::lock_guard lock(probe_mu_);
        probe = probe_;
    }
    return !probe || !*probe || (*probe)(pane);
}

std::optional<Attachment> MachineStore::attach(const WorkspaceId& workspace, Attachment attachment) {
    std::lock_guard state(state_mu_);
    for (auto& ws : state_.workspaces)
        if (ws.id == workspace) return std::exchange(ws.attachment, std::move(attachment));
    return std::nullopt;
}

bool MachineStore::detach(const WorkspaceId& workspace, std::string_view token) {
    std::lock_guard state(state_mu_);
    for (auto& ws : state_.workspaces) {
        if (ws.id != workspace) continue;
        if (!ws.attachment || ws.attachment->token != token) return false;
        ws.attachment.reset();
        return true;
    }
    return false;
}

// Facts change in place: one record is compared, nothing is written (the
// flusher does that), and every workspace showing the pane hears of it.
void MachineStore::observe(PaneId pane, const std::function<void(PaneRecord&)>& update) {
    {
        std::lock_guard write(write_mu_);
        Deltas deltas;
        {
            std::lock_guard state(state_mu_);
            auto rec =
                std::find_if(state_.panes.begin(), state_.panes.end(), [&](const auto& r) { return r.id == pane; });
            if (rec == state_.panes.end()) return;
            PaneRecord before = *rec;
            update(*rec);
            if (*rec == before) return;
            dirty_.store(true);
            for (const auto& ws : state_.workspaces)
                if (std::any_of(ws.tabs.begin(), ws.tabs.end(), [&](const Tab& t) { return t.root.contains(pane); }))
                    deltas.emplace_back(ws.id, delta::PaneFacts{*rec});
        }
        if (!deltas.empty()) notify_all(deltas, std::nullopt);
    }
    defer_write(kFactPeriod);
}

void MachineStore::note_pane_facts(PaneId pane, const ObservedFacts& facts, bool alive) {
    observe(pane, [&](PaneRecord& r) {
        if (facts.cwd) r.cwd = facts.cwd;
        r.osc_title = facts.osc_title;
        r.agent = facts.agent;
        if (facts.shell) r.shell = facts.shell;
        if (alive) r.live = true;
    });
}

void MachineStore::note_pane_exited(PaneId pane) {
    observe(pane, [](PaneRecord& r) { r.live = false; });
}

void publish_observations(std::shared_ptr<MachineStore> store) {
    std::shared_ptr<MachineStore> previous;  // released after the lock
    std::lock_guard lock(observed().mu);
    previous = std::exchange(observed().store, std::move(store));
}

std::shared_ptr<MachineStore> observed_store() {
    std::lock_guard lock(observed().mu);
    return observed().store;
}

}  // namespace lorv_core::layout::machine
