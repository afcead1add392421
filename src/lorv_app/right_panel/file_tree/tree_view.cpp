/*
 * Builds the file tree body of the right panel and answers its keys and clicks. Each render works
 * out the active tab's roots, brings the folder watch in step, then starts either a search or the
 * folder reads the open folders need. Reads, root lookups and searches run on the host-op pool and
 * land back on the interface thread, where they change the window's FileTreeState and ask for a
 * redraw. The rows come from a RowIndex synced with that state, or from the search hits while a
 * query is typed. Code that uses row numbers must call shown_rows first, since folders may have
 * opened or closed since the last frame.
 */
#include "lorv_app/right_panel/file_tree/tree_view.hpp"

#include <cstdlib>

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/right_panel/file_tree/git_badges.hpp"
#include "lorv_app/right_panel/file_tree/open_file.hpp"
#include "lorv_app/right_panel/file_tree/reveal.hpp"
#include "lorv_app/right_panel/file_tree/row_index.hpp"
#include "lorv_app/right_panel/file_tree/tree_rows.hpp"
#include "lorv_app/right_panel/file_tree/tree_watch.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/right_panel/panel_parts.hpp"
#include "lorv_app/right_panel/panel_state.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/hosts/host_registry.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/memory.hpp"
#include "lorv_kit/virtual_list.hpp"
#include "lorv_kit/scrollbar.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::right_panel::file_tree {

using namespace lorv::ui;
using lorv::kit::Slot;
using lorv_app::window::view::RootView;
using terminal::view::TerminalView;

namespace {

namespace msg = lorv_app::i18n::msg;
namespace registry = lorv_app::hosts;
using lorv_app::i18n::t;
using lorv_app::i18n::t_fmt;
using HostPtr = std::shared_ptr<lorv_core::host::Host>;
// Serves twice: it bounds what the host is asked for, and search_rows compares the number of hits
// with it to decide whether to add the Truncated row. Both uses must keep the same value.
constexpr std::size_t kSearchLimit = 200;
constexpr std::size_t kSearchFolders = 2000;

FileTreeState& tree_of(RootView& root, App& app) { return tree_state_of(root, app); }

// The returned function is called from pool threads. It holds the dispatcher by bare pointer, so
// the app's token is looked at first, and a result that arrives after the app has gone is dropped.
lorv_app::hosts::Post poster(App& app) {
    return [dispatcher = &app.dispatcher(), token = app.token()](std::function<void()> f) {
        if (!token.expired()) dispatcher->post_main(std::move(f));
    };
}

// A folder as read: its first `keep` entries and how many it has.
struct Read {
    std::vector<TreeEntry> entries;
    // Counted before the cut, so that the tree state can tell a shortened listing from a whole
    // one.
    std::size_t total = 0;
};

// Reads the folder on the host-op pool and keeps its first `keep`
// entries: the machine gives the listing sorted, once, and the names past
// the bound are dropped there rather than carried to the interface.
void spawn_load(const HostPtr& host, Load load, std::size_t keep, Context<RootView>& cx) {
    // The landing compares ids, since the window may show another machine by the time the read is
    // done.
    const std::uint64_t id = host->id().value;
    lorv_app::hosts::HostOps::run_detached(
        poster(cx.app()),
        [host, load, keep]() -> lorv_core::base::Result<Read> {
            auto entries = LORV_TRY(host->read_dir(load.dir, load.root));
            Read out;
            out.total = entries.size();
            // With keep at 100 and 250 names read, n is 100 while out.total stays 250; with 30
            // names, all 30 are kept.
            const std::size_t n = std::min(keep, entries.size());
            out.entries.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                auto& e = entries[i];
                std::string path = host->join(load.dir, e.name);
                out.entries.push_back({std::move(e.name), std::move(path), e.is_dir, e.ignored});
            }
            return out;
        },
        [weak = cx.weak_entity(), token = cx.app().token(), id, load](lorv_core::base::Result<Read> got) {
            // The token holds a pointer to the app, so both the lock and the pointer in it are
            // tested before the app is used.
            auto alive = token.lock();
            if (!alive || !*alive) return;
            weak.update(**alive, [&](RootView& r, Context<RootView>& c) {
                FileTreeState& s = tree_of(r, c.app());
                const bool ok = got.has_value();
                // A failed read lands too, with no entries, so that the state learns that this
                // load is over.
                auto landed = ok ? s.land(id, load.dir, true, std::move(got->entries), got->total)
                                 : s.land(id, load.dir, false, {});
                if (landed.changed) c.notify();
                // The state asks for another read when the listing just landed is not enough. It
                // is started only if the window is still on the same machine, and restart_load
                // marks it before it is spawned. The bound is asked for afresh, as it may differ
                // from the one this read was given.
                if (!landed.read_again) return;
                auto now = window_host(r, c.app());
                if (now && now->id().value == id) {
                    s.restart_load(id, load.dir);
                    spawn_load(now, load, s.keep_for(id, load.dir), c);
                }
            });
        });
}

