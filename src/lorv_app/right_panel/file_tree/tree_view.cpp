#include "lorv_app/right_panel/file_tree/tree_view.hpp"

#include <cstdlib>

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/right_panel/file_tree/open_file.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/right_panel/panel_parts.hpp"
#include "lorv_app/right_panel/panel_state.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/hosts/host_registry.hpp"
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

FileTreeState& tree_of(RootView& root, App& app) { return *panel_state(app, root.window_id()).tree; }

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
                FileTreeState& s = tree_of(r, c.app());
                s.repo_loads.erase({id, folder});
                std::string root = got && *got ? **got : folder;
                s.repo_roots.insert(lorv_core::config::HostId{id}, folder, std::move(root));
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

AnyElement row_element(const TreeRow& row, bool selected, Context<RootView>& cx) {
    App& app = cx.app();
    const auto& th = lorv::kit::Theme::of(app);
    const Hsla muted = th.color(Slot::MutedForeground);
    if (row.placeholder) {
        const bool danger = *row.placeholder == RowPlaceholder::Failed || *row.placeholder == RowPlaceholder::SearchFailed;
        return AnyElement(div().flex().flex_row().items_center().p_y(rems(0.25f)).pl(px(row.depth * 14.f + 24))
                              .text_size(rems(0.75f)).italic().text_color(danger ? th.color(Slot::DangerForeground) : muted)
                              .child(placeholder_text(*row.placeholder)));
    }
    const Hsla hover = th.color(Slot::ListHoverBackground);
    auto el = div().id(ElementId(row.path)).flex().flex_row().items_center().gap(rems(0.25f)).pt(rems(0.25f)).pb(rems(0.25f))
                  .pr(px(4)).pl(px(row.depth * 14.f + 4)).rounded(px(th.radius)).cursor_pointer();
    if (selected) el.bg(th.color(Slot::ListActiveBackground));
    else el.hover([hover](Style& s) { s.background = Fill(hover); });
    const Hsla icon = row.is_dir || row.is_root ? th.color(Slot::Foreground) : muted;
    el.child(svg().path(icon_for(row)).size(px(13)).flex_none().text_color(icon));
    auto name = div().flex_grow(1).min_w(px(0)).truncate().text_size(rems(0.875f)).text_color(muted);
    if (row.ignored) name.italic().text_color(muted.opacity(0.7f));
    if (row.is_root) name.font_weight(500);
    name.child(row.name);
    el.child(AnyElement(std::move(name)));
    el.on_mouse_down(MouseButton::Left, [weak = cx.weak_entity(), path = row.path, is_dir = row.is_dir](
                                            const MouseDownEvent&, Window&, App& a) {
        weak.update(a, [&](RootView& r, Context<RootView>& c) { activate(r, path, is_dir, c); });
    });
    return AnyElement(std::move(el));
}

}  // namespace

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

void activate(RootView& root, const std::string& path, bool is_dir, Context<RootView>& cx) {
    App& app = cx.app();
    TabCode* code = tab_code(root, app);
    if (code) code->selected = path;
    if (!is_dir) {
        open_file(app, root.window_id(), window_host(root, app), path);
    } else if (code) {
        if (!code->expanded.erase(path)) code->expanded.insert(path);
    }
    cx.notify();
}

AnyElement render_file_tree(RootView& root, Window&, Context<RootView>& cx) {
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
    const auto& th = lorv::kit::Theme::of(app);
    auto list = div().id("right-panel-tree-rows").flex().flex_col().flex_grow(1).min_h(px(0)).overflow_y_scroll()
                    .track_scroll(panel_state(app, root.window_id()).tree_scroll).pl(px(8)).pr(px(8)).pb(rems(0.25f));
    if (!code) return AnyElement(std::move(list));
    if (host)
        for (auto& load : s.request_loads(id, code->roots, code->expanded)) spawn_load(host, std::move(load), cx);
    const auto rows = s.visible_rows(id, code->roots, code->expanded);
    if (rows.empty()) {
        list.child(div().p_y(rems(1)).p_x(rems(0.75f)).text_size(rems(0.75f)).text_color(th.color(Slot::MutedForeground))
                       .child(std::string(t(msg::TreeOpenHint))));
        return AnyElement(std::move(list));
    }
    for (const auto& row : rows) list.child(row_element(row, code->selected == row.path && !row.placeholder, cx));
    return AnyElement(std::move(list));
}

}  // namespace lorv_app::right_panel::file_tree
