// The changed files of the shown repository: a header per non-empty
// group (fold chevron, title, count, the group's verbs on hover) and, while
// open, a row per file (letter, name, folder, the row's verbs on hover, a
// click that opens its diff, a context menu), at most 300 rows a group;
// the keys walk them as `list_keys.hpp` says.

#include <unicode/unistr.h>

#include "lorv_app/hosts/open_local.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/scm/msg_ids.hpp"
#include "lorv_app/scm/tab/list_keys.hpp"
#include "lorv_app/scm/tab/panel.hpp"
#include "lorv_kit/focus_ring.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/tab_stop.hpp"
#include "lorv_kit/tooltip.hpp"

namespace lorv_app::scm::tab {

using namespace lorv::ui;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;

namespace {

// What a row's letter means, in words, for a screen reader.
i18n::L10nKey letter_word(char letter) {
    // The question mark borrows the title of the untracked group, so the row and its header use
    // the same word.
    static constexpr std::pair<char, i18n::L10nKey> kWords[] = {
        {'M', msg::ScmStatusModified},
        {'A', msg::ScmStatusAdded},
        {'D', msg::ScmStatusDeleted},
        {'R', msg::ScmStatusRenamed},
        {'C', msg::ScmStatusCopied},
        {'T', msg::ScmStatusTypeChanged},
        {'U', msg::ScmStatusConflicted},
        {'?', msg::ScmGroupUntracked},
    };
    for (const auto& [l, word] : kWords)
        if (l == letter) return word;
    // A letter outside the table is read out as modified, so the row has a word whatever
    // letter_for gives.
    return msg::ScmStatusModified;
}

// Goes through ICU because group titles are translated text in UTF-8, which a byte-wise toupper
// would leave partly in lower case or damage. The result can be longer than the input (ß becomes
// SS), and the casing rules are those of ICU's default locale.
std::string upper(std::string_view s) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), std::int32_t(s.size()))).toUpper().toUTF8String(out);
    return out;
}

