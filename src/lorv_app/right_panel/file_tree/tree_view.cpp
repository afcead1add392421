#include "lorv_app/right_panel/file_tree/tree_view.hpp"

#include <cstdlib>

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/right_panel/file_tree/context_menu.hpp"
#include "lorv_app/right_panel/file_tree/git_badges.hpp"
#include "lorv_app/right_panel/file_tree/open_file.hpp"
#include "lorv_app/right_panel/file_tree/reveal.hpp"
#include "lorv_app/right_panel/file_tree/tree_watch.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/right_panel/panel_parts.hpp"
#include "lorv_app/right_panel/panel_state.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/hosts/host_registry.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/menu.hpp"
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
constexpr std::size_t kSearchLimit = 200;
constexpr std::size_t kSearchFolders = 2000;

FileTreeState& tree_of(RootView& root, App& app) { return tree_state_of(root, app); }

lorv_app::hosts::Post poster(App& app) {
    return [dispatcher = &app.dispatcher(), token = app.token()](std::function<void()> f) {
        if (!token.expired()) dispatcher->post_main(std::move(f));
    };
}

void spawn_load(const HostPtr& host, Load load, Context<RootView>& cx) {
    const std::uint64_t id = host->id().value;
    lorv_app::hosts::HostOps::run_detached(
        poster(cx.app()),
        [host, load]() -> lorv_core::base::Result<std::vector<TreeEntry>> {
            auto entries = LORV_TRY(host->read_dir(load.dir, load.root));
            std::vector<TreeEntry> out;
            out.reserve(entries.size());
            for (auto& e : entries) {
                std::string path = host->join(load.dir, e.name);
                out.push_back({std::move(e.name), std::move(path), e.is_dir, e.ignored});
            }
            return out;
        },
        [weak = cx.weak_entity(), token = cx.app().token(), id, load](lorv_core::base::Result<std::vector<TreeEntry>> got) {
            auto alive = token.lock();
            if (!alive || !*alive) return;
            weak.update(**alive, [&](RootView& r, Context<RootView>& c) {
                FileTreeState& s = tree_of(r, c.app());
                const bool ok = got.has_value();
                auto landed = s.land(id, load.dir, ok, ok ? std::move(*got) : std::vector<TreeEntry>{});
                if (landed.changed) c.notify();
                if (!landed.read_again) return;
                auto now = window_host(r, c.app());
                if (now && now->id().value == id) {
                    s.restart_load(id, load.dir);
                    spawn_load(now, load, c);
                }
            });
        });
}

void request_repo_root(const HostPtr& host, std::string folder, Context<RootView>& cx) {
    const std::uint64_t id = host->id().value;
    lorv_app::hosts::HostOps::run_detached(
        poster(cx.app()), [host, folder] { return host->repo_root(folder); },
        [weak = cx.weak_entity(), token = cx.app().token(), id, folder](lorv_core::base::Result<std::optional<std::string>> got) {
            auto alive = token.lock();
            if (!alive || !*alive) return;
            weak.update(**alive, [&](RootView& r, Context<RootView>& c) {
                std::string root = got && *got ? **got : folder;
                tree_of(r, c.app()).land_repo_root(id, folder, std::move(root));
                c.notify();
            });
        });
}

// The roots the active tab's terminals give, once every repository root
// is known; none while a lookup is still out.
std::optional<std::vector<std::string>> wanted_roots(RootView& root, const HostPtr& host, Context<RootView>& cx) {
    App& app = cx.app();
    FileTreeState& s = tree_of(root, app);
    const auto* state = root.state.read(app);
    const std::uint64_t id = host->id().value;
    std::vector<std::string> folders;
    if (state && state->active < state->tabs.size())
        for (const auto& view : state->tabs[state->active].pane.terminals()) {
            const TerminalView* v = view.read(app);
            if (!v || v->host_id != id) continue;
            auto dir = v->git_cwd ? v->git_cwd : v->cwd();
            if (dir) folders.push_back(dir->string());
        }
    std::vector<std::string> roots;
    bool missing = false;
    for (const auto& f : folders) {
        if (const auto* known = s.repo_roots.get(lorv_core::config::HostId{id}, f)) {
            if (std::find(roots.begin(), roots.end(), *known) == roots.end()) roots.push_back(*known);
            continue;
        }
        missing = true;
        if (s.repo_loads.insert({id, f}).second) request_repo_root(host, f, cx);
    }
    if (missing) return std::nullopt;
    if (folders.empty() && id == 0)
        if (const char* home = std::getenv("HOME"); home && *home) roots.push_back(home);
    return roots;
}

