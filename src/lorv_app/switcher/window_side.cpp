/*
 * Runs one window's switcher: opening and closing it, stepping through workspaces and their tabs,
 * confirming a choice, renaming and handling keys. The rows are not stored. layout_of builds them
 * anew from facts_of and the search text, and selection and tab_selection are indices into that
 * fresh result, so code that uses them must cope with a row that is no longer there. Keys enter at
 * on_switcher_key, where an open menu, question, form, banner button or rename comes before plain
 * navigation. Opening a workspace or tab closes the switcher first and then acts on the window's
 * LorvApp through with_window.
 */
#include "lorv_app/switcher/switcher.hpp"

#include <algorithm>

#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/switcher/display_text.hpp"
#include "lorv_app/switcher/msg_ids.hpp"
#include "lorv_app/switcher/parts.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/kit/prefill.hpp"
#include "lorv_app/tab_strip/tab_area.hpp"
#include "lorv_app/terminal/view/pane_status.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/model/registry.hpp"
#include "lorv_app/window/registry/open.hpp"
#include "lorv_app/window/registry/stop_delete.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::switcher {

namespace {

using namespace lorv::ui;
using lorv::kit::TextInput;
using lorv::kit::TextInputEvent;
using lorv_app::window::model::LorvApp;
using lorv_app::window::model::WindowRegistry;
using lorv_app::workspaces::WorkspaceStore;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace sync = lorv_app::layout_sync;
namespace btext = lorv_core::base::text;

std::optional<WeakEntity<LorvApp>> state_of(App& app, WindowId window) { return WindowRegistry::app_in(app, window); }

// The tabs of the window as the switcher's tab rows.
std::vector<TabRow> own_tab_rows(const LorvApp& s, Window* window, App& app) {
    // Without a window there are no strip labels to borrow, so a row falls back to the tab's own
    // name or to an empty label. With one, labels[i] relies on shown_labels giving an entry for
    // each tab, in tab order.
    std::vector<TabRow> out;
    const auto home = display_home(app, HostId{});
    // Null until something has set up the cache; the rows then simply carry no git status.
    const auto* git = app.try_global<lorv_app::terminal::view::GitStatusCache>();
    const auto labels = window ? tab_strip::shown_labels(s, *window, app) : std::vector<std::string>{};
    for (std::size_t i = 0; i < s.tabs.size(); ++i) {
        const auto& tab = s.tabs[i];
        TabRow r;
        r.label = window ? labels[i] : tab.name.value_or(std::string());
        const auto cwd = s.tab_cwd_text(i, app);
        if (cwd) r.path = display_path(*cwd, home);
        // Needs both the cache and a known directory. The path given to the lookup is the raw one,
        // not the shortened text put in r.path.
        if (git && cwd) r.git = lorv_app::terminal::view::cached_git_status(*git, HostId{}, *cwd);
        r.ssh_dot = lorv_app::window::model::tab_ssh_dot(tab, app) ? 1 : 0;
        r.tab_id = tab.id;
        r.index = i;
        const auto lv = tab.label_view(window, app);
        r.agent = lv.agent;
        r.agent_status = lv.agent_status;
        // A name made of blanks does not count as a title, but a running agent does, even in an
        // unnamed tab.
        r.titled = (tab.name && !btext::trim(*tab.name).empty()) || lv.agent;
        r.active = i == s.active;
        out.push_back(std::move(r));
    }
    return out;
}

Entity<TextInput> new_input(App& app, std::string placeholder, lorv::kit::ComponentSize size) {
    lorv::kit::TextInputOptions o;
    o.placeholder = std::move(placeholder);
    o.size = size;
    o.frameless = true;
    return app.new_entity<TextInput>([&](Context<TextInput>& cx) { return TextInput(cx, o); });
}

// Does nothing when either the input or the window is gone, so callers need not check first.
void focus_input(App& app, WindowId window, const Entity<TextInput>& input) {
    Window* w = app.window(window);
    if (const TextInput* t = input.read(app); t && w) t->focus(*w);
}

// Stores the typed name and ends the rename. Both Enter and Blur lead here, so it must cope with
// being called twice for one input.
void commit_rename(App& app, WindowId window, const Entity<TextInput>& from) {
    Switcher* s = switcher_of(app, window);
    // Resetting the rename and moving the focus can bring a Blur from the same input after Enter.
    // That later event finds no rename, or one with another input's id, and stops here instead of
    // renaming again.
    if (!s || !s->rename || s->rename->second.id() != from.id()) return;
    // The id and the text are copied out before the reset below, which drops the pair they are
    // read from.
    const WorkspaceId ws = s->rename->first;
    const TextInput* input = from.read(app);
    std::string name(input ? btext::trim(input->value()) : std::string_view());
    s->rename.reset();
    sync::rename_workspace(app, ws, std::move(name));
    lorv_app::hooks::Seams::of(app).looks.set_menus(app);
    // When the renamed workspace is the one this window shows, its active pane takes the focus
    // first; the search field then takes it back if the switcher is still open.
    if (auto st = state_of(app, window))
        st->update(app, [&](LorvApp& l, Context<LorvApp>& cx) {
            if (l.workspace_id == ws) l.focus_active(cx);
        });
    // Looked up again, not reused: the calls above run other code, after which the earlier pointer
    // may no longer be good.
    if (Switcher* again = switcher_of(app, window)) focus_input(app, window, again->search);
    repaint(app, window);
}

}  // namespace

