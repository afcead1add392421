// Hydration: giving a window its workspace's tabs as the machine holds them.
// The machine's whole tree is pulled (the workspace created there when the
// machine does not know it), the workspace's part becomes the mirror, and
// the window is rebuilt from it or pushes its own tabs. A hydration that
// cannot be completed is owed and retried after 2, 4, 8, 16, then 30 s.

#include <algorithm>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/layout/codename.hpp"

namespace lorv_app::layout_sync {

namespace {

namespace log = lorv_core::base::log;
namespace req = control::req;
using lorv_core::base::Result;
using Clock = std::chrono::steady_clock;

// Polling every 200 ms for up to 15 s makes about 75 looks for a link before a hydration gives up.
constexpr auto kLinkPoll = std::chrono::milliseconds(200);
constexpr auto kLinkWait = std::chrono::seconds(15);
// Failures count as loud while fewer than this many attempts are recorded. After that they go to
// the debug log, so a machine that stays away does not flood the log.
constexpr std::uint32_t kQuietAfter = 5;
namespace msg = lorv_app::i18n::msg;

// What the background pull hands back: the machine's whole tree, the one workspace's part of it,
// and whether that workspace was found or had to be created.
struct Pulled {
    machine::Machine tree;
    WsMirror mirror;
    Arrival arrival = Arrival::Found;
};

// One hydration, copied into every callback it schedules. The generation ties it to the WsState it
// started from. tree_ws is the id to look for in the machine's tree, which is kept apart from the
// window's own ws.
struct Task {
    WorkspaceId ws;
    HostId host;
    WorkspaceId tree_ws;
    std::uint64_t generation = 0;
    bool resync = false;
    bool loud = true;
    Clock::time_point deadline;
};

// Runs in the background, so it works on the client alone and leaves all app state to
// settle_hydration. A workspace missing from the tree is created under tree_ws, with a fresh
// codename unless a name was passed in.
Result<Pulled> pull(const std::shared_ptr<ControlClient>& client, const WorkspaceId& tree_ws,
                    std::optional<std::string> name) {
    auto tree = LORV_TRY(machine_get(*client));
    if (auto mirror = layout_of(tree, tree_ws)) return Pulled{std::move(tree), std::move(*mirror), Arrival::Found};
    if (!name) {
        std::vector<std::string> taken;
        for (const auto& w : tree.workspaces)
            if (w.name) taken.push_back(*w.name);
        name = lorv_core::layout::codename::fresh_name(taken);
    }
    auto created = client->call_full(req::WorkspaceCreate{name, tree_ws});
    if (created) {
        if (const auto* t = std::get_if<control::reply::WorkspaceTree>(&created->reply)) {
            // Any entry with this id goes first, so the tree holds the workspace once.
            std::erase_if(tree.workspaces, [&](const machine::Workspace& w) { return w.id == tree_ws; });
            tree.workspaces.push_back(*t->tree);
        }
        return Pulled{std::move(tree), WsMirror{}, Arrival::Created};
    }
    log::debug(kLog, "workspace {} could not be created ({}); reading the tree again in case something else created it first",
               tree_ws.to_string(), created.error().to_string());
    // The create may have failed because the workspace came into being after the first read. If it
    // is still absent, the error of the create is returned, as that is the one that explains the
    // failure.
    auto again = LORV_TRY(machine_get(*client));
    if (auto mirror = layout_of(again, tree_ws)) return Pulled{std::move(again), std::move(*mirror), Arrival::Created};
    return std::unexpected(std::move(created.error()));
}

// Stores the pulled tree, makes its workspace part the mirror, and then decides between rebuilding
// the window from the tree and pushing the window's tabs to the machine. Commands parked during
// the pull are opened last, once the window's tabs are settled.
void settle_hydration(App& app, const Task& task, Pulled pulled) {
    std::optional<std::string> pulled_name;
    for (const auto& w : pulled.tree.workspaces)
        if (w.id == task.tree_ws) pulled_name = w.name;
    const HostId host = host_of(app, task.ws);
    const WorkspaceId tree_ws = tree_workspace_id(app, task.ws);
    MachineMirrors::store(app, host, pulled.tree);
    // Must follow the store: the name is written into the stored tree, and storing afterwards
    // would overwrite it with the pulled one.
    MachineMirrors::note_workspace_name(app, host, tree_ws, settle_chosen_name(app, task.ws, pulled_name, pulled.arrival));
    WsState* st = find_state(app, task.ws);
    if (!st) return;
    // Read before store_mirror below, since a mirror that is already there means no unfinished
    // push is to be completed.
    const bool finish = st->mirror ? false : st->finish_after_pull;
    const std::vector<TabId> at_pull = st->screen_at_pull;
    // An empty tree holds nothing the window could be missing, so the window counts as informed
    // without a rebuild.
    if (pulled.mirror.tabs.empty()) st->informed = true;
    st->store_mirror(pulled.mirror);
    st->attempts = 0;
    st->empty_notice_shown = false;
    auto window = window_for(app, task.ws);
    if (!window) return;
    const bool tree_has_tabs = !pulled.mirror.tabs.empty();
    const auto shown = window->tab_ids();
    auto shown_has = [&](const TabId& id) { return std::find(shown.begin(), shown.end(), id) != shown.end(); };
    // A tab the user opened while the tree was on its way (from the empty
    // window's page, say) is not all the workspace holds: the machine's tabs
    // come in beside it rather than staying out of sight.
    const bool tree_tab_unshown =
        std::any_of(pulled.mirror.tabs.begin(), pulled.mirror.tabs.end(), [&](const auto& t) { return !shown_has(t.id); });
    // Tabs shown now that were neither on screen when the pull began nor are in the tree. With tab
    // 1 at the pull, tabs 1, 2, 3 now, and 1, 3 in the tree, only 2 is kept through the rebuild.
    std::vector<TabId> opened_meanwhile;
    for (const auto& id : shown)
        if (std::find(at_pull.begin(), at_pull.end(), id) == at_pull.end() && !pulled.mirror.index_of(id))
            opened_meanwhile.push_back(id);
    // A resync rebuilds even from an empty tree. Otherwise the tree must have tabs, and the window
    // must be empty or lack at least one of them.
    const bool rebuild = task.resync || (tree_has_tabs && (window->tabs.empty() || tree_tab_unshown));
    if (!rebuild) {
        if (finish || (!window->tabs.empty() && !tree_has_tabs)) sync_window(app, *window);
    } else {
        std::vector<TabId> tree_ids;
        for (const auto& t : pulled.mirror.tabs) tree_ids.push_back(t.id);
        log::info(kLog, "rebuilding {} tab(s) of workspace {} from its machine's tree", tree_ids.size(),
                  task.ws.to_string());
        const auto rebuilt = window->adopt(app, pulled.mirror, opened_meanwhile);
        settle_rebuild(app, task.ws, tree_ids.size(), tree_ids, rebuilt);
        // The tabs kept reach the machine now: their own pushes waited for the tree.
        if (!opened_meanwhile.empty()) sync_window(app, *window);
    }
    if (WsState* again = find_state(app, task.ws); again && !again->parked.empty()) {
        // The list is moved out before it is walked, so a request parked while these open lands in
        // a new list and does not disturb the loop.
        auto parked = std::exchange(again->parked, {});
        for (auto& request : parked) window->open_parked(app, std::move(request));
    }
}

void gave_up(App& app, const Task& task) {
    // The retry is owed in every case. The notice about an empty window is only for the first load
    // of a local workspace, and is shown once until a hydration succeeds.
    if (!owe_rehydration(app, task.ws, task.generation, task.resync) || task.resync || !task.host.is_local()) return;
    WsState* st = find_state(app, task.ws);
    if (!st || st->empty_notice_shown) return;
    auto window = window_for(app, task.ws);
    if (!window) return;
    st->empty_notice_shown = true;
    window->notify(app, std::string(lorv_app::i18n::t(msg::WindowOpenedEmpty)));
}

// Waits for a link by scheduling itself again, then pulls in the background and settles on the app
// side. A machine that has a link but serves no tree is given up at once, without waiting for the
// deadline.
void run(App& app, Task task) {
    const TreeControl control = tree_control_for(app, task.host);
    if (control.kind == TreeControl::Kind::NoLink) {
        if (Clock::now() < task.deadline) {
            app.spawn_after(kLinkPoll, [task](App& a) { run(a, task); }).detach();
            return;
        }
        if (task.loud)
            log::warn(kLog, "workspace {}: no link to its machine; opening empty", task.ws.to_string());
        else
            log::debug(kLog, "workspace {}: no link to its machine; opening empty", task.ws.to_string());
        return gave_up(app, task);
    }
    if (control.kind == TreeControl::Kind::NoTree) {
        log::warn(kLog, "workspace {}: its machine's server does not serve the machine tree; opening empty",
                  task.ws.to_string());
        return gave_up(app, task);
    }
    std::optional<std::string> name;
    // A chosen name counts only if it was chosen for this very tree workspace. Otherwise pull
    // makes up a name should it have to create one.
    if (WsState* st = find_state(app, task.ws); st && st->chosen_name && st->chosen_name->for_tree == task.tree_ws)
        name = st->chosen_name->name;
    app.spawn_background<Result<Pulled>>(
           [client = control.client, tree_ws = task.tree_ws, name] { return pull(client, tree_ws, name); },
           [task](Result<Pulled> result, App& a) {
               WsState* st = find_state(a, task.ws);
               // Another hydration or a preemption has raised the generation since. Settling this
               // older answer would overwrite the newer state.
               if (!st || st->generation != task.generation) {
                   log::debug(kLog, "workspace {}: dropping a superseded hydration", task.ws.to_string());
                   return;
               }
               if (!result) {
                   if (task.loud)
                       log::warn(kLog, "could not hydrate workspace {} from its machine: {}", task.ws.to_string(),
                                 result.error().to_string());
                   else
                       log::debug(kLog, "could not hydrate workspace {} from its machine: {}", task.ws.to_string(),
                                  result.error().to_string());
                   owe_rehydration(a, task.ws, task.generation, task.resync);
                   return;
               }
               settle_hydration(a, task, std::move(*result));
           })
        .detach();
}

}  // namespace

// None means the machine does not know the workspace, which is not the same as a workspace without
// tabs. pull creates one only in the first case.
std::optional<WsMirror> layout_of(const machine::Machine& tree, const WorkspaceId& tree_ws) {
    for (const auto& w : tree.workspaces)
        if (w.id == tree_ws) return WsMirror{w.tabs, w.active_tab};
    return std::nullopt;
}

std::chrono::seconds rehydrate_delay(std::uint32_t attempts) {
    // Attempts 1 to 4 give 2, 4, 8 and 16 s, and 5 gives 32, cut to 30. Capping the exponent at 5
    // also keeps the shift within the width of the integer however high the count grows.
    return std::chrono::seconds(std::min<std::uint32_t>(1u << std::min<std::uint32_t>(attempts, 5), 30));
}

// Starts a new hydration and supersedes any earlier one for the workspace. on_screen is kept so
// that settle_hydration can tell tabs opened during the pull from those that were there before.
void hydrate_with(App& app, const WorkspaceId& ws, bool resync, std::vector<TabId> on_screen) {
    Task task{ws, host_of(app, ws), tree_workspace_id(app, ws), 0, resync, true, Clock::now() + kLinkWait};
    WsState& st = get_or_insert(app, ws);
    st.drop_mirror(false, true);
    st.unsent.clear();
    ++st.generation;
    st.rehydration_owed.reset();
    st.screen_at_pull = std::move(on_screen);
    if (resync) st.informed = false;
    // Taken only after the increment above, so this task matches the state and older tasks no
    // longer do.
    task.generation = st.generation;
    task.loud = st.attempts < kQuietAfter;
    run(app, std::move(task));
}

void resync_window_from_tree(App& app, const WorkspaceId& ws) { hydrate_with(app, ws, true, tabs_on_screen(app, ws)); }

void resync_local_windows_from_tree(App& app) {
    for (auto& w : live_windows(app))
        if (host_of(app, w->workspace).is_local()) resync_window_from_tree(app, w->workspace);
}

// Records that a hydration is still due and sets a timer for the next try. Returns false, doing
// neither, when the workspace's state is gone or a newer generation has taken over.
bool owe_rehydration(App& app, const WorkspaceId& ws, std::uint64_t generation, bool resync) {
    WsState* st = find_state(app, ws);
    if (!st || st->generation != generation) return false;
    if (!st->mirror) st->pulling = false;
    // Having a value at all means a pull is owed. The value itself says whether it is to be a
    // resync.
    st->rehydration_owed = resync;
    st->bump_attempts();
    if (st->attempts < kQuietAfter)
        log::info(kLog, "workspace {}: will pull its layout again once its machine answers (attempt {})", ws.to_string(),
                  st->attempts);
    else
        log::debug(kLog, "workspace {}: will pull its layout again once its machine answers (attempt {})",
                   ws.to_string(), st->attempts);
    app.spawn_after(rehydrate_delay(st->attempts), [ws, generation](App& a) {
           WsState* s = find_state(a, ws);
           // A hydration started in the meantime has cleared the debt or raised the generation, so
           // this timer then does nothing.
           if (!s || !s->rehydration_owed || s->generation != generation) return;
           if (auto w = window_for(a, ws)) sync_window(a, *w);
       })
        .detach();
    return true;
}

// Tabs in the tree that the window could not rebuild become held. With tree tabs 1, 2, 3 and 1, 3
// rebuilt, 2 is held. The window counts as informed if at least one tab was rebuilt or the tree
// had none.
void settle_rebuild(App& app, const WorkspaceId& ws, std::size_t tree_tabs, const std::vector<TabId>& tree_ids,
                    const std::vector<TabId>& rebuilt) {
    std::vector<TabId> held;
    for (const auto& id : tree_ids)
        if (std::find(rebuilt.begin(), rebuilt.end(), id) == rebuilt.end()) held.push_back(id);
    if (!rebuilt.empty() && !held.empty())
        log::warn(kLog,
                  "workspace {}: {} of its {} tab(s) could not be rebuilt; they stay on the machine, held out of this "
                  "window's sync (tab order and active tab are not synced while a tab is held)",
                  ws.to_string(), held.size(), tree_tabs);
    get_or_insert(app, ws).held = std::move(held);
    if (!rebuilt.empty() || tree_tabs == 0) return mark_window_informed(app, ws);
    log::warn(kLog,
              "workspace {}: none of its {} tab(s) could be rebuilt; leaving the window uninformed so the layout is "
              "not mistaken for an empty workspace",
              ws.to_string(), tree_tabs);
}

// Returns false when no layout is pending, and the caller must then run the command itself. A
// parked plain open of the same path is turned into the run in place, so the path keeps its turn
// and is not queued twice.
bool park_command_while_pulling(App& app, const WorkspaceId& ws, const std::filesystem::path& path,
                                const std::string& command) {
    if (!layout_is_pending(app, ws)) return false;
    auto& parked = parked_for(app, ws);
    for (auto& p : parked)
        if (auto* open = std::get_if<ParkedOpen::Open>(&p.request); open && open->path == path) {
            p.request = ParkedOpen::Run{path, command};
            return true;
        }
    parked.push_back(ParkedOpen{ParkedOpen::Run{path, command}});
    return true;
}

}  // namespace lorv_app::layout_sync
