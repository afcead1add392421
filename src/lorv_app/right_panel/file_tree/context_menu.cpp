/*
 * Builds the context menu of a file tree row and carries out the entries that send its path to a
 * terminal. tree_row_menu chooses the entries from the row's facts, and most actions go through
 * with_root, which finds the root view again when the entry is picked. From there send_path writes
 * to the active tab's pane, and attach_to_agent to a pane running an agent. Opening, editing and
 * deleting are passed on to the file tree's other functions.
 */
#include "lorv_app/right_panel/file_tree/context_menu.hpp"

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/right_panel/file_tree/open_file.hpp"
#include "lorv_app/right_panel/file_tree/tree_ops.hpp"
#include "lorv_app/right_panel/file_tree/tree_view.hpp"
#include "lorv_app/right_panel/msg_ids.hpp"
#include "lorv_app/shell/shell_quote.hpp"
#include "lorv_app/terminal/link/notifications.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::right_panel::file_tree {

using namespace lorv::ui;
using lorv::kit::MenuItem;
using lorv::kit::PopupMenu;
using lorv_app::window::view::RootView;
using terminal::view::TerminalView;

namespace {

namespace msg = lorv_app::i18n::msg;
namespace btext = lorv_core::base::text;
using lorv_app::i18n::t;
using Weak = WeakEntity<RootView>;

// Runs `f` with the window's root view, when it is still there.
std::function<void(Window&, App&)> with_root(Weak weak, std::function<void(RootView&, Window&, RootCx&)> f) {
    // Holds the root view weakly, so an open menu does not keep it alive.
    return [weak = std::move(weak), f = std::move(f)](Window& w, App& a) {
        weak.update(a, [&](RootView& r, RootCx& c) { f(r, w, c); });
    };
}

// The pane a path goes to: the active tab's focused pane, else its first.
std::optional<Entity<TerminalView>> target_pane(RootView& root, Window& window, App& app) {
    const auto* s = root.state.read(app);
    // The active index can lie past the end, for instance when there are no tabs.
    if (!s || s->active >= s->tabs.size()) return std::nullopt;
    // Gives nothing when the focused leaf is a placeholder whose shell is still being started, so
    // the path is then dropped rather than sent to another pane.
    return s->tabs[s->active].pane.focused_or_first(window, app);
}

// The first pane running a coding agent: the active tab's, then the others'.
std::optional<Entity<TerminalView>> agent_pane(RootView& root, App& app) {
    const auto* s = root.state.read(app);
    if (!s) return std::nullopt;
    std::vector<std::size_t> order;
    // The active tab is put in front and left out of the loop below. With three tabs and the
    // second active, the order is 1, 0, 2.
    if (s->active < s->tabs.size()) order.push_back(s->active);
    for (std::size_t i = 0; i < s->tabs.size(); ++i)
        if (i != s->active) order.push_back(i);
    for (std::size_t i : order)
        for (const auto& view : s->tabs[i].pane.terminals())
            if (const TerminalView* v = view.read(app); v && v->terminal.foreground_agent()) return view;
    return std::nullopt;
}

// Hands the path to the pane as one word of its shell: typed as a `cd`
// line, or pasted. A name with control characters is never typed: the
// shell's line editor would read them as keys.
void send_path(RootView& root, const std::string& path, bool cd, Window& window, RootCx& cx) {
    // Checked on the path as it came, before a pane is looked up, and for the paste as well as for
    // the cd line.
    if (btext::contains_control(path)) return;
    auto pane = target_pane(root, window, cx.app());
    if (!pane) return;
    pane->update(cx.app(), [&](TerminalView& v, Context<TerminalView>& vcx) {
        // The quoting depends on the shell of the receiving pane, so it is worked out here, where
        // that pane can be read. Without a known shell program, quoting_for is given no name.
        const auto style = lorv_app::shell::quoting_for(v.shell_program ? std::optional<std::string_view>(*v.shell_program)
                                                                        : std::nullopt);
        const std::string word = lorv_app::shell::quote_as(btext::lossy(path), style);
        if (cd)
            v.run_command_line("cd " + word);
        else
            v.paste(word, vcx);
    });
    // Only the cd entry asks for the focus to move to the active pane; an inserted path does not.
    if (cd) root.focus_active(window, cx);
}

void attach_to_agent(RootView& root, const std::string& path, RootCx& cx) {
    App& app = cx.app();
    auto pane = agent_pane(root, app);
    if (!pane) {
        // With no agent to paste to, a desktop notification is the only effect.
        lorv_app::terminal::link::notify_desktop_for_pane("lorv", std::string(t(msg::NoRunningAgent)), std::nullopt);
        return;
    }
    // The path is shown in full unless one of the tab's roots contains it.
    std::string shown = btext::lossy(path);
    if (TabCode* code = tab_code(root, app))
        for (const auto& r : code->roots)
            if (is_under(path, r)) {
                // Worked out from the text alone, without touching the disk, so it also serves a
                // path on another machine. With the root /w/app, /w/app/src/a.c becomes src/a.c.
                // The first root that contains the path decides.
                shown = btext::lossy(std::filesystem::path(path).lexically_relative(r).string());
                if (shown == ".") shown.clear();
                break;
            }
    // The trailing space sets the mention apart from what is typed next. No line break is added,
    // so the user can go on writing.
    pane->update(app, [&](TerminalView& v, Context<TerminalView>& vcx) { v.paste("@" + shown + " ", vcx); });
}

}  // namespace