const char* icon_for(const TreeRow& row) {
    if (row.is_root || (row.is_dir && row.expanded)) return "icons/folder-open.svg";
    return row.is_dir ? "icons/folder.svg" : "icons/file.svg";
}

std::string placeholder_text(RowPlaceholder kind) {
    switch (kind) {
        case RowPlaceholder::Reading: return std::string(t(msg::TreeReading));
        case RowPlaceholder::Empty: return std::string(t(msg::TreeEmpty));
        case RowPlaceholder::OnlyHidden: return std::string(t(msg::TreeOnlyHidden));
        case RowPlaceholder::Failed: return std::string(t(msg::TreeUnreadable));
        case RowPlaceholder::Truncated: return t_fmt(msg::TreeFirstMatches, {{"n", "200"}});
        case RowPlaceholder::SearchFailed: return std::string(t(msg::TreeSearchFailed));
    }
    return {};
}

// The chip under the pointer while a row is dragged.
AnyElement drag_ghost(const std::string& name, bool is_dir, App& app) {
    const auto& th = lorv::kit::Theme::of(app);
    return AnyElement(div().flex().flex_row().items_center().gap(px(6)).p_x(px(8)).p_y(px(3)).rounded(px(th.radius))
                          .bg(th.color(Slot::PopoverBackground)).border(1).border_color(th.color(Slot::Border))
                          .text_size(rems(0.8125f)).text_color(th.color(Slot::Foreground))
                          .child(svg().path(is_dir ? "icons/folder.svg" : "icons/file.svg").size(px(13)).flex_none()
                                     .text_color(th.color(Slot::MutedForeground)))
                          .child(name));
}

std::vector<std::string> as_strings(const ExternalPaths& p) {
    std::vector<std::string> out;
    out.reserve(p.paths.size());
    for (const auto& path : p.paths) out.push_back(path.string());
    return out;
}

// Makes `el` take dropped paths into `folder`.
template <class El>
void drop_into(El& el, const std::string& folder, float tint, Context<RootView>& cx) {
    const Hsla over = lorv::kit::Theme::of(cx.app()).color(Slot::DragBorder).opacity(tint);
    el.template on_drop<ExternalPaths>([weak = cx.weak_entity(), folder](const ExternalPaths& p, Window&, App& a) {
        weak.update(a, [&](RootView& r, Context<RootView>& c) { copy_dropped(r, as_strings(p), folder, false, c); });
    });
    el.template drag_over<ExternalPaths>([over](Style& st) { st.background = Fill(over); });
}

AnyElement edit_input(const TreeEdit& edit, float left) {
    return AnyElement(div().flex().flex_row().items_center().gap(rems(0.25f)).p_y(rems(0.125f)).pr(px(4)).pl(px(left))
                          .child(AnyView(edit.input)));
}

struct RowContext {
    const TabCode* code = nullptr;
    const FileTreeState* state = nullptr;
    bool is_local = false;
    RootIndexes indexes;
};

Hsla status_color(std::uint8_t code, const lorv::kit::Theme& th) {
    switch (code) {
        case 0: return th.color(Slot::MutedForeground).opacity(0.7f);
        case 1:
        case 2: return th.color(Slot::BaseGreen);
        case 3: return th.color(Slot::BaseYellow);
        case 4: return th.color(Slot::BaseBlue);
        case 6: return th.color(Slot::BaseRed);
        default: return th.color(Slot::MutedForeground);
    }
}