// Runs f on the window's LorvApp before returning, so callers may capture locals by reference. The
// result is false when the window has no state or the update did not run f, which lets a caller
// tell "nothing happened" from "done".
bool with_window(App& app, WindowId window, const std::function<void(LorvApp&, Context<LorvApp>&)>& f) {
    auto st = state_of(app, window);
    if (!st) return false;
    bool ran = false;
    st->update(app, [&](LorvApp& l, Context<LorvApp>& cx) {
        ran = true;
        f(l, cx);
    });
    return ran;
}

// A snapshot of what the layout needs from the window. If the state cannot be reached, the
// workspace keeps its default and the tab list stays empty, and the layout is still built.
WindowFacts facts_of(App& app, WindowId window) {
    WindowFacts f;
    f.window = window;
    if (auto st = state_of(app, window))
        if (auto strong = st->upgrade())
            if (const LorvApp* l = strong->read(app)) {
                f.workspace = l->workspace_id;
                f.own_tabs = own_tab_rows(*l, app.window(window), app);
            }
    return f;
}

// Rebuilt on each call, with an empty query when no switcher is open. Callers take it once and
// keep it in a local, so that the indices and rows they compare come from the same build.
Layout layout_of(App& app, WindowId window) {
    const Switcher* s = switcher_of(app, window);
    return switcher_layout(app, facts_of(app, window), s ? s->text(app) : std::string());
}

void open_switcher(App& app, WindowId window) {
    lorv_app::hosts::register_hooks(app);
    Switcher s;
    s.search = new_input(app, std::string(i18n::t(msg::SwitcherSearchPlaceholder)), lorv::kit::ComponentSize::Small);
    // The handler holds the window id, not a pointer to the switcher, because the switcher may be
    // closed or replaced by the time the text changes.
    s.subscriptions.push_back(app.subscribe<TextInputEvent, TextInput>(
        s.search, [window](const Entity<TextInput>&, const TextInputEvent& e, App& a) {
            if (e.kind != TextInputEvent::Kind::Change) return;
            Switcher* sw = switcher_of(a, window);
            if (!sw) return;
            // New search text changes which rows are shown, so old indices would point at
            // unrelated rows; both go back to the first.
            sw->selection = 0;
            sw->tab_selection = 0;
            repaint(a, window);
        }));
    // The handle is copied before s is moved into place, as s may not be read afterwards.
    const Entity<TextInput> search = s.search;
    put_switcher(app, window, std::move(s));
    focus_input(app, window, search);
    const Layout l = layout_of(app, window);
    // Starts on the workspace this window already shows. If the layout has no row for it, the
    // selection stays where a new Switcher has it.
    const WorkspaceId own = facts_of(app, window).workspace;
    for (std::size_t i = 0; i < l.flat.size(); ++i)
        if (const Row* r = l.subject_row(i); r && r->workspace_id == own) {
            switcher_of(app, window)->selection = i;
            break;
        }
    refresh_orphan_panes(app, window);
    repaint(app, window);
}

