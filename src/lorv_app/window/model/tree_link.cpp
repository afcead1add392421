#include "lorv_app/window/model/tree_link.hpp"

#include <algorithm>

#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/window/model/focus_memory.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_app/window/model/pane_relink.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_kit/notifications.hpp"

namespace lorv_app::window::model {

namespace log = lorv_core::base::log;
namespace sync = lorv_app::layout_sync;
using namespace lorv::ui;
using lorv_core::base::Error;
using lorv_core::base::ErrorKind;
using lorv_core::base::Result;

namespace {

constexpr std::string_view kTreeLinkLog = "lorv_app::window::model";

bool shares_a_leaf(const Pane& a, const Pane& b) {
    const auto mine = a.leaves();
    for (const auto& leaf : b.leaves())
        if (std::any_of(mine.begin(), mine.end(), [&](const PaneSlot& s) { return s.id() == leaf.id(); })) return true;
    return false;
}

// The window tab that stands for a sync tab: the one with its id, else
// (for a tab that took back its machine's id) the one showing its panes.
std::optional<Tab> take_tab(std::vector<Tab>& from, const sync::WindowTab& wanted) {
    auto it = std::find_if(from.begin(), from.end(), [&](const Tab& t) { return t.id == wanted.id; });
    if (it == from.end())
        it = std::find_if(from.begin(), from.end(), [&](const Tab& t) { return shares_a_leaf(t.pane, wanted.tree); });
    if (it == from.end()) return std::nullopt;
    Tab tab = std::move(*it);
    from.erase(it);
    return tab;
}

}  // namespace

Result<PaneSlot> TreeLink::attach(App& app, sync::PaneId pane, const sync::machine::PaneRecord* record) {
    std::optional<PaneSlot> slot;
    // The directory and shell only count when the pane is gone and a fresh
    // shell takes its place.
    std::optional<std::string> cwd = record ? record->cwd : std::nullopt;
    std::optional<lorv_core::config::shells::ShellSpec> shell = record ? record->shell : std::nullopt;
    root_.update(app, [&](LorvApp& s, Context<LorvApp>& cx) { slot = s.new_terminal(cwd, pane, shell, cx); });
    if (!slot) return std::unexpected(Error(ErrorKind::NotConnected, "the window is gone"));
    return *slot;
}

void TreeLink::reused(App& app, const PaneSlot& slot) {
    if (const auto* view = slot.as_terminal()) relink_if_lost(app, *view);
}

void TreeLink::read_window(App& app) {
    auto root = root_.upgrade();
    const LorvApp* s = root ? root->read(app) : nullptr;
    // While the window itself is being changed the last reading stands.
    if (!s) return;
    workspace = s->workspace_id;
    tabs.clear();
    for (const auto& t : s->tabs)
        tabs.push_back(sync::WindowTab{t.id, t.name, t.group ? std::optional(t.group->encode()) : std::nullopt,
                                       t.pane.shallow_clone()});
    active = s->active;
    zoomed = s->zoomed ? std::optional(s->zoomed->id()) : std::nullopt;
}

void TreeLink::refresh(App& app) {
    root_.update(app, [&](LorvApp& s, Context<LorvApp>& cx) {
        const std::optional<TabId> was_active = s.active_tab() ? std::optional(s.active_tab()->id) : std::nullopt;
        std::vector<Tab> old = std::move(s.tabs);
        s.tabs.clear();
        for (const auto& wanted : tabs) {
            Tab tab = take_tab(old, wanted).value_or(Tab(Pane()));
            tab.id = wanted.id;
            tab.pane = wanted.tree.shallow_clone();
            tab.name = wanted.title;
            tab.group = wanted.group ? GroupKey::decode(*wanted.group) : std::nullopt;
            FocusMemory::restore(cx.app(), s.workspace_id, tab);
            s.tabs.push_back(std::move(tab));
        }
        s.active = s.tabs.empty() ? 0 : std::min(active, s.tabs.size() - 1);
        if (!zoomed) s.zoomed.reset();
        const std::optional<TabId> now_active = s.active_tab() ? std::optional(s.active_tab()->id) : std::nullopt;
        if (now_active != was_active) s.focus_active(cx);
        // Recorded in the views like every other change; the sync that the
        // save leads to finds nothing left to send.
        s.save_session(cx);
        cx.notify();
    });
}

void TreeLink::notify(App& app, std::string text) {
    SyncedWindow::notify(app, text);
    log::info(kTreeLinkLog, "{}", text);
    root_.update(app, [&](LorvApp& s, Context<LorvApp>& cx) {
        if (Window* w = s.window(cx.app())) lorv::kit::push_notification(*w, cx.app(), std::move(text));
        cx.notify();
    });
}

void TreeLink::open_parked(App& app, sync::ParkedOpen request) {
    root_.update(app, [&](LorvApp& s, Context<LorvApp>& cx) {
        if (auto* open = std::get_if<sync::ParkedOpen::Open>(&request.request))
            s.new_tab_with_cwd(open->path.string(), std::nullopt, cx);
        else if (auto* run = std::get_if<sync::ParkedOpen::Run>(&request.request))
            s.new_tab_running(run->path.string(), run->command, cx);
    });
}

std::shared_ptr<TreeLink> link_tree_sync(Context<LorvApp>& cx, const sync::WorkspaceId& workspace) {
    auto link = std::make_shared<TreeLink>(cx.weak_entity(), workspace);
    std::weak_ptr<TreeLink> weak = link;
    link->saved_ = cx.app().subscribe<SessionSaved>(cx.entity(), [weak](const Entity<LorvApp>&, const SessionSaved&, App& app) {
        if (auto l = weak.lock()) sync::sync_window(app, *l);
    });
    sync::register_window(cx.app(), link);
    return link;
}

}  // namespace lorv_app::window::model
