// The tab area of a window's root view: the snapshot of its tabs, the
// operations its controls call on the window, and the drop of a drag.

#include "lorv_app/tab_strip/tab_area.hpp"

#include <algorithm>
#include <atomic>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/servers/shells.hpp"
#include "lorv_app/servers/strip.hpp"
#include "lorv_app/tab_strip/labels.hpp"
#include "lorv_app/tab_strip/menu_lists.hpp"
#include "lorv_app/tab_strip/sidebar_view.hpp"
#include "lorv_app/tab_strip/strip_view.hpp"
#include "lorv_app/terminal/view/pane_status.hpp"
#include "lorv_app/hosts/path_display.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/layout/tab_view.hpp"

namespace lorv_app::tab_strip {

using namespace lorv::ui;
using lorv_app::window::model::LorvApp;
namespace base_text = lorv_core::base::text;
namespace tv = lorv_core::layout::tab_view;
namespace cfg = lorv_core::config;

namespace {

std::optional<std::string> non_blank(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    auto t = base_text::trim(*s);
    return t.empty() ? std::nullopt : std::optional<std::string>(t);
}

AreaSettings settings_of(const cfg::Config& c) {
    AreaSettings s;
    s.tabs_left = c.tab_bar_position == cfg::TabBarPosition::Left;
    s.sidebar_collapsed = c.sidebar_collapsed;
    s.show_git = c.tab_show_git_branch;
    s.show_agent = c.tab_show_agent_icon;
    s.grouping = c.sidebar_grouping;
    s.sidebar_width = c.sidebar_width;
    s.collapsed_groups = c.sidebar_collapsed_groups;
    s.diff_preview = c.sidebar_diff_preview;
    return s;
}

// The window's tabs without a terminal keep no git, agent or directory.
void read_panes(TabInfo& info, const lorv_app::window::model::Tab& tab, Window& window, App& app) {
    auto leaf = tab.title_leaf(&window, app);
    const auto* view = leaf ? leaf->read(app) : nullptr;
    if (!view) return;
    std::uint64_t unread = 0;
    for (const auto& t : tab.pane.terminals())
        if (const auto* v = t.read(app); v && v->agent_result_unread) ++unread;
    info.unread = info.status == AgentStatus::Done ? unread : 0;
    if (auto ctx = view->terminal.remote_context()) info.machine = ctx->target;
    if (auto session = view->terminal.agent_session()) info.session_id = session->session_id;
    if (const auto* cache = app.try_global<terminal::view::GitStatusCache>(); cache && view->git_cwd)
        info.git = terminal::view::cached_git_status(*cache, terminal::view::HostId{view->host_id}, *view->git_cwd);
    // The fork and host entries act on the focused pane, not the title's.
    auto focused = tab.focused_or_first_slot(window, app);
    const auto* fv = focused && focused->as_terminal() ? focused->as_terminal()->read(app) : nullptr;
    if (!fv) return;
    const auto agent = fv->terminal.foreground_agent();
    info.can_fork = agent && lorv_core::config::cli_agent::can_fork(*agent);
    const auto* c = app.try_global<lorv_app::config::Config>();
    if (const auto dir = fv->cwd(); dir && (!c || c->sidebar_diff_preview))
        info.diff_target = std::pair<std::uint64_t, std::string>{fv->effective_host_id(), dir->string()};
    info.pane_remote = fv->terminal.remote_context().has_value();
    auto session = fv->terminal.agent_session();
    info.session_id = session ? session->session_id : std::nullopt;
    if (auto ctx = fv->terminal.remote_context(); ctx && ctx->kind == lorv_core::wire::protocol::RemoteKind::Ssh)
        if (const auto* c = app.try_global<lorv_app::config::Config>()) info.ssh_target = lorv_app::window::model::ssh_host_target(ctx->target, c->ssh_profiles);
}

// Looks for the shells again, unless a look is under way. A window on
// another machine asks that machine, once its link is up; an answer for a
// machine the window no longer shows is dropped.
void refresh_shells(const Entity<AreaState>& state, std::optional<lorv_core::config::HostId> remote, WindowId window_id,
                    App& app) {
    const auto host = remote.value_or(lorv_core::config::HostId::local());
    // One look per machine at a time; a look for another machine starts
    // at once, and the older answer is dropped when it lands.
    const AreaState* now = state.read(app);
    if (!now || (now->shells_loading && now->shell_host == host)) return;
    if (remote) {
        // No link yet: no shells, and nothing changes; a later frame asks again.
        const bool asked = servers::fetch_machine_shells(app, host, [state, window_id, host](App& a, cfg::shells::ShellInventory found) {
            state.update(a, [&](AreaState& s, Context<AreaState>&) {
                if (s.shell_host != host) return;
                s.shells = std::move(found);
                s.shells_loading = false;
            });
            if (Window* w = a.window(window_id)) w->refresh();
        });
        if (!asked) return;
    }
    state.update(app, [&](AreaState& s, Context<AreaState>&) {
        s.shells_loading = true;
        s.shell_host = host;
    });
    if (remote) return;
    const auto* config = app.try_global<lorv_app::config::Config>();
    cfg::Config copy = config ? static_cast<const cfg::Config&>(*config) : cfg::Config{};
    using Found = std::shared_ptr<cfg::shells::ShellInventory>;
    app.spawn_background<Found>(
           [copy = std::move(copy)] {
               return std::make_shared<cfg::shells::ShellInventory>(
                   cfg::shells::inventory_from(copy, cfg::shells::detect_shells(), cfg::shells::login_shell()));
           },
           [state, window_id](Found found, App& a) {
               state.update(a, [&](AreaState& s, Context<AreaState>&) {
                   if (!s.shell_host.is_local()) return;
                   s.shells = std::move(*found);
                   s.shells_loading = false;
               });
               if (Window* w = a.window(window_id)) w->refresh();
           })
        .detach();
}

}  // namespace

Entity<AreaState> area_state(Window& window, App& app) {
    return window.use_keyed_state<AreaState>("tab-area-state", app, [](App&) { return AreaState{}; });
}

std::optional<FinishedDrag> take_finished_drag(const Entity<AreaState>& state, std::size_t n, App& app) {
    const AreaState* s = state.read(app);
    if (!s || !s->reorder || app.has_active_drag()) {
        // During a drag every frame writes the order anew.
        if (s && s->reorder && s->reorder->pending)
            state.update(app, [](AreaState& st, Context<AreaState>&) { st.reorder->pending.reset(); });
        return std::nullopt;
    }
    FinishedDrag out;
    state.update(app, [&](AreaState& st, Context<AreaState>&) {
        Reorder r = std::move(*st.reorder);
        st.reorder.reset();
        if (r.tab_drag && r.pending_group) out.group = {r.tab_id, r.pending_group};
        if (r.pending && r.pending->size() == n && !is_identity(*r.pending)) out.order = std::move(r.pending);
    });
    return out;
}

TabArea tab_area_of(const AreaModel& model, const AreaOps& ops, const Entity<AreaState>& state, Window& window, App& app) {
    // One copy for the frame's elements, whichever of them hold it: with a
    // thousand tabs a copy of the rows is a large part of the frame.
    auto shared = std::make_shared<const AreaModel>(model);
    TabArea area;
    area.strip = tab_strip(shared, ops, state, window, app);
    if (model.settings.tabs_left && !model.settings.sidebar_collapsed && !model.tabs.empty())
        area.sidebar = tab_sidebar(shared, ops, state, window, app);
    if (model.right_panel_visible && !model.tabs.empty()) area.chrome = window_chrome(true, model, ops, state, window, app);
    return area;
}

namespace {

// What the labels follow: the settings, and the home directory of the
// tab's own machine shown as "~".
LabelOptions label_options(const cfg::Config& c) {
    return {c.tab_show_user_host, c.tab_show_cwd_basename, c.tab_show_agent_icon};
}

std::optional<std::string_view> home_of(const lorv_app::window::model::TabLabelView& v) {
    return v.home ? std::optional<std::string_view>(*v.home) : std::nullopt;
}

const cfg::Config& config_or_defaults(App& app) {
    static const cfg::Config defaults;
    const auto* config = app.try_global<lorv_app::config::Config>();
    return config ? static_cast<const cfg::Config&>(*config) : defaults;
}

}  // namespace

std::vector<std::string> shown_labels(const LorvApp& lorv, Window& window, App& app) {
    const cfg::Config& c = config_or_defaults(app);
    const LabelOptions options = label_options(c);
    std::vector<lorv_app::window::model::TabLabelView> views;
    std::vector<std::string> out;
    views.reserve(lorv.tabs.size());
    out.reserve(lorv.tabs.size());
    for (std::size_t i = 0; i < lorv.tabs.size(); ++i) {
        views.push_back(lorv.tabs[i].label_view(&window, app));
        if (auto name = non_blank(lorv.tabs[i].name)) {
            out.push_back(*name);
            continue;
        }
        const auto& v = views.back();
        const auto home = home_of(v);
        // The sidebar's rows show the label, the strip's chips their own form.
        out.push_back(c.tab_bar_position == cfg::TabBarPosition::Left ? label_of_with(v, i, home, options)
                                                                      : tab_label(v, i, home, options));
    }
    tell_remote_tabs_apart(out, views);
    return out;
}

std::string shown_label(const LorvApp& lorv, std::size_t index, Window& window, App& app) {
    if (index >= lorv.tabs.size()) return {};
    auto all = shown_labels(lorv, window, app);
    return std::move(all[index]);
}

namespace {

// The tab list's part of the model: a row for each tab, made of the
// tabs, their panes' views, the settings and the repository cache.
std::vector<TabInfo> tab_infos_of(LorvApp& lorv, const std::optional<std::string>& machine, Window& window, App& app) {
    std::vector<TabInfo> out;
    out.reserve(lorv.tabs.size());
    const LabelOptions options = label_options(config_or_defaults(app));
    const auto groups = lorv.sidebar_group_keys(app);
    std::vector<lorv_app::window::model::TabLabelView> views;
    views.reserve(lorv.tabs.size());
    for (std::size_t i = 0; i < lorv.tabs.size(); ++i) {
        const lorv_app::window::model::Tab& tab = lorv.tabs[i];
        const lorv_app::window::model::TabLabelView& v = views.emplace_back(tab.label_view(&window, app));
        const auto home = home_of(v);
        TabInfo info;
        info.id = tab.id;
        info.label = label_of_with(v, i, home, options);
        info.chip_label = tab_label(v, i, home, options);
        info.name = non_blank(tab.name);
        info.title = v.title;
        if (v.title) info.identity = tv::identity_from_title(*v.title);
        info.directory = non_blank(v.cwd);
        if (!info.directory && v.title) info.directory = non_blank(tv::cwd_from_title(*v.title));
        if (info.directory) {
            auto suffix = short_title(*info.directory, home);
            if (!suffix.empty() && suffix != info.label) info.suffix = suffix;
        }
        if (info.directory) {
            std::string path = info.directory->starts_with('~') ? *info.directory
                                                                : lorv_app::hosts::abbreviate_home(*info.directory, home);
            const std::string_view title = v.title ? base_text::trim(*v.title) : std::string_view{};
            if (info.identity && !title.starts_with(*info.identity)) path = *info.identity + " " + path;
            if (!base_text::is_blank(path) && path != info.label) info.location = std::move(path);
        }
        info.agent = v.agent;
        info.status = v.agent_status;
        info.group = groups[i];
        info.broadcast = tab.broadcast;
        info.ssh_dot = lorv_app::window::model::tab_ssh_dot(tab, app);
        info.zoomed = lorv.tab_is_zoomed(i);
        info.cwd_text = lorv.tab_cwd_text(i, app);
        read_panes(info, tab, window, app);
        // A pane's own hop names its machine; else the workspace's machine.
        if (!info.machine) info.machine = machine;
        out.push_back(std::move(info));
    }
    for (auto field : {&TabInfo::label, &TabInfo::chip_label}) {
        std::vector<std::string> labels;
        labels.reserve(out.size());
        for (const auto& t : out) labels.push_back(t.*field);
        tell_remote_tabs_apart(labels, views);
        for (std::size_t i = 0; i < out.size(); ++i) out[i].*field = std::move(labels[i]);
    }
    return out;
}

// The window's tab list as last built, kept while nothing it was made of
// changed: a keystroke in the palette or the settings' search redraws the
// window, and building a row for each of a thousand tabs would take most
// of that frame. It holds while, since it was built, neither the window's
// model (its tabs, their names, order, groups, zoom) nor any entity read
// while building it (the panes' views: titles, directories, agents,
// activity) was notified or repainted, no global changed (the settings,
// the theme, the repository cache), and the focus, the workspace's
// machine and the tabs' ids are the same. That is the one rule: anything
// else the rows show reaches them through one of these.
struct TabListCache {
    TabRows tabs;
    bool valid = false;
    std::uint64_t stamp = 0;
    // Sorted, shared with the frames that depend on them.
    std::shared_ptr<const std::vector<EntityId>> reads = std::make_shared<const std::vector<EntityId>>();
    EntityId model = 0;
    FocusId focus = 0;
    std::optional<std::string> machine;
    std::vector<lorv_app::window::model::TabId> ids;