// Looks up the repository root of one terminal folder and records the answer in the state. The
// redraw that follows lets wanted_roots find it there.
void request_repo_root(const HostPtr& host, std::string folder, Context<RootView>& cx) {
    const std::uint64_t id = host->id().value;
    lorv_app::hosts::HostOps::run_detached(
        poster(cx.app()), [host, folder] { return host->repo_root(folder); },
        [weak = cx.weak_entity(), token = cx.app().token(), id, folder](lorv_core::base::Result<std::optional<std::string>> got) {
            auto alive = token.lock();
            if (!alive || !*alive) return;
            weak.update(**alive, [&](RootView& r, Context<RootView>& c) {
                // A failed lookup and a folder outside a repository end the same way: the folder
                // becomes its own root. An answer is thus recorded in either case, and
                // wanted_roots does not wait for it forever.
                std::string root = got && *got ? **got : folder;
                tree_of(r, c.app()).land_repo_root(id, folder, std::move(root));
                c.notify();
            });
        });
}

}  // namespace

// Folders come in the order of the terminals and may repeat, as when two terminals stand in the
// same place; wanted_roots merges them later by repository root.
std::vector<std::string> tab_folders(RootView& root, std::uint64_t host, App& app) {
    const auto* state = root.state.read(app);
    std::vector<std::string> folders;
    // The active index is checked against the tabs because it can point past them, for one when
    // there are no tabs.
    if (state && state->active < state->tabs.size())
        for (const auto& view : state->tabs[state->active].pane.terminals()) {
            const TerminalView* v = view.read(app);
            if (!v || v->host_id != host) continue;
            // A terminal that knows neither folder adds nothing to the list.
            auto dir = v->git_cwd ? v->git_cwd : v->cwd();
            if (dir) folders.push_back(dir->string());
        }
    return folders;
}