// Calling this with no switcher open is harmless: it returns before touching the focus, so the
// terminal or field in use keeps it.
void close_switcher(App& app, WindowId window) {
    if (!take_switcher(app, window)) return;
    // A failed remote connection is forgotten along with the switcher that showed it, while one
    // still in progress is left running.
    if (auto* w = lorv_app::servers::WindowRemote::find(app, window); w && w->flow && w->flow->failed()) w->flow.reset();
    with_window(app, window, [](LorvApp& l, Context<LorvApp>& cx) { l.focus_active(cx); });
    repaint(app, window);
}

void toggle_switcher(App& app, WindowId window) {
    if (switcher_of(app, window)) return close_switcher(app, window);
    open_switcher(app, window);
}

void open_workspace_form(App& app, WindowId window) {
    if (!switcher_of(app, window)) open_switcher(app, window);
    switcher_to_form(app, window, std::nullopt);
}

// Moves among the workspaces, over the flat list that joins all groups. Any step puts the keyboard
// in the left column and resets the tab selection, since that index belonged to the row just left.
void step_left(App& app, WindowId window, bool forward) {
    Switcher* s = switcher_of(app, window);
    if (!s) return;
    const std::size_t n = layout_of(app, window).flat.size();
    if (n == 0) return;
    s->column = 0;
    s->selection = step_index(n, s->selection, forward);
    s->tab_selection = 0;
    s->workspace_scroll.scroll_to_item(s->selection);
    repaint(app, window);
}

void step_right(App& app, WindowId window, bool forward) {
    Switcher* s = switcher_of(app, window);
    if (!s) return;
    const Layout l = layout_of(app, window);
    const Row* row = l.subject_row(s->selection);
    if (!row) return;
    // Counts the tabs that match the search, not all tabs of the row, so tab_selection is a place
    // among the visible ones.
    const std::size_t e = visible_tabs(*row, s->text(app)).size();
    if (e == 0) return;
    s->column = 1;
    s->tab_selection = step_index(e, s->tab_selection, forward);
    // The header line comes first in the tab column.
    s->tab_scroll.scroll_to_item(s->tab_selection + 1);
    repaint(app, window);
}

void switcher_select(App& app, WindowId window, std::size_t i) {
    Switcher* s = switcher_of(app, window);
    // Picking the row that is already selected keeps its tab selection and avoids a repaint. If
    // the keyboard is in the tab column, the same row still goes through, to bring it back to the
    // left.
    if (!s || (s->selection == i && s->column == 0)) return;
    s->selection = i;
    s->tab_selection = 0;
    s->column = 0;
    repaint(app, window);
}

void switcher_confirm(App& app, WindowId window, bool new_window) {
    Switcher* s = switcher_of(app, window);
    if (!s) return;
    const Layout l = layout_of(app, window);
    if (s->column == 1) {
        const Row* row = l.subject_row(s->selection);
        if (!row) return;
        const auto visible = visible_tabs(*row, s->text(app));
        // tab_selection goes through the visible list to reach the real tab. With visible = {1,
        // 3}, a tab_selection of 1 opens the row's tab 3. Both bounds are checked because the rows
        // may have changed since the last step.
        if (s->tab_selection >= visible.size() || visible[s->tab_selection] >= row->tabs().size()) return;
        const TabRow& t = row->tabs()[visible[s->tab_selection]];
        return switcher_open_tab(app, window, row->workspace_id, t.tab_id, t.index, new_window);
    }
    const Row* row = l.subject_row(s->selection);
    const Group* g = l.group_at(s->selection);
    if (!row || !g) return;
    switcher_open(app, window, RowRef::of(*g, *row), new_window);
}

void switcher_open(App& app, WindowId window, const RowRef& ref, bool new_window) {
    close_switcher(app, window);
    // A workspace on another machine has to be claimed in the store first, which gives the local
    // id that this window then enters.
    if (ref.remote) {
        const WorkspaceId claimed = WorkspaceStore::claim_remote(
            app, lorv_core::config::session::RemoteRef{ref.remote->target, ref.remote->row.id, std::nullopt});
        return enter_remote_workspace(app, window, claimed);
    }
    if (new_window) return lorv_app::window::registry::open_at(app, ref.workspace_id, std::nullopt);
    with_window(app, window, [&](LorvApp& l, Context<LorvApp>& cx) { l.reveal_workspace(ref.workspace_id, cx); });
}