lorv_app::i18n::L10nKey group_title(ScmGroup g) {
    switch (g) {
        case ScmGroup::Merge: return msg::ScmGroupMerge;
        case ScmGroup::Staged: return msg::ScmGroupStaged;
        case ScmGroup::Changes: return msg::ScmGroupChanges;
        case ScmGroup::Untracked: return msg::ScmGroupUntracked;
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // that checks enum switches can point here when a group is added.
    return msg::ScmGroupChanges;
}

std::string verb_icon(RowVerb v) {
    switch (v) {
        case RowVerb::Discard: return "icons/undo.svg";
        case RowVerb::Stage: return lorv::kit::icon_path(lorv::kit::IconName::Plus);
        case RowVerb::Unstage: return lorv::kit::icon_path(lorv::kit::IconName::Minus);
        case RowVerb::OpenConflict: return "icons/eye.svg";
        case RowVerb::MarkResolved: return lorv::kit::icon_path(lorv::kit::IconName::Check);
    }
    return {};
}

// The header flag picks the wording for a whole group. The two conflict verbs have one wording,
// whichever place they are drawn in.
lorv_app::i18n::L10nKey verb_tip(RowVerb v, bool header) {
    switch (v) {
        case RowVerb::Discard: return header ? msg::ScmDiscardAllChanges : msg::ScmDiscardChanges;
        case RowVerb::Stage: return header ? msg::ScmStageAllChanges : msg::ScmStageChanges;
        case RowVerb::Unstage: return header ? msg::ScmUnstageAllChanges : msg::ScmUnstageChanges;
        case RowVerb::OpenConflict: return msg::ScmResolveConflict;
        case RowVerb::MarkResolved: return msg::ScmMarkResolved;
    }
    return msg::ScmStageChanges;
}

// What the callbacks of a row need, held by value because they run after the frame whose Shown and
// status entry they were built from. The path names the file for the diff and for the copied path,
// while paths is what goes to verb_op.
struct RowCapture {
    RepoKey repo;
    std::string path;
    std::vector<gops::RepoPath> paths;  // what the verbs act on
    ScmGroup group = ScmGroup::Changes;
    WeakRoot root;
};

void row_verb(const RowCapture& c, RowVerb v, App& app) {
    // Opening a conflict only shows a diff, so it leaves before verb_op is asked for an operation.
    if (v == RowVerb::OpenConflict) return open_diff(c.root, app, c.repo, source_of(c.group), c.path);
    // verb_op may find no operation for this group and verb; then nothing runs.
    if (auto op = verb_op(c.group, v, c.paths)) run_op(c.root, app, c.repo, std::move(*op));
}

// Fills the menu it is given and hands it back. Each handler copies what it needs, because an
// entry is chosen long after this call has returned.
lorv::kit::PopupMenu row_menu(lorv::kit::PopupMenu m, const RowCapture& c) {
    const Path absolute = c.repo.root / c.path;
    m.min_width(200)
        .entry(std::string(i18n::t(msg::ScmOpen)), [absolute, c](Window&, App& app) {
            if (c.repo.host.value == 0) lorv_app::hosts::open_or_reveal(app, absolute);
        })
        .entry(std::string(i18n::t(msg::ScmOpenChanges)), [c](Window&, App& app) {
            open_diff(c.root, app, c.repo, source_of(c.group), c.path);
        })
        .separator();
    // Any group but Staged gets the stage entry, conflicts and untracked files included. Which
    // operation that becomes is left to verb_op through row_verb.
    const bool staged = c.group == ScmGroup::Staged;
    m.entry(std::string(i18n::t(staged ? msg::ScmUnstageChanges : msg::ScmStageChanges)), [c, staged](Window&, App& app) {
        row_verb(c, staged ? RowVerb::Unstage : RowVerb::Stage, app);
    });
    m.separator().entry(std::string(i18n::t(msg::CopyPath)), [absolute](Window&, App& app) { copy_text(app, absolute.string()); });
    // Added only for a repository whose host value is 0, the same test the Open handler makes
    // before it hands over the path. Copying the path has no such condition.
    if (c.repo.host.value == 0)
        m.entry(std::string(i18n::t(msg::RevealInFileManager)), [absolute](Window&, App& app) { app.reveal_path(absolute); });
    m.separator().item(lorv::kit::MenuItem(std::string(i18n::t(msg::ScmDiscardChanges))).set_danger().on_select([c](Window&, App& app) {
        row_verb(c, RowVerb::Discard, app);
    }));
    return m;
}

// What every item the keys reach shares: a stop of Tab while it is the
// list's, not focused by the pointer, ringed while it has the focus (the
// ring drawn last, over the buttons' strip); its buttons show and take Tab
// while the keys are in it.
void keyed_item(Div& item, Div strip, const ItemKeys& keys, App& app) {
    item.track_focus(keys.focus).focus_on_press(false).tab_stop(keys.stop).key_context(lorv::kit::kTabStopContext);
    // Without this, Tab would stop at the invisible buttons of each drawn row before it could
    // leave the list.
    strip.skip_tab_stops(!keys.inside);
    // hover_strip starts at opacity 0 and waits for the pointer; the keys have no pointer, so the
    // strip is shown outright.
    if (keys.inside) strip.opacity(1);
    item.child(AnyElement(std::move(strip)));
    if (keys.focused) item.child(lorv::kit::focus_ring(app, 0, 5));
}

AnyElement file_row(const gst::StatusEntry& e, ScmGroup g, const Shown& shown, const ItemKeys& keys, App& app) {
    const Look& l = shown.look;
    const std::string gname(group_name(g));
    // The group is part of the id because one path can be listed twice, for instance staged and
    // then changed again, and two elements would otherwise share an id.
    const std::string id = "scm-row-" + gname + "-" + e.path.text;
    const RowCapture cap{shown.repo, e.path.text, entry_paths(e, g), g, shown.root};
    // Selected means that the overlay shows this path from this group's source. It is separate
    // from the item the keys are on, so stepping with the arrows does not move the selected
    // background.
    const bool selected = diff_shows(shown.overlay, shown.repo, source_of(g), e.path.text);
    const Letter letter = letter_for(g, e);
    const auto parts = row_text(e, g);
    const bool deleted = letter.letter == 'D';

    // The strip lies over the right end of the row and hides the text beneath, so it takes the
    // colour the row has while the strip shows: selected, or else hover.
    auto strip = hover_strip(id, selected ? l.selected : l.hover);
    for (RowVerb v : row_verbs(g)) {
        // The verb, the group and the path together keep the tile ids apart across all rows.
        const std::string tile_id = "scm-" + std::string(verb_name(v)) + "-" + gname + "-" + e.path.text;
        // A path marked lossy gets disabled tiles, and scm_tile then swaps their tooltip for the
        // read-only note.
        strip.child(scm_tile(
            ElementId(tile_id), verb_icon(v), std::string(i18n::t(verb_tip(v, false))), !e.path.lossy,
            [cap, v](Window&, App& a) { row_verb(cap, v, a); }, app));
    }
    // The name keeps its full width. When the row is narrow the folder gives way, as it alone may
    // shrink, down to a width of zero.
    auto name = div().flex_none().text_size(rems(0.8125f)).font_family(l.mono).text_color(deleted ? l.muted : l.foreground).whitespace_nowrap().child(parts.name);
    if (deleted) name.line_through();
    // A local copy for the hover callback, which runs after the Look reference may have gone.
    const Hsla hover = l.hover;
    auto row = div().id(ElementId(id)).group(id).position_relative().flex().flex_row().items_center().h(px(26)).pt(px(3)).pb(px(3)).p_x(px(4)).gap(px(8)).rounded(px(5)).cursor_pointer().hover([hover](Style& st) { st.background = Fill(hover); }).child(letter_badge(letter.letter, tone_colour(letter.tone, l), l)).child(AnyElement(std::move(name)));
    if (selected) row.bg(l.selected);
    // Named by its file, its letter said in words and its folder; the keys'
    // row is the current one.
    if (app.accessibility_active()) {
        // A modified file in the folder src is described by the word for modified, a comma and
        // src; a file without a folder gets the word alone.
        std::string said(i18n::t(letter_word(letter.letter)));
        if (!parts.folder.empty()) said += ", " + parts.folder;
        row.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::ListItem, parts.name)
                           .describe(std::move(said))
                           .state(lorv::ui::access_state::Selected | lorv::ui::access_state::Current, selected));
    }
    if (!parts.folder.empty())
        row.child(div().flex_grow(1).flex_shrink(1).min_w(px(0)).truncate().text_size(rems(0.75f)).text_color(l.muted.opacity(0.75f)).child(parts.folder));
    // Added after the folder so that the strip paints over it. The strip is moved from here and
    // must not be used again.
    keyed_item(row, std::move(strip), keys, app);
    // The key has to equal what item_key gives for this row, because drawn_item_keys compares the
    // two to place the tab stop. Making the row current first lets the arrows go on from the
    // clicked row.
    row.on_click([cap, key = row_key(g, e.path.text)](const ClickEvent&, Window& w, App& a) {
        make_current(a, w.id(), key);
        open_diff(cap.root, a, cap.repo, source_of(cap.group), cap.path);
    });
    // The row becomes a child of its context menu, so all changes to the row must come before this
    // line. The menu's entries are built by row_menu from the copied capture.
    auto menu = lorv::kit::ContextMenu(ElementId("context-menu-" + id)).child(AnyElement(std::move(row))).menu([cap](lorv::kit::PopupMenu m, Window&, App&) { return row_menu(std::move(m), cap); });
    // Set for the current row alone. Sharing the panel's menu state is what lets list_key open
    // this menu with request_menu_open, without a pointer.
    if (keys.menu) menu.state(*keys.menu);
    return AnyElement(std::move(menu));
}