namespace {

// The roots the active tab's terminals give, once every repository root
// is known; none while a lookup is still out.
std::optional<std::vector<std::string>> wanted_roots(RootView& root, const HostPtr& host, Context<RootView>& cx) {
    App& app = cx.app();
    FileTreeState& s = tree_of(root, app);
    const std::uint64_t id = host->id().value;
    const std::vector<std::string> folders = tab_folders(root, id, app);
    std::vector<std::string> roots;
    // The loop goes on after a miss, so that the lookups for all unknown folders start in one pass
    // rather than one per redraw.
    bool missing = false;
    for (const auto& f : folders) {
        if (const auto* known = s.repo_roots.get(lorv_core::config::HostId{id}, f)) {
            // Terminals in /a/x and /a/y whose root is /a give the single root /a, at the place of
            // the first of them.
            if (std::find(roots.begin(), roots.end(), *known) == roots.end()) roots.push_back(*known);
            continue;
        }
        missing = true;
        // This runs on each render, so the insert into repo_loads is what keeps one folder from
        // being looked up again while its answer is still out.
        if (s.repo_loads.insert({id, f}).second) request_repo_root(host, f, cx);
    }
    if (missing) return std::nullopt;
    // With no terminal folder on host 0 the home folder stands in as the root. Other hosts get an
    // empty list, since HOME is read from this process's environment.
    if (folders.empty() && id == 0)
        if (const char* home = std::getenv("HOME"); home && *home) roots.push_back(home);
    return roots;
}

// The statuses the source-control data holds for the tab's repositories.
RootIndexes root_indexes(App& app, std::uint64_t host, const std::vector<std::string>& roots) {
    RootIndexes out;
    const auto* feeds = app.try_global<PanelFeeds>();
    if (!feeds || !feeds->status_index) return out;
    for (const auto& r : roots)
        if (auto index = feeds->status_index(app, host, r)) out.emplace_back(r, std::move(index));
    order_innermost_first(out);
    return out;
}

// The search input over the rows, made on first show.
AnyElement search_row(FileTreeState& s, Window&, Context<RootView>& cx) {
    App& app = cx.app();
    if (!s.search_input) {
        lorv::kit::TextInputOptions options;
        options.placeholder = std::string(t(msg::TreeSearchPlaceholder));
        options.frameless = true;
        options.size = lorv::kit::ComponentSize::Small;
        s.search_input = app.new_entity<lorv::kit::TextInput>(
            [&](Context<lorv::kit::TextInput>& icx) { return lorv::kit::TextInput(icx, options); });
        s.search_sub = cx.subscribe<lorv::kit::TextInputEvent>(
            *s.search_input, [](RootView&, const Entity<lorv::kit::TextInput>&, const lorv::kit::TextInputEvent& e,
                                Context<RootView>& c) {
                // A change only asks for a redraw. The search itself starts from there, when
                // render_file_tree reads the value and passes it to sync_search.
                if (e.kind == lorv::kit::TextInputEvent::Kind::Change) c.notify();
            });
    }
    // The interface language may have changed since the input was made.
    const std::string hint(t(msg::TreeSearchPlaceholder));
    // Compared first, so that the input is not updated on every frame.
    if (const auto* box = s.search_input->read(app); box && box->options().placeholder != hint)
        s.search_input->update(app, [&](lorv::kit::TextInput& box, Context<lorv::kit::TextInput>& icx) { box.set_placeholder(hint, icx); });
    const auto& th = lorv::kit::Theme::of(app);
    return AnyElement(div().id("right-panel-tree-search").flex().flex_row().flex_none().items_center().h(px(30)).gap(px(8)).p_x(px(12)).child(svg().path("icons/search.svg").size(px(13)).flex_none().text_color(th.color(Slot::MutedForeground))).child(div().flex_grow(1).min_w(px(0)).child(AnyView(*s.search_input))));
}

// Gives an empty string until the search row has been shown once and made its input.
std::string query_of(const FileTreeState& s, App& app) {
    if (!s.search_input) return {};
    const auto* box = s.search_input->read(app);
    return box ? box->value() : std::string();
}

// Starts a search when the query or the dotfile switch changed; the search
// itself waits for the query to settle.
void sync_search(RootView& root, const std::string& query, const HostPtr& host, const std::vector<std::string>& roots,
                 Context<RootView>& cx) {
    FileTreeState& s = tree_of(root, cx.app());
    // Called on each render, so without this test each redraw would restart the wait and the
    // search.
    if (query == s.search.query && s.show_dotfiles == s.search.show_hidden) return;
    // Each change takes a new number, and a search carries the number it was started with. If "ab"
    // took 4 and "abc" took 5, an answer for 4 that comes late is thrown away.
    const std::uint64_t generation = ++s.search.generation;
    s.search.query = query;
    s.search.show_hidden = s.show_dotfiles;
    // An emptied query clears the old results at once and drops the waiting task. An answer
    // already on its way is stopped by the generation check.
    if (query.empty()) {
        s.search.hits.clear();
        s.search.failed = false;
        s.search_task = {};
        return;
    }
    const bool hidden = s.show_dotfiles;
    s.search_task = cx.spawn_after(kChangeWindow, [generation, query, roots, hidden](RootView& r, Context<RootView>& c) {
        // Tested here, before any work is given to the host, and once more when the answer lands,
        // because the query can change during the search as well as during the wait.
        if (tree_of(r, c.app()).search.generation != generation) return;
        // The host is looked up when the wait ends, since the window may have moved to another
        // machine or lost its connection in the meantime.
        auto host = window_host(r, c.app());
        if (!host) return;
        lorv_app::hosts::HostOps::run_detached(
            poster(c.app()),
            [host, roots, query, hidden] { return host->search(roots, query, kSearchLimit, kSearchFolders, hidden); },
            [weak = c.weak_entity(), token = c.app().token(), generation](
                lorv_core::base::Result<std::vector<lorv_core::host::SearchHit>> got) {
                auto alive = token.lock();
                if (!alive || !*alive) return;
                weak.update(**alive, [&](RootView& rr, Context<RootView>& cc) {
                    FileTreeState& st = tree_of(rr, cc.app());
                    if (st.search.generation != generation) return;
                    // The earlier hits stay on show until this point, so the list does not go
                    // blank between two queries. A failure replaces them with none, and
                    // search_rows then adds its SearchFailed row.
                    st.search.hits.clear();
                    st.search.failed = !got;
                    if (got)
                        for (auto& h : *got) st.search.hits.push_back({std::move(h.name), std::move(h.path), h.is_dir, h.ignored});
                    cc.notify();
                });
            });
    });
    (void)host;
}

// Turns the hits into rows and adds at most one placeholder: 199 hits give 199 rows, 200 give 201
// with the Truncated one last. Placeholders have an empty path, so code that matches rows by path
// tests for them first.
std::vector<TreeRow> search_rows(const SearchState& search) {
    std::vector<TreeRow> rows;
    for (const auto& h : search.hits) rows.push_back({h.name, h.path, h.is_dir, h.ignored, 0, false, false, std::nullopt});
    if (search.failed)
        rows.push_back({"", "", false, false, 0, false, false, RowPlaceholder::SearchFailed});
    else if (search.hits.size() >= kSearchLimit)
        rows.push_back({"", "", false, false, 0, false, false, RowPlaceholder::Truncated});
    return rows;
}

// Rows unmeasured are taken to be as high as a plain row measured in view,
// so that scrolling to a row far down lands on it.
void calibrate(lorv::kit::ListState& list, const std::shared_ptr<const std::vector<TreeRow>>& hits, const RowIndex& index,
               const std::string& edit_path) {
    // Looks at no more than eight rows from the top one: with row 100 on top and a long list, rows
    // 100 to 107.
    const std::size_t end = std::min(list.count(), list.top_item() + 8);
    for (std::size_t i = list.top_item(); i < end; ++i) {
        if (!list.measured(i)) continue;
        // Placeholders and the row being edited are passed over, as their height may not be that
        // of a plain row. If no plain row has been measured yet, the estimate stays as it was.
        const bool plain = hits ? !(*hits)[i].placeholder && (*hits)[i].path != edit_path
                                : !index.is_placeholder(i) && index.path(i) != edit_path;
        if (!plain) continue;
        list.set_estimate(list.height(i));
        return;
    }
}

// Closing a large folder frees its entries; the allocator is asked to hand
// the pages back once this many went.
constexpr std::size_t kTrimAfter = 4096;

}  // namespace