PopupMenu tree_row_menu(PopupMenu menu, const RowMenuInput& in) {
    const Weak weak = in.view;
    // Copied out of the input because the actions run later, when the reference may no longer be
    // valid. Each closure keeps its own copy.
    const std::string path = in.path;
    const bool is_dir = in.is_dir;
    menu.min_width(200);
    if (is_dir)
        menu.entry(std::string(t(msg::CdHere)),
                   with_root(weak, [path](RootView& r, Window& w, RootCx& c) { send_path(r, path, true, w, c); }));
    else
        menu.entry(std::string(t(msg::TreeOpen)), with_root(weak, [path](RootView& r, Window&, RootCx& c) {
                       open_file(c.app(), r.window_id(), window_host(r, c.app()), path);
                   }));
    menu.entry(std::string(t(msg::InsertPathInTerminal)),
               with_root(weak, [path](RootView& r, Window& w, RootCx& c) { send_path(r, path, false, w, c); }));
    menu.entry(std::string(t(msg::AttachToAgent)),
               with_root(weak, [path](RootView& r, Window&, RootCx& c) { attach_to_agent(r, path, c); }));
    menu.separator();
    // The row's kind goes along with the path, so that begin_edit can tell a folder row from a
    // file row.
    menu.entry(std::string(t(msg::TreeNewFile)), with_root(weak, [path, is_dir](RootView& r, Window& w, RootCx& c) {
                   begin_edit(r, EditKind::NewFile, path, is_dir, w, c);
               }));
    menu.entry(std::string(t(msg::TreeNewFolder)), with_root(weak, [path, is_dir](RootView& r, Window& w, RootCx& c) {
                   begin_edit(r, EditKind::NewFolder, path, is_dir, w, c);
               }));
    // The root row gets neither this entry nor Delete below.
    if (!in.is_root)
        menu.entry(std::string(t(msg::TreeRename)), with_root(weak, [path, is_dir](RootView& r, Window& w, RootCx& c) {
                       begin_edit(r, EditKind::Rename, path, is_dir, w, c);
                   }));
    menu.separator();
    // Needs no root view, so it works from the app alone. The path is copied without shell
    // quoting.
    menu.entry(std::string(t(msg::CopyPath)), [path](Window&, App& a) {
        a.write_to_clipboard(ClipboardItem{{ClipboardEntry::of_text(btext::lossy(path))}});
    });
    // The platform's file manager can show only paths of this machine.
    if (in.is_local)
        menu.entry(std::string(t(msg::RevealInFileManager)), [path](Window&, App& a) { a.platform().reveal_path(path); });
    menu.separator();
    // The label names what a click will do, as judged when the menu is built: Hide while dotfiles
    // are shown.
    menu.entry(std::string(t(in.show_dotfiles ? msg::HideDotfiles : msg::ShowDotfiles)),
               with_root(weak, [](RootView& r, Window&, RootCx& c) {
                   FileTreeState& s = tree_state_of(r, c.app());
                   // Flips the state as it is at the click, not the value the label was made from.
                   s.show_dotfiles = !s.show_dotfiles;
                   c.notify();
               }));
    // The separator belongs to the Delete entry, so the root's menu does not end in a loose line.
    if (!in.is_root) {
        menu.separator();
        // Picking the entry calls ask_delete and removes nothing by itself.
        menu.item(MenuItem(std::string(t(msg::Delete))).set_danger().on_select(with_root(weak, [path, is_dir](RootView& r, Window&, RootCx& c) { ask_delete(r, path, is_dir, c); })));
    }
    return menu;
}

}  // namespace lorv_app::right_panel::file_tree