    bool holds(const LorvApp& lorv, EntityId model_id, const std::optional<std::string>& m, Window& window, App& app) const {
        if (!valid || model != model_id || focus != window.focused_id() || machine != m) return false;
        if (app.changed_since(model_id, stamp) || app.globals_changed_since(stamp)) return false;
        if (ids.size() != lorv.tabs.size()) return false;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (ids[i] != lorv.tabs[i].id) return false;
        return !app.any_changed_since(*reads, stamp);
    }
};

std::atomic<std::uint64_t> tab_lists_built{0};

std::shared_ptr<TabListCache> tab_list_cache(Window& window, App& app) {
    auto cell = window.use_keyed_state<std::shared_ptr<TabListCache>>(
        "tab-area-tab-list", app, [](App&) { return std::make_shared<TabListCache>(); });
    const auto* cache = cell.read(app);
    return cache ? *cache : nullptr;
}

// The tab list for this frame: the kept rows, shared with the frames that
// still hold them, or rows built anew and kept.
TabRows tab_list(TabListCache& c, LorvApp& lorv, EntityId model_id, const std::optional<std::string>& machine, Window& window,
                 App& app) {
    if (c.holds(lorv, model_id, machine, window, app)) {
        // The window still depends on what the rows were made of.
        app.note_reads(c.reads);
        return c.tabs;
    }
    c.stamp = app.change_stamp();
    std::vector<EntityId> reads;
    app.set_read_log(&reads);
    c.tabs = tab_infos_of(lorv, machine, window, app);
    app.set_read_log(nullptr);
    std::sort(reads.begin(), reads.end());
    reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
    c.reads = std::make_shared<const std::vector<EntityId>>(std::move(reads));
    c.model = model_id;
    c.focus = window.focused_id();
    c.machine = machine;
    c.ids.clear();
    for (const auto& t : lorv.tabs) c.ids.push_back(t.id);
    c.valid = true;
    ++tab_lists_built;
    return c.tabs;
}

// Everything of the model but the tab list.
AreaModel area_model_around(LorvApp& lorv, const Entity<AreaState>& state, Window& window, App& app) {
    AreaModel m;
    const cfg::Config& c = config_or_defaults(app);
    m.settings = settings_of(c);
    m.active = lorv.active;
    if (lorv.remote) m.machine = servers::remote_machine_label(app, lorv.workspace_id);
    m.action_target = lorv.focus_handle;
    if (const lorv_app::window::model::Tab* tab = lorv.active_tab())
        if (auto slot = tab->focused_or_first_slot(window, app); slot && slot->as_terminal())
            if (const auto* view = slot->as_terminal()->read(app)) m.action_target = view->focus_handle;
    m.hosts_when_shown = [a = &app] {
        const cfg::Config& now = config_or_defaults(*a);
        return menu_host_groups(
            lorv_app::window::model::ssh_profiles_by_frecency(now.ssh_profiles, now.ssh_profile_frecency, cfg::unix_now()),
            now.ssh_profiles);
    };
    if (const AreaState* st = state.read(app); st && st->shells) {
        m.shells = menu_local_shells(*st->shells);
        m.default_shell = st->shells->default_name;
    }
    return m;
}

}  // namespace

AreaModel area_model_of(LorvApp& lorv, const Entity<AreaState>& state, Window& window, App& app) {
    AreaModel m = area_model_around(lorv, state, window, app);
    m.tabs = tab_infos_of(lorv, m.machine, window, app);
    return m;
}

std::uint64_t tab_list_builds() { return tab_lists_built.load(); }

AreaOps area_ops_of(WeakEntity<LorvApp> weak, WindowId window_id, App& app) {
    App* a = &app;
    const auto on_app = [weak, a](auto f) {
        return [weak, a, f](auto... args) {
            weak.update(*a, [&](LorvApp& l, Context<LorvApp>& cx) { f(l, cx, args...); });
        };
    };
    AreaOps ops;
    ops.activate = on_app([](LorvApp& l, Context<LorvApp>& cx, std::size_t i) { l.activate(i, cx); });
    ops.close_tab = on_app([](LorvApp& l, Context<LorvApp>& cx, std::size_t i) { l.close_tab_inner(i, false, cx); });
    ops.mark_unread = on_app([](LorvApp& l, Context<LorvApp>& cx, std::size_t i) { l.mark_tab_unread(i, cx); });
    ops.copy_tab = on_app([](LorvApp& l, Context<LorvApp>& cx, std::size_t i) { l.copy_tab(i, cx); });
    ops.close_others = on_app([](LorvApp& l, Context<LorvApp>& cx, std::size_t i) { l.close_other_tabs(i, cx); });
    ops.close_right = on_app([](LorvApp& l, Context<LorvApp>& cx, std::size_t i) { l.close_tabs_right_of(i, cx); });
    ops.set_group = on_app([](LorvApp& l, Context<LorvApp>& cx, std::size_t i, std::optional<GroupKey> k) {
        l.set_tab_group(i, std::move(k), cx);
    });
    ops.apply_order = on_app([](LorvApp& l, Context<LorvApp>& cx, std::vector<std::size_t> o) { l.reorder_tabs(o, cx); });
    ops.new_tab = on_app([](LorvApp& l, Context<LorvApp>& cx, std::optional<ShellSpec> shell, bool split) {
        if (split)
            l.split_into(pane_tree::Axis::Horizontal, std::move(shell), cx);
        else
            l.new_tab_with_shell(std::move(shell), cx);
    });
    ops.connect_host = on_app([](LorvApp& l, Context<LorvApp>& cx, Uuid id, bool split) { l.connect_ssh_profile_at(id, split, cx); });
    ops.open_hosts = on_app([](LorvApp& l, Context<LorvApp>& cx, std::vector<Uuid> ids) { l.open_checked_hosts(ids, cx); });
    ops.fork_session = on_app([](LorvApp& l, Context<LorvApp>& cx, std::size_t i) { l.fork_agent_session(i, cx); });
    ops.focus_active = on_app([](LorvApp& l, Context<LorvApp>& cx) { l.focus_active(cx); });
    ops.copy_text = [a](std::string s) { a->write_to_clipboard(ClipboardItem{{ClipboardEntry::of_text(std::move(s))}}); };
    ops.update_config = [a, window_id](std::function<void(cfg::Config&)> f) {
        if (!a->has_global<lorv_app::config::Config>()) return;
        a->update_global<lorv_app::config::Config>([&](lorv_app::config::Config& c, App&) {
            f(c);
            c.save();
        });
        if (Window* w = a->window(window_id)) w->refresh();
    };
    // A window without its own flag keeps the folded state in the settings.
    ops.toggle_sidebar = [update = ops.update_config] {
        update([](cfg::Config& c) {
            const bool left = c.tab_bar_position == cfg::TabBarPosition::Left;
            c.sidebar_collapsed = left && !c.sidebar_collapsed;
            c.tab_bar_position = cfg::TabBarPosition::Left;
        });
    };
    ops.title_double_click = [a, window_id] {
        if (Window* w = a->window(window_id)) w->titlebar_double_click();
    };
    return ops;
}

TabArea tab_area(LorvApp& lorv, Window& window, Context<LorvApp>& cx, const std::function<void(AreaOps&)>& window_ops,
                 const std::function<void(AreaModel&)>& window_model) {
    App& app = cx.app();
    auto state = area_state(window, app);
    const auto done = take_finished_drag(state, lorv.tabs.size(), app);
    if (done) {
        if (done->group)
            for (std::size_t i = 0; i < lorv.tabs.size(); ++i)
                if (lorv.tabs[i].id == done->group->first) lorv.set_tab_group(i, done->group->second, cx);
        if (done->order) lorv.reorder_tabs(*done->order, cx);
    }
    const auto cache = tab_list_cache(window, app);
    // A drag's group is written into the model during this frame, before
    // its notify is applied.
    if (cache && done) cache->valid = false;
    AreaModel model = area_model_around(lorv, state, window, app);
    const EntityId model_id = cx.weak_entity().id();
    if (cache)
        model.tabs = tab_list(*cache, lorv, model_id, model.machine, window, app);
    else
        model.tabs = tab_infos_of(lorv, model.machine, window, app);
    if (window_model) window_model(model);
    AreaOps ops = area_ops_of(cx.weak_entity(), window.id(), app);
    std::optional<lorv_core::config::HostId> remote;
    if (lorv.remote) remote = lorv.remote->target.host_id();
    ops.refresh_shells = [state, remote, id = window.id(), a = &app] { refresh_shells(state, remote, id, *a); };
    if (const AreaState* st = state.read(app); st && !st->shells) ops.refresh_shells();
    if (window_ops) window_ops(ops);
    return tab_area_of(model, ops, state, window, app);
}

}  // namespace lorv_app::tab_strip
