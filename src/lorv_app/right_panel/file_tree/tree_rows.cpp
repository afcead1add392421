/*
 * Builds the element for one tree row from a TreeRow and the RowLook shared by the rows of a
 * frame. tree_row_item sends placeholders to placeholder_row and otherwise puts together icon,
 * name or rename input, git badge, mouse and drag handlers, drop target and context menu. Handlers
 * run after the row data is gone, so they capture copies and a weak view and fetch the tree's
 * state anew. For accessibility, rows record the folders above them in look.folders, so later rows
 * of the same frame hang under the same branches.
 */
#include "lorv_app/right_panel/file_tree/tree_rows.hpp"

#include <filesystem>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/right_panel/file_tree/context_menu.hpp"
#include "lorv_app/right_panel/file_tree/tree_ops.hpp"
#include "lorv_app/right_panel/file_tree/tree_view.hpp"
#include "lorv_app/right_panel/msg_ids.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::right_panel::file_tree {

using namespace lorv::ui;
using lorv::kit::Slot;
using lorv_app::window::view::RootView;

namespace {

namespace msg = lorv_app::i18n::msg;
using lorv_app::i18n::t;
using lorv_app::i18n::t_fmt;

// A root gets the open icon whatever its flags say, in line with the row index, which keeps roots
// open.
const char* icon_for(const TreeRow& row) {
    if (row.is_root || (row.is_dir && row.expanded)) return "icons/folder-open.svg";
    return row.is_dir ? "icons/folder.svg" : "icons/file.svg";
}

// Needs a row whose placeholder is set; the optional is read without a check.
std::string placeholder_text(const TreeRow& row) {
    switch (*row.placeholder) {
        case RowPlaceholder::Reading: return std::string(t(msg::TreeReading));
        case RowPlaceholder::Empty: return std::string(t(msg::TreeEmpty));
        case RowPlaceholder::OnlyHidden: return std::string(t(msg::TreeOnlyHidden));
        case RowPlaceholder::Failed: return std::string(t(msg::TreeUnreadable));
        case RowPlaceholder::Truncated: return t_fmt(msg::TreeFirstMatches, {{"n", "200"}});
        case RowPlaceholder::SearchFailed: return std::string(t(msg::TreeSearchFailed));
        case RowPlaceholder::More: {
            const std::string n = std::to_string(row.more);
            // The plural form is picked by the number itself, while the text gets it already
            // formatted as `n`.
            return lorv_app::i18n::t_plural(msg::TreeMoreItems, row.more, {{"n", n}});
        }
    }
    return {};
}

// The chip under the pointer while a row is dragged.
AnyElement drag_ghost(const std::string& name, bool is_dir, App& app) {
    const auto& th = lorv::kit::Theme::of(app);
    return AnyElement(div().flex().flex_row().items_center().gap(px(6)).p_x(px(8)).p_y(px(3)).rounded(px(th.radius)).bg(th.color(Slot::PopoverBackground)).border(1).border_color(th.color(Slot::Border)).text_size(rems(0.8125f)).text_color(th.color(Slot::Foreground)).child(svg().path(is_dir ? "icons/folder.svg" : "icons/file.svg").size(px(13)).flex_none().text_color(th.color(Slot::MutedForeground))).child(name));
}

std::vector<std::string> as_strings(const ExternalPaths& p) {
    std::vector<std::string> out;
    out.reserve(p.paths.size());
    for (const auto& path : p.paths) out.push_back(path.string());
    return out;
}

AnyElement edit_input(const Entity<lorv::kit::TextInput>& input, float left) {
    return AnyElement(div().flex().flex_row().items_center().gap(rems(0.25f)).p_y(rems(0.125f)).pr(px(4)).pl(px(left)).child(AnyView(input)));
}

// The codes are those named in status_words: untracked and added share green, and a conflict is
// red. Code 0 has no word there and gets a faded muted ink.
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

// A row's git status in the words Source Control uses, for a screen
// reader (a folder's is the colour of what it holds).
std::string status_words(const RowGitStatus& status) {
    static constexpr std::pair<std::uint8_t, lorv_app::i18n::L10nKey> kWords[] = {
        {1, msg::ScmGroupUntracked},
        {2, msg::ScmStatusAdded},
        {3, msg::ScmStatusModified},
        {4, msg::ScmStatusRenamed},
        {5, msg::ScmStatusDeleted},
        {6, msg::ScmStatusConflicted},
    };
    for (const auto& [code, word] : kWords)
        if (code == status.code) return std::string(t(word));
    // Codes outside the table, 0 and 255 among them, give no description.
    return {};
}

// A folder's row is the branch its entries hang under, in the client's
// tree as on the screen; an entry whose folders are scrolled out of the
// list still hangs under them.
std::uint64_t folder_key(const std::string& path) {
    // Hashed from the path alone, so a folder's drawn row and the branch made for it in
    // folders_around get the same key without knowing of each other. The prefix keeps the hashed
    // text apart from a bare path, and a hash of 0 becomes 1, so the key is never 0.
    const std::uint64_t k = std::hash<std::string>{}("file-tree\x1f" + path);
    return k ? k : 1;
}

std::shared_ptr<const lorv::ui::AccessBranch> folders_around(const TreeRow& row, const RowLook& look) {
    // The folders up to the first one already made this frame.
    std::vector<std::string> up;
    std::shared_ptr<const lorv::ui::AccessBranch> around;
    std::string path = row.path;
    // Depth bounds the climb, so it ends at the root and not at the top of the file system. For
    // /r/a/b/f at depth 3 it collects /r/a/b, /r/a and /r; the next row in /r/a/b finds its folder
    // at the first step. A root has depth 0 and gets no branch.
    for (std::uint32_t d = row.depth; d > 0; --d) {
        auto parent = parent_of(path);
        if (!parent || *parent == path) break;
        path = *parent;
        if (auto it = look.folders.find(path); it != look.folders.end()) {
            around = it->second;
            break;
        }
        up.push_back(path);
    }
    // Goes from the outermost folder inwards, because each branch needs the one around it to exist
    // already.
    for (auto it = up.rbegin(); it != up.rend(); ++it) {
        // A path such as "/" has no file name, so the whole path is read out instead.
        const std::string name = std::filesystem::path(*it).filename().string();
        auto info = lorv::ui::Accessible(lorv::ui::AccessRole::TreeItem, name.empty() ? *it : name)
                        .state(lorv::ui::access_state::Expandable | lorv::ui::access_state::Expanded)
                        .heads(folder_key(*it));
        info.within = around;
        auto shared = std::make_shared<const lorv::ui::Accessible>(std::move(info));
        around = std::make_shared<const lorv::ui::AccessBranch>(lorv::ui::AccessBranch{shared->branch, shared});
        // Kept for the other rows of the frame, which then share this branch instead of making a
        // second one for the same folder.
        look.folders.emplace(*it, around);
    }
    return around;
}

lorv::ui::Accessible row_access(const TreeRow& row, const RowGitStatus& status, bool selected, const RowLook& look) {
    auto info = lorv::ui::Accessible(lorv::ui::AccessRole::TreeItem, row.name)
                    .describe(status_words(status))
                    .state(lorv::ui::access_state::Selected | lorv::ui::access_state::Current, selected)
                    .state(lorv::ui::access_state::Expandable, row.is_dir)
                    .state(lorv::ui::access_state::Expanded, row.is_dir && row.expanded);
    // Must be the key that folders_around uses, or entries would hang under a different branch
    // from their folder's row.
    if (row.is_dir || row.is_root) info.branch = folder_key(row.path);
    info.within = folders_around(row, look);
    return info;
}

// The status letter in a cell of its own at the row's end.
AnyElement git_badge(const std::string& letter, Hsla color, const lorv::kit::Theme& th) {
    // The fixed width keeps the letters of all rows in one column, whatever their shape.
    return AnyElement(div().w(px(14)).flex_none().text_center().text_size(rems(0.6875f)).font_weight(600).font_family(th.mono_font_family).text_color(color).child(letter));
}

AnyElement placeholder_row(const TreeRow& row, std::size_t index, const RowLook& look, App& app) {
    const auto& th = lorv::kit::Theme::of(app);
    const Hsla muted = th.color(Slot::MutedForeground);
    const auto kind = *row.placeholder;
    // A failure reads in the panel's own ink, a shade above the muted
    // placeholders (the danger slot's ink is for text on a danger badge).
    const bool failed = kind == RowPlaceholder::Failed || kind == RowPlaceholder::SearchFailed;
    // Starts 20 pixels further in than an entry of the same depth, so the text clears the icon
    // column: at depth 2 it begins at 52, where an entry begins at 32.
    auto el = div().flex().flex_row().items_center().p_y(rems(0.25f)).pl(px(row.depth * 14.f + 24)).text_size(rems(0.75f)).italic().text_color(failed ? th.color(Slot::Foreground) : muted).child(placeholder_text(row));
    if (kind == RowPlaceholder::More) {
        // The rest of a large folder, read when this row is pressed.
        const Hsla fg = th.color(Slot::Foreground);
        el.id(ElementId("tree-more", index)).cursor_pointer().hover([fg](Style& s) { s.text.color = fg; });
        // A placeholder's path is that of the folder it stands in, so it tells show_all which
        // folder to read in full.
        el.on_mouse_down(MouseButton::Left, [view = look.view, host = look.host, dir = row.path](const MouseDownEvent&,
                                                                                                 Window& w, App& a) {
            view.update(a, [&](RootView& r, Context<RootView>& c) {
                FileTreeState& s = tree_state_of(r, a);
                w.focus(s.focus);
                s.show_all(host, dir);
                c.notify();
            });
        });
    } else if (!row.path.empty()) {
        el.id(ElementId("tree-placeholder", index));
    }
    // A drop on a placeholder goes into its folder, which lets an empty folder take files below
    // its own row too. Without a path there is no folder to drop into.
    if (!row.path.empty()) drop_into(el, row.path, 0.14f, look.view, app);
    return AnyElement(std::move(el));
}

}  // namespace