// The status letter in a cell of its own at the row's end.
AnyElement git_badge(const std::string& letter, Hsla color, const lorv::kit::Theme& th) {
    return AnyElement(div().w(px(14)).flex_none().text_center().text_size(rems(0.6875f)).font_weight(600)
                          .font_family(th.mono_font_family).text_color(color).child(letter));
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

void row_elements(const TreeRow& row, std::size_t index, const RowContext& rc, Context<RootView>& cx,
                  std::vector<AnyElement>& out) {
    App& app = cx.app();
    const auto& th = lorv::kit::Theme::of(app);
    const Hsla muted = th.color(Slot::MutedForeground);
    if (row.placeholder) {
        const bool danger = *row.placeholder == RowPlaceholder::Failed || *row.placeholder == RowPlaceholder::SearchFailed;
        auto el = div().flex().flex_row().items_center().p_y(rems(0.25f)).pl(px(row.depth * 14.f + 24))
                      .text_size(rems(0.75f)).italic().text_color(danger ? th.color(Slot::DangerForeground) : muted)
                      .child(placeholder_text(*row.placeholder));
        if (!row.path.empty()) {
            el.id(ElementId("tree-placeholder", index));
            drop_into(el, row.path, 0.14f, cx);
        }
        out.push_back(AnyElement(std::move(el)));
        return;
    }
    const TreeEdit* edit = rc.state->edit ? &*rc.state->edit : nullptr;
    const RowGitStatus status = row_status(row, rc.indexes);
    const bool selected = rc.code && rc.code->selected == row.path;
    const Hsla hover = th.color(Slot::ListHoverBackground);
    auto el = div().id(ElementId(row.path)).flex().flex_row().items_center().gap(rems(0.25f)).pt(rems(0.25f)).pb(rems(0.25f))
                  .pr(px(4)).pl(px(row.depth * 14.f + 4)).rounded(px(th.radius)).cursor_pointer();
    if (selected) el.bg(th.color(Slot::ListActiveBackground));
    else el.hover([hover](Style& s) { s.background = Fill(hover); });
    const Hsla icon = row.is_dir || row.is_root ? th.color(Slot::Foreground) : muted;
    el.child(svg().path(icon_for(row)).size(px(13)).flex_none().text_color(icon));
    if (edit && edit->kind == EditKind::Rename && edit->path == row.path) {
        el.child(div().flex_grow(1).min_w(px(0)).child(AnyView(edit->input)));
    } else {
        auto name = div().flex_grow(1).min_w(px(0)).truncate().text_size(rems(0.875f)).text_color(muted);
        if (row.ignored) name.italic().text_color(muted.opacity(0.7f));
        if (status.code != 255) name.text_color(status_color(status.code, th));
        if (status.code == 5) name.line_through();
        if (row.is_root) name.font_weight(500);
        else if (status.code == 6) name.font_weight(600);
        name.child(row.name);
        el.child(AnyElement(std::move(name)));
    }
    if (!status.letter.empty()) el.child(git_badge(status.letter, status_color(status.code, th), th));
    el.on_mouse_down(MouseButton::Left, [weak = cx.weak_entity(), path = row.path, is_dir = row.is_dir](
                                            const MouseDownEvent&, Window& w, App& a) {
        weak.update(a, [&](RootView& r, Context<RootView>& c) {
            w.focus(tree_of(r, a).focus);
            activate(r, path, is_dir, c);
        });
    });
    // A row dragged out carries its path: a pane types it, a folder copies it.
    el.on_drag<ExternalPaths>(ExternalPaths{{row.path}},
                              [name = row.name, is_dir = row.is_dir](const ExternalPaths&, Point, Window&, App& a) {
                                  return drag_ghost(name, is_dir, a);
                              });
    drop_into(el, row.is_dir ? row.path : parent_of(row.path).value_or(row.path), 0.14f, cx);
    RowMenuInput menu{row.path, row.is_dir, row.is_root, rc.state->show_dotfiles, rc.is_local, cx.weak_entity()};
    out.push_back(AnyElement(lorv::kit::ContextMenu(ElementId("tree-row-menu", index))
                                 .area_style([](Div& d) { d.w_full(); })
                                 .menu([menu](lorv::kit::PopupMenu m, Window&, App&) { return tree_row_menu(std::move(m), menu); })
                                 .child(AnyElement(std::move(el)))));
    if (edit && edit->kind != EditKind::Rename && row.is_dir && edit->path == row.path)
        out.push_back(edit_input(*edit, (row.depth + 1) * 14.f + 4));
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
                if (e.kind == lorv::kit::TextInputEvent::Kind::Change) c.notify();
            });
    }
    // The interface language may have changed since the input was made.
    const std::string hint(t(msg::TreeSearchPlaceholder));
    if (const auto* box = s.search_input->read(app); box && box->options().placeholder != hint)
        s.search_input->update(app, [&](lorv::kit::TextInput& box, Context<lorv::kit::TextInput>& icx) { box.set_placeholder(hint, icx); });
    const auto& th = lorv::kit::Theme::of(app);
    return AnyElement(div().id("right-panel-tree-search").flex().flex_row().flex_none().items_center().h(px(30)).gap(px(8))
                          .p_x(px(12))
                          .child(svg().path("icons/search.svg").size(px(13)).flex_none().text_color(th.color(Slot::MutedForeground)))
                          .child(div().flex_grow(1).min_w(px(0)).child(AnyView(*s.search_input))));
}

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
    if (query == s.search.query && s.show_dotfiles == s.search.show_hidden) return;
    const std::uint64_t generation = ++s.search.generation;
    s.search.query = query;
    s.search.show_hidden = s.show_dotfiles;
    if (query.empty()) {
        s.search.hits.clear();
        s.search.failed = false;
        s.search_task = {};
        return;
    }
    const bool hidden = s.show_dotfiles;
    s.search_task = cx.spawn_after(kChangeWindow, [generation, query, roots, hidden](RootView& r, Context<RootView>& c) {
        if (tree_of(r, c.app()).search.generation != generation) return;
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

std::vector<TreeRow> search_rows(const SearchState& search) {
    std::vector<TreeRow> rows;
    for (const auto& h : search.hits) rows.push_back({h.name, h.path, h.is_dir, h.ignored, 0, false, false, std::nullopt});
    if (search.failed) rows.push_back({"", "", false, false, 0, false, false, RowPlaceholder::SearchFailed});
    else if (search.hits.size() >= kSearchLimit) rows.push_back({"", "", false, false, 0, false, false, RowPlaceholder::Truncated});
    return rows;
}

}  // namespace

FileTreeState& tree_state_of(RootView& root, App& app) { return *panel_state(app, root.window_id()).tree; }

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
    return &tree_of(root, app).tabs[state->tabs[state->active].id];
}