void switcher_open_tab(App& app, WindowId window, const WorkspaceId& ws, const TabUuid& tab, std::size_t index,
                       bool new_window) {
    close_switcher(app, window);
    if (new_window) return lorv_app::window::registry::open_at_tab(app, ws, tab);
    // The first attempt covers the window's own workspace, where index is valid as it stands.
    // handled stays false for any other workspace, or if the window's state is gone.
    bool handled = false;
    with_window(app, window, [&](LorvApp& l, Context<LorvApp>& cx) {
        if (l.workspace_id != ws) return;
        handled = true;
        l.activate(index, cx);
    });
    if (handled) return;
    // The registry is swept before it is asked, so that the answer about a window already showing
    // the workspace is up to date. If there is one, the tab is opened there instead of showing the
    // workspace twice.
    WindowRegistry::sweep(app);
    if (WindowRegistry::window_for(app, ws)) return lorv_app::window::registry::open_at_tab(app, ws, tab);
    with_window(app, window, [&](LorvApp& l, Context<LorvApp>& cx) {
        l.switch_workspace(ws, cx);
        // After the switch the tab is found by id, not by index, since the tab list is now another
        // one. If it is not there yet, its id is left in pending_tab.
        for (std::size_t i = 0; i < l.tabs.size(); ++i)
            if (l.tabs[i].id == tab) return l.activate(i, cx);
        l.pending_tab = tab;
    });
}

void switcher_rename(App& app, WindowId window, const WorkspaceId& ws) {
    Switcher* s = switcher_of(app, window);
    if (!s) return repaint(app, window);
    // Stays empty when the workspace has no stored view or no mirrored layout; the input then
    // opens blank and there is nothing to select.
    std::string current;
    for (const auto& v : WorkspaceStore::read(app) ? WorkspaceStore::read(app)->views : std::vector<lorv_core::config::session::WindowView>{})
        if (v.id == ws)
            if (auto m = sync::mirrored(app, v)) current = sync::display_name_of(*m->workspace, *m->panes);
    auto input = new_input(app, std::string(), lorv::kit::ComponentSize::XSmall);
    input.update(app, [&](TextInput& t, Context<TextInput>& cx) { t.set_value(current, cx); });
    s->subscriptions.push_back(app.subscribe<TextInputEvent, TextInput>(
        input, [window](const Entity<TextInput>& from, const TextInputEvent& e, App& a) {
            if (e.kind == TextInputEvent::Kind::PressEnter || e.kind == TextInputEvent::Kind::Blur)
                commit_rename(a, window, from);
        }));
    s->rename = std::pair(ws, input);
    if (Window* w = app.window(window)) {
        if (!current.empty()) lorv_app::kit::try_select(*w, input, lorv_app::kit::kAttempts);
        focus_input(app, window, input);
    }
    repaint(app, window);
}