void drop_into(Div& el, const std::string& folder, float tint, const WeakEntity<RootView>& view, App& app) {
    const Hsla over = lorv::kit::Theme::of(app).color(Slot::DragBorder).opacity(tint);
    el.on_drop<ExternalPaths>([view, folder](const ExternalPaths& p, Window&, App& a) {
        // Copies without replacing at first; names that already exist come back as conflicts and
        // are asked about.
        view.update(a, [&](RootView& r, Context<RootView>& c) { copy_dropped(r, as_strings(p), folder, false, c); });
    });
    el.drag_over<ExternalPaths>([over](Style& st) { st.background = Fill(over); });
}

AnyElement tree_row_item(const TreeRow& row, std::size_t index, const RowLook& look, App& app) {
    if (row.placeholder) return placeholder_row(row, index, look, app);
    const auto& th = lorv::kit::Theme::of(app);
    const Hsla muted = th.color(Slot::MutedForeground);
    const RowGitStatus status = row_status(row, look.indexes);
    const bool selected = look.selected == row.path;
    const Hsla hover = th.color(Slot::ListHoverBackground);
    // The element is identified by its path and not its index, so its state stays with the entry
    // when rows above it come or go.
    auto el = div().id(ElementId(row.path)).flex().flex_row().items_center().gap(rems(0.25f)).pt(rems(0.25f)).pb(rems(0.25f)).pr(px(4)).pl(px(row.depth * 14.f + 4)).rounded(px(th.radius)).cursor_pointer();
    if (selected)
        el.bg(th.color(Slot::ListActiveBackground));
    else
        el.hover([hover](Style& s) { s.background = Fill(hover); });
    // Working out the branches costs time for every row, so it is skipped while no accessibility
    // client is active.
    if (app.accessibility_active()) el.accessible(row_access(row, status, selected, look));
    const Hsla icon = row.is_dir || row.is_root ? th.color(Slot::Foreground) : muted;
    el.child(svg().path(icon_for(row)).size(px(13)).flex_none().text_color(icon));
    // The rename input stands in for the name only, so icon, indent and badge stay where they
    // were.
    if (look.edit_kind == EditKind::Rename && look.edit_path == row.path) {
        el.child(div().flex_grow(1).min_w(px(0)).child(AnyView(look.edit_input)));
    } else {
        // The zero minimum width lets the name shrink below its text, which truncation needs in a
        // flex row; otherwise a long name would push the badge out.
        auto name = div().flex_grow(1).min_w(px(0)).truncate().text_size(rems(0.875f)).text_color(muted);
        // The order decides: a git status colour set next replaces the faded ink of an ignored
        // entry, while its italics stay.
        if (row.ignored) name.italic().text_color(muted.opacity(0.7f));
        // 255 stands for no status colour here and leaves the name as it is. Code 5, deleted, is
        // also struck through, and 6, a conflict, is set bold unless the row is a root.
        if (status.code != 255) name.text_color(status_color(status.code, th));
        if (status.code == 5) name.line_through();
        if (row.is_root)
            name.font_weight(500);
        else if (status.code == 6)
            name.font_weight(600);
        name.child(row.name);
        el.child(AnyElement(std::move(name)));
    }
    if (!status.letter.empty()) el.child(git_badge(status.letter, status_color(status.code, th), th));
    // Takes the focus to the tree before the row is activated.
    el.on_mouse_down(MouseButton::Left, [view = look.view, path = row.path, is_dir = row.is_dir](const MouseDownEvent&,
                                                                                                 Window& w, App& a) {
        view.update(a, [&](RootView& r, Context<RootView>& c) {
            w.focus(tree_state_of(r, a).focus);
            activate(r, path, is_dir, c);
        });
    });
    // A row dragged out carries its path: a pane types it, a folder copies it.
    el.on_drag<ExternalPaths>(ExternalPaths{{row.path}},
                              [name = row.name, is_dir = row.is_dir](const ExternalPaths&, Point, Window&, App& a) {
                                  return drag_ghost(name, is_dir, a);
                              });
    // A drop on a file goes to the folder that holds it: onto /a/b.txt means into /a. A path
    // without a parent stands for itself.
    drop_into(el, row.is_dir ? row.path : parent_of(row.path).value_or(row.path), 0.14f, look.view, app);
    RowMenuInput menu{row.path, row.is_dir, row.is_root, look.show_dotfiles, look.is_local, look.view};
    auto item = div().flex().flex_col().w_full();
    item.child(AnyElement(lorv::kit::ContextMenu(ElementId("tree-row-menu", index))
                              .area_style([](Div& d) { d.w_full(); })
                              .menu([menu](lorv::kit::PopupMenu m, Window&, App&) { return tree_row_menu(std::move(m), menu); })
                              .child(AnyElement(std::move(el)))));
    // The input for a new entry sits right below its folder's row and is indented like a child:
    // for a folder of depth 1 that is 2 * 14 + 4 = 32 pixels, the same as an entry of depth 2. It
    // belongs to this row's item, so the list still counts one item per row.
    if (look.edit_kind && *look.edit_kind != EditKind::Rename && row.is_dir && look.edit_path == row.path)
        item.child(edit_input(look.edit_input, (row.depth + 1) * 14.f + 4));
    return AnyElement(std::move(item));
}

}  // namespace lorv_app::right_panel::file_tree