// A note of the list, one line high like the list counts it.
AnyElement note_line(std::string text, App& app) {
    // The height must stay kNoteHeight, or the spacers of scm_groups would no longer match the
    // real column. The line may be cut short, so the tooltip carries the whole text.
    const Look l = look_of(app);
    return AnyElement(div().h(px(kNoteHeight)).flex_none().pt(px(3)).pb(px(3)).p_x(px(4)).truncate().text_size(rems(0.75f)).text_color(l.muted.opacity(0.75f)).tooltip(lorv::kit::tooltip(text)).child(std::move(text)));  // NOLINT(bugprone-use-after-move): the tooltip call, its copy of the text included, is sequenced before the argument of child() since C++17
}

// The count is only displayed and handed to toggle_group, while the verbs act on paths. The two
// can differ in size, since paths has been through actionable_paths.
AnyElement group_header(ScmGroup g, std::size_t count, bool collapsed, std::vector<gops::RepoPath> paths,
                        const Shown& shown, const ItemKeys& keys, App& app) {
    const Look& l = shown.look;
    const std::string gname(group_name(g));
    const std::string id = "scm-group-" + gname;
    auto strip = hover_strip(id, l.hover);
    for (RowVerb v : header_verbs(g)) {
        const std::string tile_id = "scm-all-" + std::string(verb_name(v)) + "-" + gname;
        // With no path to act on, the tiles keep their place but are disabled.
        const bool enabled = !paths.empty();
        // Each tile owns a copy of the paths, so a press acts on the files as they were when this
        // header was built.
        strip.child(scm_tile(
            ElementId(tile_id), verb_icon(v), std::string(i18n::t(verb_tip(v, true))), enabled,
            [repo = shown.repo, root = shown.root, g, v, paths](Window&, App& a) {
                if (auto op = verb_op(g, v, paths)) run_op(root, a, repo, std::move(*op));
            },
            app));
    }
    const Hsla hover = l.hover;
    auto header = div().id(ElementId(id)).group(id).position_relative().flex().flex_row().items_center().h(px(26)).p_x(px(4)).gap(px(8)).rounded(px(5)).cursor_pointer().hover([hover](Style& st) { st.background = Fill(hover); }).when(app.accessibility_active(), [collapsed](Div& d) {
                                                                                                                                                                                                                                       d.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::Group)
                                                                                                                                                                                                                                                        .state(lorv::ui::access_state::Expandable)
                                                                                                                                                                                                                                                        .state(lorv::ui::access_state::Expanded, !collapsed));
                                                                                                                                                                                                                                   })
                      .child(div().w(px(14)).flex_none().flex().justify_center().text_color(l.muted).child(svg().path(lorv::kit::icon_path(collapsed ? lorv::kit::IconName::ChevronRight : lorv::kit::IconName::ChevronDown)).size(px(12))))
                      .child(div().flex_grow(1).flex_shrink(1).min_w(px(0)).truncate().text_size(rems(0.6875f)).font_weight(600).text_color(l.muted).child(upper(i18n::t(group_title(g)))))
                      .child(div().flex_none().text_size(rems(0.6875f)).font_family(l.mono).text_color(l.muted.opacity(0.75f)).child(std::to_string(count)));
    keyed_item(header, std::move(strip), keys, app);
    // The panel state is looked up again by window at the click instead of being captured by
    // reference. The fold goes through the same toggle_group call as the keys use, and notify
    // brings the frame in which scm_groups lists the items anew.
    header.on_click([root = shown.root, g, count, key = header_key(g)](const ClickEvent&, Window& w, App& a) {
        make_current(a, w.id(), key);
        root.update(a, [&](RootView& r, RootCx& c) {
            ScmPanelState& s = panel_state(a, r.window_id());
            toggle_group(g, count, s.group_overrides, s.collapsed_groups);
            c.notify();
        });
    });
    return AnyElement(std::move(header));
}

}  // namespace