bool on_switcher_key(App& app, WindowId window, const Keystroke& key) {
    Switcher* s = switcher_of(app, window);
    // False leaves the key to whoever else wants it, such as the search field; true means it was
    // used up here. The order of the checks below decides who gets a key first.
    if (!s) return false;
    // A row's open menu takes its own keys.
    if (s->row_menu && lorv::kit::menu_up(*s->row_menu, app)) return false;
    if (s->ask) return on_ask_key(app, window, key);
    if (s->form) return on_form_key(app, window, key);
    const Modifiers& m = key.modifiers;
    Window* win = app.window(window);
    const bool tab_key = key.key == "tab" && !m.control && !m.alt && !m.platform;
    if (s->in_banners) {
        const TextInput* search = s->search.read(app);
        // The focus can return to the search without a key passing here, by a click for example.
        // The flag is then out of date, so it is cleared and the key is handled as usual.
        if (!win || !search || search->focus_handle().is_focused(*win)) {
            s->in_banners = false;
        } else {
            // A banner's button has the keyboard: Tab walks the card's
            // buttons (round to the search), Escape goes back to the
            // search, and the button takes its own keys (Enter, Space).
            if (key.key == "escape") {
                s->in_banners = false;
                focus_input(app, window, s->search);
                return true;
            }
            if (tab_key) {
                if (m.shift)
                    win->focus_prev();
                else
                    win->focus_next();
                return true;
            }
            return false;
        }
    }
    if (key.key == "escape") {
        // The first Escape drops the rename and a second closes the switcher. The reset comes
        // before the focus moves, so the Blur that follows finds no rename to commit and the typed
        // name is discarded.
        if (s->rename) {
            s->rename.reset();
            focus_input(app, window, s->search);
            repaint(app, window);
        } else {
            close_switcher(app, window);
        }
        return true;
    }
    // While a name is typed, Enter, arrows, Delete and the rest belong to its input.
    if (s->rename) return false;
    // Menu and Shift+F10 open the selected row's menu, as a secondary click does.
    const bool menu_key = (key.key == "menu" && !m.any()) || (key.key == "f10" && m.shift && !m.control && !m.alt && !m.platform);
    if (menu_key && s->column == 0) {
        const Layout l = layout_of(app, window);
        Window* w = app.window(window);
        if (!l.subject_row(s->selection) || !w) return false;
        if (!s->row_menu) s->row_menu = app.new_entity<lorv::kit::MenuState>([](Context<lorv::kit::MenuState>&) { return lorv::kit::MenuState{}; });
        lorv::kit::request_menu_open(*s->row_menu, *w, app);
        repaint(app, window);
        return true;
    }
    if (m.alt || m.function) return false;
    // The platform key of this desktop is Ctrl: Ctrl+Enter opens a new window.
    const bool plain = !m.control && !m.platform;
    // Once something is typed, Left, Right and Delete are needed for editing the search, so they
    // act on the columns and rows only while it is empty.
    const bool empty_search = s->text(app).empty();
    if ((key.key == "up" || key.key == "down") && plain) {
        const bool forward = key.key == "down";
        s->column == 0 ? step_left(app, window, forward) : step_right(app, window, forward);
        return true;
    }
    if (key.key == "left" && plain && s->column == 1 && empty_search) {
        s->column = 0;
        repaint(app, window);
        return true;
    }
    if (key.key == "right" && plain && s->column == 0 && empty_search) {
        const Layout l = layout_of(app, window);
        const Row* row = l.subject_row(s->selection);
        if (!row || row->tabs().empty()) return false;
        s->column = 1;
        repaint(app, window);
        return true;
    }
    if (key.key == "enter") {
        switcher_confirm(app, window, m.control || m.platform);
        return true;
    }
    // F2 renames the selected workspace and Delete deletes it (asking
    // first), as its row's menu does; Delete edits a search being typed.
    if (s->column == 0 && plain && !m.shift && (key.key == "f2" || (key.key == "delete" && empty_search))) {
        const Layout l = layout_of(app, window);
        const Row* row = l.subject_row(s->selection);
        if (!row || row->remote) return false;
        const WorkspaceId ws = row->workspace_id;
        if (key.key == "f2") {
            switcher_rename(app, window, ws);
            return true;
        }
        // Closing comes first because it focuses the active pane; in the other order that would
        // happen after the question is up. ws was copied above for use past this point.
        close_switcher(app, window);
        with_window(app, window, [&](LorvApp& lorv, Context<LorvApp>& cx) {
            lorv_app::window::registry::confirm_destructive(lorv, ws, lorv_app::window::registry::EndVerb::Delete, cx);
        });
        return true;
    }
    if (tab_key && win) {
        // Past the last tab of the row (or from a row without tabs), and
        // back from the search, Tab goes on to the banners' buttons.
        const Layout l = layout_of(app, window);
        const Row* row = l.subject_row(s->selection);
        const std::size_t tabs = row ? visible_tabs(*row, s->text(app)).size() : 0;
        // With three visible tabs and tab_selection 2, 2 + 1 >= 3 holds and Tab leaves for the
        // banners; with tab_selection 1 it does not and step_right below moves on. Shift+Tab
        // leaves from the left column whatever the row holds.
        const bool past_end = m.shift ? s->column == 0 : (s->column == 1 ? s->tab_selection + 1 >= tabs : tabs == 0);
        if (past_end && banners_have_buttons(l.groups, app, window)) {
            s->in_banners = true;
            if (m.shift)
                win->focus_prev();
            else
                win->focus_next();
            repaint(app, window);
            return true;
        }
    }
    // Also takes Ctrl+Tab, which tab_key leaves out, so that combination steps through the tabs
    // without going to the banners.
    if (key.key == "tab" && !m.platform) {
        step_right(app, window, !m.shift);
        return true;
    }
    return false;
}

}  // namespace lorv_app::switcher
