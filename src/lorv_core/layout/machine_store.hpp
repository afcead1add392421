#pragma once
// `MachineStore`, the session server's single owner of the live layout tree
// and of machine.json: its edits, their deltas to subscribers, the
// write-behind flusher and its write errors; the files the tree is kept in;
// and the appearance hint kept beside them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/json_describe.hpp"
#include "lorv_core/layout/machine.hpp"

namespace lorv_core::layout::machine {

// --- files ------------------------------------------------------------------------

// LORV_DATA_DIR when set, else the configuration directory.
base::Result<std::filesystem::path> data_dir();
// "{name}.bak" for n = 0, "{name}.bak.{n}" otherwise, beside `path`.
std::filesystem::path backup_path(const std::filesystem::path& path, unsigned n);
// Never fails: a missing file is an empty tree; a bad one is set aside and
// the newest readable backup used.
Machine load_machine(const std::filesystem::path& path);
std::optional<Machine> load_a_backup(const std::filesystem::path& path);
// Moves machine.json and appearance.json out of the legacy data directory.
void adopt_legacy_data_dir();

// --- the store ----------------------------------------------------------------------

using SubscriberId = std::uint64_t;
using Except = std::optional<SubscriberId>;
using DeltaCallback = std::function<void(const std::string& workspace, const LayoutDelta& delta)>;
using LivenessProbe = std::function<bool(PaneId)>;

class MachineStore;

// One registration of a delta callback; destroying it unregisters.
class Subscription {
public:
    Subscription(std::shared_ptr<MachineStore> store, SubscriberId id) : store_(std::move(store)), id_(id) {}
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& o) noexcept : store_(std::move(o.store_)), id_(o.id_) {}
    Subscription& operator=(Subscription&& o) noexcept;
    ~Subscription();

    SubscriberId id() const { return id_; }

private:
    void release();
    std::shared_ptr<MachineStore> store_;
    SubscriberId id_ = 0;
};

class MachineStore : public std::enable_shared_from_this<MachineStore> {
    struct Passkey {};
    struct FlusherControl;

public:
    // Opens this machine's store in the data directory.
    static base::Result<std::shared_ptr<MachineStore>> shared();
    // Opens a store on the given machine.json (loading it as `shared` does).
    static std::shared_ptr<MachineStore> open(std::filesystem::path file_path);

    MachineStore(Passkey, std::filesystem::path file_path, Machine tree, bool file_unparsable);
    ~MachineStore();
    MachineStore(const MachineStore&) = delete;
    MachineStore& operator=(const MachineStore&) = delete;

    const std::filesystem::path& file_path() const { return file_path_; }

    // Deep copies of the live tree.
    Machine machine() const;
    base::Result<Workspace> workspace(const WorkspaceId& id) const;

    Subscription subscribe(DeltaCallback callback);
    void notify_all(const Deltas& deltas, Except except);

    // Writes `machine` to machine.json now, keeping backup generations.
    base::Result<void> persist(const Machine& machine);
    // Writes the tree when changes are pending, after any write under way
    // (so on return the file holds every edit made before the call, or the
    // write failed); failures are logged and retried a fact period later.
    void flush();
    // Why the last write of machine.json failed, until one succeeds: the
    // edits since are in memory only.
    std::optional<std::string> write_failure() const;
    void ensure_flusher();
    bool dirty() const { return dirty_.load(std::memory_order_acquire); }

    // Zero (a store's default): each structural edit writes machine.json
    // before it returns and reports a failed write. Above zero: the edit
    // returns at once and the flusher writes within `window`, coalescing a
    // burst into one write; a failed write is logged and retried. Waits
    // for the edit under way, so every edit after the call obeys it.
    void set_write_window(std::chrono::milliseconds window);
    std::chrono::milliseconds write_window() const { return std::chrono::milliseconds(write_window_ms_.load()); }

    void set_liveness_probe(LivenessProbe probe);
    bool seed_is_live(PaneId pane) const;
    std::optional<Attachment> attach(const WorkspaceId& workspace, Attachment attachment);
    bool detach(const WorkspaceId& workspace, std::string_view token);
    void note_pane_facts(PaneId pane, const ObservedFacts& facts, bool alive);
    void note_pane_exited(PaneId pane);