// Makes the index on first use and syncs it with the listings, roots and open folders. Both the
// render and the key handler call it, so the index can change between two frames.
RowIndex& shown_rows(RootView& root, std::uint64_t host, App& app) {
    FileTreeState& s = tree_of(root, app);
    if (!s.index) s.index = std::make_shared<RowIndex>();
    // These stand in when there is no tab. Being static and const, they let sync take a reference
    // in either case without copying the tab's own roots and open folders.
    static const std::vector<std::string> no_roots;
    static const std::set<std::string> none_open;
    const auto* state = root.state.read(app);
    const TabCode* code = tab_code(root, app);
    lorv_core::base::Uuid tab;
    if (state && state->active < state->tabs.size()) tab = state->tabs[state->active].id;
    const auto synced = s.index->sync(s, host, code ? code->roots : no_roots, code ? code->expanded : none_open, tab);
    // The order of the test matters: listings are dropped only after a folder was closed, and only
    // then is the number of dropped entries compared with kTrimAfter. Dropping 5000 entries asks
    // for the release, dropping 100 does not.
    if (synced.closed && s.drop_unshown(host) >= kTrimAfter) lorv_core::platform::release_free_memory();
    return *s.index;
}

FileTreeState& tree_state_of(RootView& root, App& app) { return *panel_state(app, root.window_id()).tree; }