// Only Staged has a source of its own; conflicts, changes and untracked files are all read from
// the working tree. The clicks, the menu, the keys and the selected test in file_row go through
// here, so the diff a row opens is the one that marks it selected.
gd::DiffSource source_of(ScmGroup g) {
    if (g == ScmGroup::Staged) return gd::DiffSource{gd::DiffSource::Staged{}};
    return gd::DiffSource{gd::DiffSource::Worktree{}};
}

// Flattens the groups into one list of items, cuts out the part in view, gets the key state for
// that part and builds one element per item. drawn_item_keys has to run before the loop, because
// it makes the focus handles and the menu state that the elements attach.
AnyElement scm_groups(ScmPanelState& s, const Shown& shown, Window& window, App& app) {
    const auto& status = *shown.status;
    const auto items = group_items(status, s.group_overrides, s.collapsed_groups);
    // Only the items in the body's view (as it was last laid out) are built;
    // spacers stand for the rest.
    const float viewport = s.body_scroll.bounds().size.height;
    // The scroll offset goes negative as the list moves down, so an offset of -260 means the view
    // starts 260 below the top. Before the first layout the height is 0, and 1000 stands in so
    // that the first frame is not empty.
    const auto win = item_window(items, -s.body_scroll.offset().y, viewport > 0 ? viewport : 1000.f);
    const auto keys = drawn_item_keys(s, items, win, status, window, app);
    auto col = div().id("scm-groups").flex().flex_col().p_x(px(8)).pt(px(kListTop)).pb(px(2));
    take_list_keys(col, s, shown);
    // The spacers keep the column as tall as if each item were built, so the scroll range and the
    // positions move_to works out stay true.
    if (win.before > 0) col.child(div().flex_none().h(px(win.before)));
    for (std::size_t i = win.first; i < win.end; ++i) {
        const GroupItem& it = items[i];
        // The keys start at the window, not at the list: with win.first at 40, item 42 uses
        // keys[2].
        const ItemKeys& k = keys[i - win.first];
        switch (it.kind) {
            case GroupItem::Kind::Header:
                col.child(group_header(it.group, it.count, it.collapsed, actionable_paths(status, it.group, members(status, it.group)),
                                       shown, k, app));
                break;
            // The entry is an index into this same status, which the items were made from; items
            // must not be paired with another status.
            case GroupItem::Kind::Row: col.child(file_row(status.entries[it.entry], it.group, shown, k, app)); break;
            case GroupItem::Kind::MoreNote:
                col.child(note_line(i18n::t_plural(msg::ScmMoreChangedFiles, it.count), app));
                break;
            case GroupItem::Kind::TruncatedNote:
                // The first number is how many entries the status holds, the second the total it
                // reports.
                col.child(note_line(i18n::t_fmt(msg::ScmTruncatedNote, {{"shown", std::to_string(status.entries.size())},
                                                                        {"total", std::to_string(status.total)}}),
                                    app));
                break;
        }
    }
    if (win.after > 0) col.child(div().flex_none().h(px(win.after)));
    return AnyElement(std::move(col));
}

}  // namespace lorv_app::scm::tab