void load_shown(RootView& root, const HostPtr& host, Context<RootView>& cx) {
    TabCode* code = tab_code(root, cx.app());
    if (!code || !host) return;
    for (auto& load : tree_of(root, cx.app()).request_loads(host->id().value, code->roots, code->expanded))
        spawn_load(host, std::move(load), cx);
}

void activate(RootView& root, const std::string& path, bool is_dir, Context<RootView>& cx) {
    App& app = cx.app();
    FileTreeState& s = tree_of(root, app);
    TabCode* code = tab_code(root, app);
    if (code) code->selected = path;
    if (!is_dir) {
        open_file(app, root.window_id(), window_host(root, app), path);
    } else if (code && !lorv_core::base::text::is_blank(query_of(s, app))) {
        // From the search results: back to the tree with the folder open.
        expand_ancestors(root, path, app);
        if (s.search_input)
            s.search_input->update(app, [](lorv::kit::TextInput& box, Context<lorv::kit::TextInput>& icx) { box.set_value("", icx); });
    } else if (code) {
        if (!code->expanded.erase(path)) code->expanded.insert(path);
    }
    cx.notify();
}

void tree_key_down(RootView& root, const std::string& key, Context<RootView>& cx) {
    App& app = cx.app();
    FileTreeState& s = tree_of(root, app);
    TabCode* code = tab_code(root, app);
    auto host = window_host(root, app);
    if (!code) return;
    std::vector<TreeRow> rows;
    for (auto& r : s.visible_rows(host ? host->id().value : 0, code->roots, code->expanded))
        if (!r.placeholder) rows.push_back(std::move(r));
    if (rows.empty()) return;
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (code->selected == rows[i].path) at = i;
    const auto select = [&](std::size_t i) {
        code->selected = rows[i].path;
        cx.notify();
    };
    if (key == "up") return select(at ? (*at == 0 ? 0 : *at - 1) : 0);
    if (key == "down") return select(at ? std::min(*at + 1, rows.size() - 1) : 0);
    if (!at) return;
    const TreeRow& row = rows[*at];
    if (key == "left") {
        if (row.is_dir && row.expanded && !row.is_root) {
            code->expanded.erase(row.path);
        } else if (auto parent = parent_of(row.path)) {
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i].path == *parent) code->selected = rows[i].path;
        }
        return cx.notify();
    }
    if (key == "right") {
        if (row.is_dir && !row.expanded && !row.is_root) {
            code->expanded.insert(row.path);
            cx.notify();
        }
        return;
    }
    if (key == "enter") activate(root, row.path, row.is_dir, cx);
}