// Gives null when the root has no state, when the registry does not know the host and when the
// host is not connected. Callers must test for it and can take a non-null result as connected at
// the time of the call.
HostPtr window_host(RootView& root, App& app) {
    const auto* state = root.state.read(app);
    if (!state) return nullptr;
    const auto id = lorv_app::workspaces::WorkspaceStore::host_of(app, state->workspace_id);
    const auto* hosts = app.try_global<std::optional<registry::HostRegistry>>();
    auto host = registry::HostRegistry::lookup(hosts ? *hosts : std::optional<registry::HostRegistry>{}, lorv_core::config::HostId{id});
    if (host && !host->is_connected()) return nullptr;
    return host;
}

TabCode* tab_code(RootView& root, App& app) {
    const auto* state = root.state.read(app);
    if (!state || state->active >= state->tabs.size()) return nullptr;
    // The subscript makes an empty record for a tab seen for the first time, so calling this
    // changes the state.
    return &tree_of(root, app).tabs[state->tabs[state->active].id];
}

// Needs both a tab and a host, and does nothing otherwise. request_loads chooses the folders to
// read from the roots and the open folders, so opening a folder needs no read of its own: the next
// render comes through here.
void load_shown(RootView& root, const HostPtr& host, Context<RootView>& cx) {
    TabCode* code = tab_code(root, cx.app());
    if (!code || !host) return;
    FileTreeState& s = tree_of(root, cx.app());
    const std::uint64_t id = host->id().value;
    for (auto& load : s.request_loads(id, code->roots, code->expanded)) {
        // Taken before load is moved into the call, because it needs load.dir.
        const std::size_t keep = s.keep_for(id, load.dir);
        spawn_load(host, std::move(load), keep, cx);
    }
}

void activate(RootView& root, const std::string& path, bool is_dir, Context<RootView>& cx) {
    App& app = cx.app();
    FileTreeState& s = tree_of(root, app);
    TabCode* code = tab_code(root, app);
    // The selection moves whatever the row is, so that the arrow keys go on from the row that was
    // clicked.
    if (code) code->selected = path;
    if (!is_dir) {
        open_file(app, root.window_id(), window_host(root, app), path);
    } else if (code && !lorv_core::base::text::is_blank(query_of(s, app))) {
        // From the search results: back to the tree with the folder open.
        expand_ancestors(root, path, app);
        if (s.search_input)
            s.search_input->update(app, [](lorv::kit::TextInput& box, Context<lorv::kit::TextInput>& icx) { box.set_value("", icx); });
    } else if (code) {
        // A toggle: erase gives 0 when the folder was not open, and it is then opened.
        if (!code->expanded.erase(path)) code->expanded.insert(path);
    }
    cx.notify();
}