    // Workspace and tab edits.
    base::Result<Workspace> workspace_create(std::optional<WorkspaceId> workspace, std::optional<std::string> name,
                                             Except except);
    base::Result<void> workspace_rename(const WorkspaceId& workspace, std::optional<std::string> name, Except except);
    base::Result<std::vector<PaneId>> workspace_delete(const WorkspaceId& workspace, Except except);
    base::Result<void> workspace_touch(const WorkspaceId& workspace, Except except);
    base::Result<void> workspace_set_active_tab(const WorkspaceId& workspace, const TabId& tab, Except except);
    base::Result<Tab> tab_create(const WorkspaceId& workspace, std::optional<std::size_t> at, PaneSeed pane,
                                 std::optional<TabId> tab, Except except);
    base::Result<void> tab_rename(const WorkspaceId& workspace, const TabId& tab, std::optional<std::string> name,
                                  Except except);
    base::Result<void> tab_set_group(const WorkspaceId& workspace, const TabId& tab, std::optional<std::string> group,
                                     Except except);
    base::Result<void> tab_move(const WorkspaceId& workspace, const TabId& tab, std::size_t to, Except except);
    base::Result<std::vector<PaneId>> tab_close(const WorkspaceId& workspace, const TabId& tab, Except except);

    // Pane edits.
    base::Result<void> pane_split(const WorkspaceId& workspace, PaneId pane, Axis axis, PaneSeed new_pane, bool first,
                                  float ratio, Except except);
    base::Result<std::vector<PaneId>> pane_close(const WorkspaceId& workspace, PaneId pane, Except except);
    base::Result<void> pane_replace(const WorkspaceId& workspace, PaneId old_pane, PaneSeed new_pane, Except except);
    base::Result<void> pane_set_ratio(const WorkspaceId& workspace, const TabId& tab, const std::vector<Side>& path,
                                      float ratio, Except except);
    base::Result<void> pane_move(const WorkspaceId& workspace, PaneId pane, PaneId to, Axis axis, bool first,
                                 Except except);

private:
    friend class Subscription;
    enum class Commit { Write,
                        MarkDirty };
    using Change = std::function<base::Result<void>(Machine& tree, Deltas& deltas)>;

    base::Result<void> edit(Except except, Commit commit, const Change& change);
    base::Result<void> write_text(const std::string& text);
    base::Result<void> write_text_once(const std::string& text);
    // Has the flusher write within `delay` (at once when it cannot run).
    void defer_write(std::chrono::milliseconds delay);
    void rotate_backups();
    void observe(PaneId pane, const std::function<void(PaneRecord&)>& update);
    void unsubscribe(SubscriberId id);
    void stop_flusher();

    const std::filesystem::path file_path_;

    mutable std::mutex state_mu_;  // the live tree
    Machine state_;

    mutable std::mutex probe_mu_;
    std::shared_ptr<const LivenessProbe> probe_;

    // Held for the whole of every edit.
    std::mutex write_mu_;
    // Held for every write of machine.json (after the write lock when both
    // are taken, before the state lock): writes never interleave, and each
    // writes a tree at least as new as the one before.
    std::mutex file_mu_;
    // machine.json is a file loading found unparsable and nothing has
    // replaced it yet; it must not be rotated over good backups.
    bool file_unparsable_ = false;  // guarded by file_mu_
    mutable std::mutex failure_mu_;
    std::optional<std::string> write_failure_;  // guarded by failure_mu_
    std::atomic<std::int64_t> write_window_ms_{0};

    std::mutex subs_mu_;
    std::vector<std::pair<SubscriberId, std::shared_ptr<const DeltaCallback>>> subs_;
    std::atomic<SubscriberId> next_subscriber_id_{1};

    std::atomic<bool> dirty_{false};
    std::atomic<bool> flusher_started_{false};
    std::mutex flusher_mu_;
    std::thread flusher_;
    std::shared_ptr<FlusherControl> flusher_control_;
};

// The process-wide store the server's pane threads report observations to.
void publish_observations(std::shared_ptr<MachineStore> store);
std::shared_ptr<MachineStore> observed_store();

// --- appearance hint --------------------------------------------------------------

struct Appearance {
    bool dark = false;
    bool operator==(const Appearance&) const = default;
};

void note_appearance(bool dark);
bool appearance();
bool read_appearance(const std::filesystem::path& path);

}  // namespace lorv_core::layout::machine

namespace lorv_core::base::json {

template <>
struct Describe<layout::machine::Appearance> {
    using T = layout::machine::Appearance;
    static constexpr std::string_view name = "Appearance";
    static constexpr auto fields = std::make_tuple(field("dark", &T::dark));
};

}  // namespace lorv_core::base::json