AnyElement render_file_tree(RootView& root, Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    FileTreeState& s = tree_of(root, app);
    TabCode* code = tab_code(root, app);
    auto host = window_host(root, app);
    const std::uint64_t id = host ? host->id().value : 0;
    if (host && code)
        if (auto roots = wanted_roots(root, host, cx); roots && *roots != code->roots) {
            code->roots = std::move(*roots);
            s.invalidate_all();
        }
    // A pending reveal opens its folders as the roots become known.
    if (code && s.reveal && expand_ancestors(root, s.reveal->path, app)) cx.notify();
    if (host) sync_watch(root, host, cx);
    const auto& th = lorv::kit::Theme::of(app);
    auto column = div().flex().flex_col().size_full().min_h(px(0));
    column.child(search_row(s, window, cx));
    auto list = div().id("right-panel-tree-rows").flex().flex_col().flex_grow(1).min_h(px(0)).overflow_y_scroll()
                    .track_scroll(panel_state(app, root.window_id()).tree_scroll).track_focus(s.focus)
                    .pl(px(8)).pr(px(8)).pb(rems(0.25f));
    list.on_key_down([weak = cx.weak_entity()](const KeyDownEvent& e, Window&, App& a) {
        weak.update(a, [&](RootView& r, Context<RootView>& c) { tree_key_down(r, e.keystroke.key, c); });
    });
    if (!code) {
        column.child(AnyElement(std::move(list)));
        return AnyElement(std::move(column));
    }
    const std::string query = query_of(s, app);
    sync_search(root, query, host, code->roots, cx);
    std::vector<TreeRow> rows;
    if (!query.empty()) {
        rows = search_rows(s.search);
    } else {
        if (host) load_shown(root, host, cx);
        rows = s.visible_rows(id, code->roots, code->expanded);
    }
    if (!code->roots.empty()) drop_into(list, code->roots.front(), 0.06f, cx);
    std::optional<std::size_t> revealed;
    if (rows.empty()) {
        std::string hint = query.empty() ? std::string(t(msg::TreeOpenHint)) : t_fmt(msg::NothingMatches, {{"query", query}});
        list.child(div().p_y(rems(1)).p_x(rems(0.75f)).text_size(rems(0.75f)).text_color(th.color(Slot::MutedForeground))
                       .child(std::move(hint)));
    } else {
        const RowContext rc{code, &s, id == 0, root_indexes(app, id, code->roots)};
        std::vector<AnyElement> elements;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (s.reveal && !rows[i].placeholder && rows[i].path == s.reveal->path) revealed = elements.size();
            row_elements(rows[i], i, rc, cx, elements);
        }
        for (auto& e : elements) list.child(std::move(e));
    }
    if (settle_reveal(s, revealed, panel_state(app, root.window_id()).tree_scroll)) cx.notify();
    column.child(AnyElement(std::move(list)));
    return AnyElement(std::move(column));
}

}  // namespace lorv_app::right_panel::file_tree