void tree_key_down(RootView& root, const std::string& key, Context<RootView>& cx) {
    App& app = cx.app();
    TabCode* code = tab_code(root, app);
    if (!code) return;
    auto host = window_host(root, app);
    // Synced before any lookup, so that the row numbers below fit the folders as they are open
    // now.
    RowIndex& rows = shown_rows(root, host ? host->id().value : 0, app);
    if (rows.size() == 0) return;
    // The row to start from when nothing is selected. A list with nothing but placeholders gives
    // none, and the key is then ignored.
    const std::optional<std::size_t> first = rows.is_placeholder(0) ? rows.step(0, true) : std::optional<std::size_t>(0);
    if (!first) return;
    // A selected path with no row, for example one inside a folder that was closed since, counts
    // as no selection; up and down then start at the first row.
    const std::optional<std::size_t> at = code->selected ? rows.find(*code->selected) : std::nullopt;
    const auto select = [&](std::optional<std::size_t> i) {
        if (!i) return;
        code->selected = rows.path(*i);
        cx.notify();
    };
    // At either end step gives nothing and the selection stays where it is, without wrapping
    // round.
    if (key == "up") return select(at ? rows.step(*at, false).value_or(*at) : *first);
    if (key == "down") return select(at ? rows.step(*at, true).value_or(*at) : *first);
    // The remaining keys act on the selected row and do nothing without one.
    if (!at) return;
    const TreeRow row = rows.row(*at);
    // Left closes an open folder; on a file, a closed folder or a root it moves to the parent, if
    // there is one. Roots are never closed from here, so a second press on a nested row goes one
    // level up.
    if (key == "left") {
        if (row.is_dir && row.expanded && !row.is_root)
            code->expanded.erase(row.path);
        else if (auto parent = rows.parent(*at))
            code->selected = rows.path(*parent);
        return cx.notify();
    }
    // Only marks the folder as open. Its entries are read by load_shown in the redraw that
    // follows.
    if (key == "right") {
        if (row.is_dir && !row.expanded && !row.is_root) {
            code->expanded.insert(row.path);
            cx.notify();
        }
        return;
    }
    if (key == "enter") activate(root, row.path, row.is_dir, cx);
}

