/*
 * Keeps the names, paths, tab rows and lower-case search keys derived from a workspace between
 * paints, and derives them again only when something they were made from has changed. A request
 * finds its entry, stamps it with the current use count, compares it with the workspace, its pane
 * records and the context, and rebuilds it on a difference. The pane lookup is shared by the
 * comparison and the rebuild, and each entry remembers where its panes were last found. A sweep
 * moves the count on and drops entries that have gone unused.
 */
#include "lorv_app/switcher/memo.hpp"

#include <unordered_map>

#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/switcher/display_text.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/layout/tab_view.hpp"

namespace lorv_app::switcher {

namespace {

namespace sync = lorv_app::layout_sync;
namespace machine = lorv_core::layout::machine;
namespace btext = lorv_core::base::text;

// Paints of the switcher after which facts nobody asked for are dropped.
constexpr std::uint64_t kKeepUses = 8;

std::vector<TabFacts> tab_facts_of(const machine::Workspace& w, const std::vector<machine::PaneRecord>& panes,
                                   const FactsContext& cx) {
    // Without a view the labels and tab paths are made with no home directory; make() still uses
    // it for the workspace's own path.
    const std::optional<std::string> home = cx.with_view ? cx.home : std::nullopt;
    const auto home_view = home ? std::optional<std::string_view>(*home) : std::nullopt;
    std::vector<TabFacts> out;
    const auto tab_views = lorv_core::layout::tab_view::tab_views_of(w.tabs, panes);
    out.reserve(tab_views.size());
    for (std::size_t i = 0; i < tab_views.size(); ++i) {
        const auto& tv = tab_views[i];
        lorv_app::window::model::TabLabelView lv;
        lv.name = tv.name;
        // The title the pane states, as the window's own tabs are labelled
        // by; the record's `title` is the name of the program running.
        lv.title = tv.osc_title;
        lv.cwd = tv.cwd;
        lv.home = home;
        lv.id = tv.id;
        lv.pane_count = tv.pane_count;
        lv.alive = tv.live;
        lv.agent_status = tv.agent_status;
        lv.agent = tv.agent;
        TabFacts f;
        TabRow& r = f.row;
        r.label = tab_strip::label_of_with(lv, i, home_view, cx.options);
        if (tv.cwd) r.path = display_path(*tv.cwd, home_view);
        r.colour = 0;
        r.tab_id = tv.id;
        r.index = i;
        // A name of blanks alone does not count as a title, while an agent does even without a
        // name.
        r.titled = (tv.name && !btext::trim(*tv.name).empty()) || tv.agent;
        r.active = w.active_tab && *w.active_tab == tv.id;
        r.agent_status = tv.agent_status;
        r.agent = tv.agent;
        f.label_key = btext::to_lower(r.label);
        f.path_key = btext::to_lower(r.path);
        f.cwd = tv.cwd;
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace

// Tries the remembered slot first and builds the index only on the first miss, so an unchanged
// pane list costs one comparison per pane. A slot of -1 fails the range test. `slot` is updated
// only when the pane is found elsewhere.
const machine::PaneRecord* PaneFinder::find(std::uint64_t id, std::size_t& slot) {
    const auto& panes = tree_.panes;
    if (slot < panes.size() && panes[slot].id == id) return &panes[slot];
    if (!index_) {
        index_.emplace();
        index_->reserve(panes.size());
        for (std::size_t i = 0; i < panes.size(); ++i) index_->emplace(panes[i].id, i);
    }
    auto it = index_->find(id);
    if (it == index_->end()) return nullptr;
    slot = it->second;
    return &panes[slot];
}

WorkspaceMemo& WorkspaceMemo::of(App& app) {
    if (!app.has_global<WorkspaceMemo>()) app.set_global(WorkspaceMemo{});
    return *app.try_global<WorkspaceMemo>();
}

bool WorkspaceMemo::still_holds(Entry& e, const machine::Workspace& ws, PaneFinder& panes, const FactsContext& cx) {
    if (!e.facts || e.name != ws.name || e.active != ws.active_tab || e.home != cx.home || e.options != cx.options ||
        e.tabs != ws.tabs)
        return false;
    // The same tabs hold the same leaves in the same order; what is left
    // to compare is each leaf's record.
    for (std::size_t k = 0; k < e.records.size(); ++k) {
        const machine::PaneRecord* now = panes.find(e.facts->pane_ids[k], e.slots[k]);
        // A pane that had no record then and has none now still matches; one that has appeared,
        // vanished or changed does not.
        if (now ? !e.records[k] || !(*now == *e.records[k]) : e.records[k].has_value()) return false;
    }
    return true;
}

// The pane ids, records and slots run in parallel, one per leaf, even for leaves without a record;
// `present` leaves those out. Every input used here must also be stored in the entry and compared
// in still_holds(), or stale facts would be served.
void WorkspaceMemo::make(Entry& e, const machine::Workspace& ws, PaneFinder& panes, const FactsContext& cx) {
    ++made_;
    auto facts = std::make_shared<WorkspaceFacts>();
    for (const auto& tab : ws.tabs) tab.root.collect_panes(facts->pane_ids);
    e.records.assign(facts->pane_ids.size(), std::nullopt);
    e.slots.assign(facts->pane_ids.size(), std::size_t(-1));
    std::vector<machine::PaneRecord> present;
    present.reserve(facts->pane_ids.size());
    for (std::size_t k = 0; k < facts->pane_ids.size(); ++k)
        if (const auto* p = panes.find(facts->pane_ids[k], e.slots[k])) {
            e.records[k] = *p;
            present.push_back(*p);
            facts->any_live = facts->any_live || p->live;
        }
    facts->name = sync::display_name_of(ws, present);
    facts->subject = sync::subject_path_of(ws.tabs, present);
    if (facts->subject) facts->path = display_path(*facts->subject, cx.home);
    facts->tabs = tab_facts_of(ws, present, cx);
    e.name = ws.name;
    e.active = ws.active_tab;
    e.tabs = ws.tabs;
    e.home = cx.home;
    e.options = cx.options;
    // A new object replaces the old one, so callers still holding the earlier facts keep them
    // unchanged.
    e.facts = std::move(facts);
}

std::shared_ptr<const WorkspaceFacts> WorkspaceMemo::facts(HostId host, const machine::Workspace& ws, PaneFinder& panes,
                                                           const FactsContext& cx) {
    // A first request creates an empty entry, which still_holds() refuses for want of facts.
    // Having with_view in the key lets both variants stay cached side by side.
    Entry& e = entries_[{host, ws.id, cx.with_view}];
    e.used = uses_;
    if (!still_holds(e, ws, panes, cx)) make(e, ws, panes, cx);
    return e.facts;
}

void WorkspaceMemo::sweep() {
    ++uses_;
    // An entry last used at count 5 is kept up to 13 and dropped at 14, as 5 + 8 < 14.
    std::erase_if(entries_, [&](const auto& kv) { return kv.second.used + kKeepUses < uses_; });
}

}  // namespace lorv_app::switcher
