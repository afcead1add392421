/*
 * Holds a workspace's tabs in an app-wide map until they are taken back or a timer drops them.
 * Parking stamps each entry with a generation and starts one timer for it; taking an entry leaves
 * that timer running, and it later finds nothing of its own to remove.
 */
#include "lorv_app/window/model/parked_tabs.hpp"

#include "lorv_core/base/log.hpp"

namespace lorv_app::window::model {

namespace log = lorv_core::base::log;

namespace {
constexpr std::string_view kParkedLog = "lorv_app::window::model";
}

namespace {
ParkedTabs& parked_of(lorv::ui::App& app) {
    if (!app.has_global<ParkedTabs>()) app.set_global(ParkedTabs{});
    return *app.try_global<ParkedTabs>();
}
}  // namespace

void ParkedTabs::park(lorv::ui::App& app, const WorkspaceId& workspace, std::vector<Tab> tabs, std::size_t active) {
    if (tabs.empty()) return;
    ParkedTabs& p = parked_of(app);
    // Ties the timer to this parking. With a 60 s keep, tabs parked at 0 s as generation 1 and
    // parked again at 30 s as generation 2 survive the first timer at 60 s, which sees a mismatch,
    // and go at 90 s.
    const std::uint64_t generation = p.next_generation++;
    // An earlier parking's views (and links) go once this one is in.
    auto replaced = p.parked.extract(workspace);
    p.parked.insert_or_assign(workspace, Entry{std::move(tabs), active, generation});
    const auto keep = p.keep;
    log::debug(kParkedLog, "keeping the tabs of workspace {} for {} ms", workspace.to_string(), keep.count());
    app.spawn_after(keep, [workspace, generation, keep](lorv::ui::App& a) {
           auto* parked = a.try_global<ParkedTabs>();
           if (!parked) return;
           auto it = parked->parked.find(workspace);
           if (it == parked->parked.end() || it->second.generation != generation) return;
           log::info(kParkedLog, "closing the links of workspace {}: not shown for {} ms", workspace.to_string(),
                     keep.count());
           // Taken out first: the views' drop may reach back into the app.
           Entry gone = std::move(it->second);
           parked->parked.erase(it);
       })
        .detach();
}

std::optional<ParkedTabs::Entry> ParkedTabs::take(lorv::ui::App& app, const WorkspaceId& workspace) {
    auto* p = app.try_global<ParkedTabs>();
    if (!p) return std::nullopt;
    auto it = p->parked.find(workspace);
    if (it == p->parked.end()) return std::nullopt;
    Entry e = std::move(it->second);
    p->parked.erase(it);
    return e;
}

// Timers already started hold their own copy of the duration, so this does not shorten or extend
// them.
void ParkedTabs::keep_for(lorv::ui::App& app, std::chrono::milliseconds keep) { parked_of(app).keep = keep; }

std::size_t ParkedTabs::count(lorv::ui::App& app) {
    const auto* p = app.try_global<ParkedTabs>();
    return p ? p->parked.size() : 0;
}

}  // namespace lorv_app::window::model