// The order of the steps counts: roots first, then a pending reveal's folders, then the watch, the
// search or the reads, and last the rows, each using what the step before has settled.
AnyElement render_file_tree(RootView& root, Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    FileTreeState& s = tree_of(root, app);
    TabCode* code = tab_code(root, app);
    auto host = window_host(root, app);
    const std::uint64_t id = host ? host->id().value : 0;
    // While a root lookup is still out wanted_roots gives nothing and the old roots stay, so the
    // tree does not empty itself when a terminal changes folder. The listings are invalidated only
    // when the roots really differ.
    if (host && code)
        if (auto roots = wanted_roots(root, host, cx); roots && *roots != code->roots) {
            code->roots = std::move(*roots);
            s.invalidate_all();
        }
    // A pending reveal opens its folders as the roots become known.
    if (code && s.reveal && expand_ancestors(root, s.reveal->path, app)) cx.notify();
    // Comes after the roots and the reveal's folders are set, so that the watch covers them in
    // this same pass.
    if (host) sync_watch(root, host, cx);
    const auto& th = lorv::kit::Theme::of(app);
    auto column = div().flex().flex_col().size_full().min_h(px(0));
    column.child(search_row(s, window, cx));
    auto list = div().id("right-panel-tree-rows").flex().flex_col().flex_grow(1).min_h(px(0)).track_focus(s.focus).when(cx.app().accessibility_active(), [](Div& d) { d.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::Tree, std::string(lorv_app::i18n::t(lorv_app::i18n::msg::PanelFiles)))); }).pl(px(8)).pr(px(8)).pb(rems(0.25f));
    list.on_key_down([weak = cx.weak_entity()](const KeyDownEvent& e, Window&, App& a) {
        weak.update(a, [&](RootView& r, Context<RootView>& c) { tree_key_down(r, e.keystroke.key, c); });
    });
    // Without a tab the search row and an empty list are still drawn.
    if (!code) {
        column.child(AnyElement(std::move(list)));
        return AnyElement(std::move(column));
    }
    const std::string query = query_of(s, app);
    sync_search(root, query, host, code->roots, cx);
    // No folders are read while search results are on show; the reads resume once the query is
    // empty.
    if (query.empty() && host) load_shown(root, host, cx);
    // The tree's rows are kept in step even under the search results: the
    // arrow keys walk them there too.
    shown_rows(root, id, app);
    // The row builder below runs after this function has returned, so it keeps its own share of
    // the index.
    const std::shared_ptr<RowIndex> index = s.index;
    std::shared_ptr<const std::vector<TreeRow>> hits;
    if (!query.empty()) hits = std::make_shared<const std::vector<TreeRow>>(search_rows(s.search));
    // Search results and tree have separate list states, so the tree keeps its scroll position
    // while a search is shown.
    lorv::kit::ListState& state = hits ? s.search_list : index->list;
    const std::size_t count = hits ? hits->size() : index->size();
    // Reset only when the number of rows changed, so that redraws with the same number leave the
    // scroll position alone.
    if (hits && state.count() != count) state.reset(count);
    if (!code->roots.empty()) drop_into(list, code->roots.front(), 0.06f, cx.weak_entity(), app);
    // Returns before the reveal is settled, so a pending reveal waits for a frame that has rows.
    if (count == 0) {
        std::string hint = query.empty() ? std::string(t(msg::TreeOpenHint)) : t_fmt(msg::NothingMatches, {{"query", query}});
        list.child(div().p_y(rems(1)).p_x(rems(0.75f)).text_size(rems(0.75f)).text_color(th.color(Slot::MutedForeground)).child(std::move(hint)));
        column.child(AnyElement(std::move(list)));
        return AnyElement(std::move(column));
    }
    // A copy of what the rows need to know, shared with the row builder, which runs after this
    // call is over.
    auto look = std::make_shared<RowLook>();
    look->selected = code->selected;
    if (s.edit) {
        look->edit_kind = s.edit->kind;
        look->edit_input = s.edit->input;
        look->edit_path = s.edit->path;
    }
    look->show_dotfiles = s.show_dotfiles;
    look->is_local = id == 0;
    look->host = id;
    look->indexes = root_indexes(app, id, code->roots);
    look->view = cx.weak_entity();
    // Must come before the scroll arithmetic, since the total height rests on the estimate for
    // rows not yet measured. With rows 300 high in a view of 500 the furthest scroll is 0, so an
    // offset of 120 is brought back to 0; with rows 800 high it is 300 and the 120 stays.
    calibrate(state, hits, *index, look->edit_path);
    // A folder closed while the list was scrolled into it leaves fewer rows
    // than the scroll passed: the list comes back to its end, so that what
    // is left, the root row first, is in view.
    if (const float bottom = std::max(0.f, state.total_height() - state.viewport().size.height);
        state.viewport().size.height > 0 && state.scroll_offset() > bottom)
        state.scroll_to_offset(bottom);
    // Done after the scroll was brought back in range, so that the scroll to the revealed row has
    // the last word. The position is empty when the path has no row yet, as when its folder is
    // still being read.
    if (s.reveal) {
        std::optional<std::size_t> at;
        if (!hits)
            at = index->find(s.reveal->path);
        else
            for (std::size_t i = 0; i < hits->size(); ++i)
                if (!(*hits)[i].placeholder && (*hits)[i].path == s.reveal->path) at = i;
        settle_reveal(s, at, state);
    }
    // The index is shared and may shrink between this frame and the call, for instance when a key
    // closes a folder, so the row number is checked against its size at that moment and an empty
    // element stands in past the end.
    auto rows = lorv::kit::VirtualList(state, [index, hits, look](std::size_t i, Window&, App& a) -> AnyElement {
                    if (hits) return i < hits->size() ? tree_row_item((*hits)[i], i, *look, a) : AnyElement(div());
                    return i < index->size() ? tree_row_item(index->row(i), i, *look, a) : AnyElement(div());
                }).size_full();
    list.child(lorv::kit::with_inset_vertical_scrollbar("right-panel-tree-scrollbar", AnyElement(std::move(rows)),
                                                        lorv::kit::scrollbar_handle(state)));
    column.child(AnyElement(std::move(list)));
    return AnyElement(std::move(column));
}

}  // namespace lorv_app::right_panel::file_tree
