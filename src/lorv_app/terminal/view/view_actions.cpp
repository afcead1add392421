// The pane's context menu and the listeners of its own actions.

#include "lorv_app/terminal/view/view_actions.hpp"

#include <filesystem>

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_vt/utf8.hpp"

namespace lorv_app::terminal::view {

namespace ta = terminal_actions;
namespace actions = lorv_app::actions;
using lorv::kit::MenuItem;
using lorv::kit::PopupMenu;
using lorv::ui::Window;
namespace i18n = lorv_app::i18n;

namespace {

namespace msg = lorv_app::i18n::msg;

constexpr float kMenuMinWidth = 220;
// Room for every row of the fullest menu (a file link's rows, the agent's
// and the rest: about 600 px): the menu is never cut off inside a row.
constexpr float kMenuMaxHeight = 720;
constexpr float kDragTint = 0.12f;

// One menu row: a message key for the label and the registered name of the action it dispatches.
// The name is only a view, so its text must outlive the row; the string literals used below do.
struct Row {
    i18n::L10nKey text;
    std::string_view action;
};

// Appends the rows in list order and returns the same menu. Rows made this way are enabled and
// carry no key badge; a row that needs either goes through item() instead.
PopupMenu& add_rows(PopupMenu& menu, std::initializer_list<Row> rows) {
    for (const auto& r : rows) menu.action(std::string(i18n::t(r.text)), r.action);
    return menu;
}

// Looks the action up by name in the global registry. If the registry builds nothing for that
// name, the row is still returned with its label but no action attached, so a misspelt name shows
// up only at run time, not as a compile error.
MenuItem item(i18n::L10nKey text, std::string_view action, bool disabled = false) {
    auto a = lorv::ui::ActionRegistry::global().build(action);
    MenuItem m(std::string(i18n::t(text)));
    if (a) m.with_action(std::move(a));
    m.set_disabled(disabled);
    return m;
}

// How a badge writes the pane's Ctrl+Shift shortcut of `key`.
std::string fixed_key(std::string_view key) {
    // "c" is parsed as "ctrl-shift-c" and comes back in display form; a key that does not parse
    // yields an empty badge.
    auto stroke = lorv::ui::Keystroke::parse("ctrl-shift-" + std::string(key));
    return stroke ? stroke->display() : std::string();
}

}  // namespace

// "/srv/notes.txt" gives "notes.txt". "/srv/" has an empty last component and "/srv/.." ends in
// "..", so both show the whole path. Either result is made valid UTF-8, since file names may hold
// arbitrary bytes.
std::string link_label(const std::string& path) {
    const std::filesystem::path p(path);
    const auto name = p.filename();
    if (name.empty() || name == "." || name == "..") return lorv_vt::sanitize_utf8(path);
    return lorv_vt::sanitize_utf8(name.string());
}

// Takes the menu by value, fills it group by group and hands it back. It reads only the facts,
// never the view, so whatever a row depends on has to be captured in menu_facts first.
PopupMenu build_pane_menu(PopupMenu menu, const MenuFacts& f) {
    // The press went to the program: the menu stays empty.
    if (!f.local_right_press) return menu;
    menu.min_width(kMenuMinWidth).max_height(kMenuMaxHeight).action_context(f.context);
    if (f.context_link) {
        // A link target of another kind adds no rows and no separator, so the menu then starts
        // with the copy row.
        if (const auto* file = std::get_if<lorv_app::terminal::text::FileLink>(&*f.context_link)) {
            menu.heading(link_label(file->path));
            add_rows(menu, {{msg::OpenLinkUnderPointer, "lorv::OpenLinkUnderPointer"}});
            // Revealing works only for files of this computer.
            menu.item(item(msg::RevealLinkUnderPointer, "lorv::RevealLinkUnderPointer", f.host_id != 0));
            add_rows(menu, {{msg::CopyLinkPathUnderPointer, "lorv::CopyLinkPathUnderPointer"}});
            menu.separator();
        }
    }
    // The pane's fixed keys (a terminal has no key for Cut). Nothing
    // selected: nothing to copy or cut.
    menu.item(item(msg::CopyText, "terminal::CopyText", !f.has_selection).with_keys(fixed_key("c")));
    menu.item(item(msg::CutText, "terminal::CutText", !f.has_selection));
    menu.item(item(msg::PasteText, "terminal::PasteText").with_keys(fixed_key("v")));
    menu.item(item(msg::SelectAll, "terminal::SelectAll").with_keys(fixed_key("a")));
    menu.separator();
    add_rows(menu, {{msg::FindInTerminal, "terminal::FindInTerminal"}, {msg::ClearScrollback, "terminal::ClearScrollback"}});
    if (f.agent_can_fork) {
        menu.separator();
        // The callback keeps its own copy of the focus handle: f is a reference to the caller's
        // facts, which may be gone by the time the submenu is built.
        auto context = f.context;
        menu.submenu(std::string(i18n::t(msg::ForkAgentSession)), [context](PopupMenu sub, Window&, lorv::ui::App&) {
            // The submenu is a separate PopupMenu, so it is given the pane's handle as well. Its
            // rows reuse the labels of the plain splits but dispatch the fork actions.
            sub.action_context(context);
            add_rows(sub, {{msg::SplitRight, "lorv::ForkAgentSessionRight"},
                           {msg::SplitLeft, "lorv::ForkAgentSessionLeft"},
                           {msg::SplitDown, "lorv::ForkAgentSessionDown"},
                           {msg::SplitUp, "lorv::ForkAgentSessionUp"}});
            return sub;
        });
    }
    menu.separator();
    add_rows(menu, {{msg::SplitRight, "lorv::SplitRight"}, {msg::SplitDown, "lorv::SplitDown"}, {msg::ToggleMaximizePane, "lorv::ToggleMaximizePane"}});
    menu.separator();
    // Both broadcast labels dispatch the same toggle; only the wording follows the pane's current
    // state.
    add_rows(menu, {{msg::ToggleBroadcastInput, "lorv::ToggleBroadcastInput"},
                    {f.broadcast_excluded ? msg::IncludePaneInBroadcast : msg::ExcludePaneFromBroadcast, "lorv::ToggleBroadcastPane"}});
    menu.separator();
    add_rows(menu, {{msg::NewTab, "lorv::NewTab"}, {msg::CloseActiveTab, "lorv::CloseActiveTab"}});
    return menu;
}

// --- the view's side --------------------------------------------------------------

MenuFacts TerminalView::menu_facts() const {
    // Takes a snapshot of the pane for build_pane_menu. Later changes to the pane do not reach
    // facts that were already taken.
    MenuFacts f;
    f.local_right_press = context_menu_allowed;
    f.has_selection = has_selection;
    f.broadcast_excluded = broadcast_excluded;
    if (links) f.context_link = links->context_link();
    // Zero means this computer; with another value the reveal row is shown but disabled.
    f.host_id = host_id;
    f.context = focus_handle;
    const auto agent = terminal.foreground_agent();
    const auto session = terminal.agent_session();
    // The conditions must all hold, and the order matters: agent and session are tested before
    // they are dereferenced. A session whose id is not yet known still hides the fork submenu.
    f.agent_can_fork = agent && lorv_core::config::cli_agent::can_fork(*agent) && !terminal.remote_context() &&
                       session && session->session_id.has_value();
    return f;
}

void TerminalView::step_match(bool forward, Context<TerminalView>& cx) {
    {
        // The terminal stays locked only while the search moves; the inner scope releases it
        // before the view is told to redraw. The margin is derived from the cell height.
        auto term = terminal.term->lock();
        search.step(*term, forward, lorv_app::terminal::text::find_bar_margin(cell_height));
    }
    cx.notify();
}

// Returns true only when it has sent the line feed itself. On false the listener propagates the
// action, so the keystroke can still be handled elsewhere.
bool TerminalView::insert_newline_fallback(Context<TerminalView>& cx) {
    // While the find field has the focus, the newline must not reach the program.
    if (search.is_open() && search.focused()) return false;
    const auto flags = key_flags();
    // With either flag set the program expects keys in an encoded form, so a bare line feed would
    // be the wrong bytes for it.
    if (flags.disambiguate || flags.report_all) return false;
    send_to_pty("\n", cx);
    return true;
}

// Adapts a short callable to the listener signature by dropping the action object. A is named at
// the call and F is deduced. The callable is copied into a non-mutable lambda, so it must be
// callable as const.
template <class A, class F>
static void listen(lorv::ui::Div& root, Context<TerminalView>& cx, F f) {
    root.on_action<A>(cx.template listener<A, Window>([f](TerminalView& v, const A&, Window& w, Context<TerminalView>& cx) {
        f(v, w, cx);
    }));
}

// Hooks the pane's actions onto its root element. An action that reaches a listener here counts as
// handled unless the callback calls cx.propagate(), so each callback that may decline has to do so
// explicitly.
void TerminalView::listen_for_actions(lorv::ui::Div& root, Context<TerminalView>& cx) {
    listen<actions::SendTab>(root, cx, [](TerminalView& v, Window&, Context<TerminalView>& cx) { v.tab_pressed(true, cx); });
    listen<actions::SendBackTab>(root, cx, [](TerminalView& v, Window&, Context<TerminalView>& cx) { v.tab_pressed(false, cx); });
    listen<actions::OpenLinkUnderPointer>(root, cx, [](TerminalView& v, Window& w, Context<TerminalView>& cx) {
        v.open_context_link(w, cx.app());
    });
    listen<actions::RevealLinkUnderPointer>(root, cx, [](TerminalView& v, Window& w, Context<TerminalView>& cx) {
        v.reveal_context_link(w, cx.app());
    });
    listen<actions::CopyLinkPathUnderPointer>(root, cx,
                                              [](TerminalView& v, Window&, Context<TerminalView>& cx) { v.copy_context_link_path(cx); });
    listen<ta::FindInTerminal>(root, cx, [](TerminalView& v, Window& w, Context<TerminalView>& cx) { v.open_search(w, cx); });
    // With the find bar closed there is nothing to step through, so the action travels on; the
    // same holds for FindPrevious.
    listen<ta::FindNext>(root, cx, [](TerminalView& v, Window&, Context<TerminalView>& cx) {
        if (v.search.is_open())
            v.step_match(true, cx);
        else
            cx.propagate();
    });
    listen<ta::FindPrevious>(root, cx, [](TerminalView& v, Window&, Context<TerminalView>& cx) {
        if (v.search.is_open())
            v.step_match(false, cx);
        else
            cx.propagate();
    });
    listen<ta::ClearScrollback>(root, cx, [](TerminalView& v, Window&, Context<TerminalView>& cx) { v.clear_scrollback(cx); });
    // The result of copy_contextual is ignored: with nothing selected the action is still consumed
    // and the clipboard stays as it was.
    listen<ta::CopyText>(root, cx, [](TerminalView& v, Window&, Context<TerminalView>& cx) { v.copy_contextual(cx); });
    listen<ta::PasteText>(root, cx, [](TerminalView& v, Window&, Context<TerminalView>& cx) { v.paste_from_clipboard(cx); });
    listen<ta::AlternatePaste>(root, cx, [](TerminalView& v, Window&, Context<TerminalView>& cx) {
        // A full-screen program gets the keystroke itself.
        if (v.on_alt_screen())
            cx.propagate();
        else
            v.paste_from_clipboard(cx);
    });
    listen<ta::SelectAll>(root, cx, [](TerminalView& v, Window&, Context<TerminalView>& cx) { v.select_all_contextual(cx); });
    // The pane edits nothing: these are consumed and do nothing.
    const auto nothing = [](TerminalView&, Window&, Context<TerminalView>&) {};
    listen<ta::CutText>(root, cx, nothing);
    listen<ta::UndoEdit>(root, cx, nothing);
    listen<ta::RedoEdit>(root, cx, nothing);
    // Passed on in every case, unlike the fallback below, which first tries to send a line feed
    // itself.
    listen<ta::InsertNewline>(root, cx, [](TerminalView&, Window&, Context<TerminalView>& cx) { cx.propagate(); });
    listen<ta::InsertNewlineFallback>(root, cx, [](TerminalView& v, Window&, Context<TerminalView>& cx) {
        if (!v.insert_newline_fallback(cx)) cx.propagate();
    });
}

// Looks the colour up in the theme on each call, so a theme change shows at the next use.
lorv::ui::Hsla TerminalView::drag_tint(lorv::ui::App& app) {
    return lorv::kit::Theme::of(app).color(lorv::kit::Slot::DropTargetBackground).opacity(kDragTint);
}

}  // namespace lorv_app::terminal::view
