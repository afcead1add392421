// The tab strip. Each chip's text parts are fitted from measured widths
// (marks, git part, identity, directory) before anything is laid out, so a
// narrow chip drops the git part first, then the directory's longer forms,
// then the identity. While a chip is dragged the chips stand in the
// previewed order and slide into place when the target moves.

#include "lorv_app/tab_strip/strip_view.hpp"

#include <chrono>
#include <numeric>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/tab_strip/labels.hpp"
#include "lorv_app/tab_strip/look.hpp"
#include "lorv_app/tab_strip/marks.hpp"
#include "lorv_app/tab_strip/new_tab_menu.hpp"
#include "lorv_app/tab_strip/tab_area.hpp"
#include "lorv_app/tab_strip/tab_menu.hpp"
#include "lorv_app/tab_strip/widths.hpp"
#include "lorv_app/actions/menus.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/tooltip.hpp"

namespace lorv_app::tab_strip {

using namespace lorv::ui;

namespace {

namespace msg = lorv_app::i18n::msg;
constexpr Hsla kSshDot = {0.6111f, 0.0894f, 0.6490f, 1};  // #9CA3AF
constexpr auto kSlide = std::chrono::milliseconds(140);
// The close button of a hovered chip: 24 px wide, 6 px in from the chip's
// right edge; the content ends 4 px before it.
constexpr float kCloseRight = 6;
// 34 px in all, set as the chip's right padding while its close button shows.
constexpr float kCloseRoom = kCloseRight + 24 + 4;

std::string tr(lorv_app::i18n::L10nKey k) { return std::string(lorv_app::i18n::t(k)); }
// Writes the real minus sign, U+2212, not a hyphen. The measuring in chip and the drawing in
// git_part both go through here, so the width reserved is that of the text shown.
std::string strip_minus(std::uint32_t n) { return "\u2212" + std::to_string(n); }

// What the chips of one frame share. It holds `ops` by reference and so must not outlive the
// tab_strip call; the handlers made in chip run later and therefore copy what they need out of it.
struct StripFrame {
    std::shared_ptr<const AreaModel> model;
    const AreaOps& ops;
    Entity<AreaState> state;
    AreaLook look;
    float rem;
    StripWidths widths;
    std::optional<Preview> preview;
    std::vector<float> slide;  // the current slide's distances
    std::optional<std::size_t> hovered_chip{};
};

// The branch name may shrink and be cut, the icon and the counts may not. A count of zero is left
// out, just as chip leaves it out of the measured width; change the two together.
AnyElement git_part(std::size_t i, const GitStatus& git, const AreaLook& look) {
    auto part = div().id(ElementId("tab-git", i)).flex().items_center().flex_shrink_0().gap(rems(0.25f)).text_xs().text_color(look.muted);
    part.child(svg().path("icons/git-branch.svg").size(px(10)).flex_shrink_0().text_color(look.muted));
    part.child(div().min_w(px(0)).truncate().child(git.branch));
    if (git.added) part.child(div().flex_shrink_0().text_color(look.added).child("+" + std::to_string(git.added)));
    if (git.deleted) part.child(div().flex_shrink_0().text_color(look.removed).child(strip_minus(git.deleted)));
    return AnyElement(std::move(part));
}

// Gives the full texts that the chip may have shortened or dropped, one per line, with the git
// line in the form "main +3 −1". A tab with none of them yields an empty string, and chip then
// sets no tooltip.
std::string tooltip_text(const TabInfo& t) {
    std::vector<std::string> lines;
    if (t.identity) lines.push_back(*t.identity);
    if (t.directory) lines.push_back(*t.directory);
    if (t.git) {
        std::string g = t.git->branch;
        if (t.git->added) g += " +" + std::to_string(t.git->added);
        if (t.git->deleted) g += " " + strip_minus(t.git->deleted);
        lines.push_back(g);
    }
    std::string out;
    for (const auto& l : lines) out += (out.empty() ? "" : "\n") + l;
    return out;
}

// Works in two passes: it measures the parts the tab has and lets fit_chip choose which forms go
// in, then builds the elements from that choice. `i` is the tab's index in the model, not its
// place on the screen, so ids, bounds and handlers stay with the tab while a drag shows another
// order.
AnyElement chip(std::size_t i, StripFrame& f, Window& window, App& app) {
    const AreaModel& m = *f.model;
    const TabInfo& t = m.tabs[i];
    const bool active = i == m.active;
    const float weight = active ? 500 : 400;
    // Size and weight have to match what is drawn below, or the fit would be off: labels use 0.875
    // rem, which is 14 px at a rem of 16, and the heavier weight on the active chip; the git part
    // uses 0.75 rem at weight 400.
    const auto sm = measurer(app, f.look.family, weight, 0.875f * f.rem);
    const auto xs = measurer(app, f.look.family, 400, 0.75f * f.rem);
    const bool show_agent = m.settings.show_agent && t.agent;
    // Empty when the setting is off, so one test on `git` covers both the measuring and the
    // drawing.
    const std::optional<GitStatus> git = m.settings.show_git ? t.git : std::nullopt;

    ChipMeasures cm;
    cm.content = f.widths.content;
    // Hints go to the first nine tabs, whose numbers 1 to 9 are a single digit.
    cm.hint = m.key_hints && i < 9;
    cm.marks = marks_width(t.ssh_dot, show_agent, t.zoomed, t.broadcast);
    if (git) {
        // The 14 is the 10 px branch icon plus a 4 px gap, and each count adds its own gap of 4. A
        // branch of 28 px with a "+3" of 12 px comes to 28 + 14 + 12 + 4 = 58.
        cm.git = xs(git->branch) + 14;
        if (git->added) cm.git += xs("+" + std::to_string(git->added)) + 4;
        if (git->deleted) cm.git += xs(strip_minus(git->deleted)) + 4;
    }
    cm.ellipsis = sm(kEllipsis);
    if (t.identity) cm.identity = sm(*t.identity);
    if (t.directory) {
        cm.directory = sm(*t.directory);
        cm.last = sm(last_path_component(*t.directory));
    }
    // The fit knows nothing of the hovered state, so a chip keeps the same forms when the pointer
    // enters and only the room for them changes.
    const ChipFit fit = fit_chip(cm);

    const Hsla fill = active ? f.look.active_fill : f.look.background;
    const std::string group = "tab-chip-" + std::to_string(i);
    // A hovered chip's close button takes the chip's end: the content ends
    // before it instead of under it.
    const bool closing = !cm.hint && f.hovered_chip == i;
    auto c = div().id(ElementId("tab-chip", i)).group(group).flex().items_center().gap(rems(0.375f)).w_full().min_w(px(0)).h(px(30)).pl(rems(0.75f)).rounded(rems(0.5f)).border(1).border_color(f.look.border).cursor_pointer().position_relative().overflow_hidden();
    if (closing)
        c.pr(px(kCloseRoom));
    else
        c.pr(rems(0.375f));
    if (window.accessibility_active())
        c.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::Tab, t.name ? *t.name : t.label)
                         .describe(cm.hint ? tab_hint_keys(i, window) : t.directory ? *t.directory
                                                                                    : std::string())
                         .state(lorv::ui::access_state::Selected, active));
    c.on_hover([state = f.state, i](bool over, Window& w, App& a) {
        state.update(a, [&](AreaState& s, Context<AreaState>&) {
            if (over)
                s.hovered_chip = i;
            else if (s.hovered_chip == i)
                s.hovered_chip.reset();
        });
        w.refresh();
    });
    if (active)
        c.bg(f.look.active_fill).text_color(f.look.active_text);
    else
        c.text_color(f.look.muted).hover([h = f.look.hover_fill](Style& s) { s.background = h; });

    if (t.ssh_dot) c.child(div().size(px(6)).flex_shrink_0().rounded_full().bg(kSshDot));
    if (show_agent) c.child(tab_avatar(ElementId("tab-avatar", i), t.agent, t.status, t.unread, std::nullopt, 18, window, app));
    if (t.zoomed) c.child(zoom_mark(ElementId("tab-zoom", i), window, app));
    if (t.broadcast) c.child(broadcast_mark(ElementId("tab-broadcast", i), window, app));

    const auto text_part = [&](const char* id) {
        return div().id(ElementId(id, i)).min_w(px(0)).text_sm().font_weight(weight).truncate();
    };
    // Without identity or directory the chip still says which tab it is.
    const bool renaming = m.renaming && *m.renaming == t.id && m.rename_input;
    // One label replaces identity and directory in three cases: the name is being edited, the tab
    // has a given name, or there is neither identity nor directory to show. The rename input is
    // part of the first test because it is dereferenced below.
    const bool labelled = renaming || t.name || (!t.identity && !t.directory);
    if (renaming) {
        c.child(rename_slot(ElementId("tab-rename", i), *m.rename_input));
    } else if (labelled) {
        c.child(text_part("tab-label").flex_1().child(t.name ? *t.name : t.chip_label));
    } else {
        // A shortened identity keeps both its ends. It does not shrink in the layout, having been
        // cut to measure already, so a small shortage falls on the path, which may be truncated.
        // The max keeps the width from going negative when the room is under 6 px.
        if (fit.identity != IdentityForm::None && t.identity) {
            std::string shown = fit.identity == IdentityForm::Whole
                                    ? *t.identity
                                    : elide_keep_edges(*t.identity, std::max(fit.room - 6, 0.f), sm);
            c.child(text_part("tab-host").flex_shrink_0().child(std::move(shown)));
        }
        // The directory shows whole unless the fit asks for its last component or a cut end. The
        // cut gets what remains beside the other parts: a room of 100 with a need of 40 leaves 54,
        // and a room of 40 leaves 0, not -6.
        if (fit.dir != DirForm::None && t.directory) {
            std::string shown = *t.directory;
            if (fit.dir == DirForm::Last) shown = std::string(last_path_component(*t.directory));
            if (fit.dir == DirForm::ShortEnd) shown = elide_end(*t.directory, std::max(fit.room - fit.need - 6, 0.f), sm);
            c.child(text_part("tab-path").child(std::move(shown)));
        }
    }
    // The git part sits at the chip's end; a label already fills the room.
    if (!labelled) c.child(div().flex_1().min_w(px(0)));
    // Needs both the setting, through `git`, and a fit that left room for it.
    if (fit.git && git) c.child(git_part(i, *git, f.look));

    if (cm.hint) {
        // The number shown counts from one, so the tab at index 0 reads 1.
        c.child(div().size(px(20)).flex_shrink_0().flex().items_center().justify_center().text_xs().font_weight(500).text_color(active ? f.look.foreground : f.look.muted).child(std::to_string(i + 1)));
    } else {
        auto close = lorv::kit::Button(ElementId("tab-close", i)).icon(lorv::kit::IconName::Close).ghost().custom_size(24).width(24).height(24).tooltip(tr(msg::CloseTab)).on_click([ops = f.ops, i](const ClickEvent&, Window&, App& a) {
            // Without this the click would go on to the chip's own handler and activate the tab
            // that is being closed.
            a.stop_propagation();
            if (ops.close_tab) ops.close_tab(i);
        });
        // Shown only under the pointer, so never a stop of Tab: a focus no
        // one sees would close the tab on the next Space typed.
        c.child(div().position_absolute().top(px(3)).right(px(kCloseRight)).flex().items_center().opacity(0).group_hover(group, [](Style& s) { s.opacity = 1; }).skip_tab_stops().child(div().bg(fill).child(AnyElement(std::move(close)))));
    }

    if (auto tip = tooltip_text(t); !tip.empty()) c.tooltip(lorv::kit::tooltip(std::move(tip)));
    // Keeps the press from reaching whatever lies behind the chip.
    c.on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& a) { a.stop_propagation(); });
    c.on_click([ops = f.ops, i](const ClickEvent& e, Window&, App& a) {
        a.stop_propagation();
        // The first click of a pair arrives with a count of one and activates the tab; the second
        // takes this branch and does not activate it again.
        if (e.click_count() >= 2) {
            if (ops.title_double_click) ops.title_double_click();
        } else if (ops.activate) {
            ops.activate(i);
        }
    });
    c.on_paint_bounds([state = f.state, i](Bounds b, Window&, App& a) {
        state.update(a, [&](AreaState& s, Context<AreaState>&) {
            // These rectangles are what a drag starts from. The check covers a paint that comes
            // after the list was resized to fewer tabs.
            if (i < s.tab_bounds.size()) s.tab_bounds[i] = b;
        });
    });
    // The drag's payload is empty: everything about the move is kept in the state's `reorder`,
    // which is made from the last painted rectangles, the grab point and the tab's id. The empty
    // div means no separate image follows the pointer, as the chip itself is moved below.
    c.on_drag<DragTab>(
        DragTab{}, [state = f.state, i, id = t.id](const DragTab&, Point grab, Window& w, App& a) {
            state.update(a, [&](AreaState& s, Context<AreaState>&) {
                begin_reorder(s.reorder, make_reorder(StripScope{}, s.tab_bounds, i, grab, w.mouse_position(), 6, true, id));
            });
            return AnyElement(div());
        },
        CursorStyle::ClosedHand);

    // Dragged: drawn above the others, under the pointer, limited to the row.
    if (f.preview && f.preview->dragged == i) {
        // Returns before the slide further down, so the dragged chip follows the pointer directly
        // and is not animated as well.
        c.opacity(0.75f).left(px(f.preview->drag_offset));
        return AnyElement(deferred(AnyElement(std::move(c))));
    }
    AnyElement placed(std::move(c));
    // The slide list may be shorter than the tabs, hence the bound; a distance of zero means the
    // chip did not move and needs no animation.
    if (f.preview && i < f.slide.size() && f.slide[i] != 0) {
        const float d = f.slide[i];
        auto slid = div().w_full().h(px(30)).position_relative().child(std::move(placed));
        // The layout already puts the chip in its new place, and the offset draws it back to where
        // it was. With d = 120 it starts 120 px off, is 60 px off at p = 0.5 and at rest at p = 1.
        // The generation is part of the id, so a new target starts a new animation instead of
        // continuing the old one.
        return AnyElement(with_animation(std::move(slid), ElementId("chip-slide-" + std::to_string(f.preview->generation), i),
                                         Animation{kSlide, ease_out_quint},
                                         std::function<Div(Div&&, float)>([d](Div&& el, float p) {
                                             el.left(px((1 - p) * d));
                                             return std::move(el);
                                         })));
    }
    return placed;
}

}  // namespace

AnyElement rename_slot(ElementId id, const Entity<lorv::kit::TextInput>& input) {
    // A press in the box edits the name: it neither activates the tab nor
    // starts a drag.
    return AnyElement(div().id(std::move(id)).flex_1().min_w(px(0)).occlude().on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& a) { a.stop_propagation(); }).on_click([](const ClickEvent&, Window&, App& a) { a.stop_propagation(); }).child(AnyView(input)));
}

namespace {

// Wraps a control so that the pointer does not act on what lies under it and the row cannot
// squeeze it.
Div blocking(AnyElement e) { return div().flex_shrink_0().occlude().child(std::move(e)); }

// Makes the menu's state on first use and keeps it with the area. The key's path through
// open_more_menu and the tile in window_chrome thus work on the same menu, whichever comes first.
Entity<lorv::kit::MenuState> more_menu_state(const Entity<AreaState>& state, App& app) {
    std::optional<Entity<lorv::kit::MenuState>> menu_state;
    state.update(app, [&](AreaState& s, Context<AreaState>&) {
        if (!s.app_menu) s.app_menu = app.new_entity<lorv::kit::MenuState>([](Context<lorv::kit::MenuState>&) { return lorv::kit::MenuState{}; });
        menu_state = s.app_menu;
    });
    return *menu_state;
}

}  // namespace

// Works while the tiles are hidden: window_chrome asks the same state whether the menu is up and
// then shows its row without any hover.
void open_more_menu(const Entity<AreaState>& state, Window& window, App& app) {
    lorv::kit::request_menu_open(more_menu_state(state, app), window, app);
}

// Builds the tiles even when `visible` is false and passes visibility on to the row, so the menu's
// trigger exists for a menu opened by key.
AnyElement window_chrome(bool visible, const AreaModel& m, const AreaOps& ops, const Entity<AreaState>& state, Window& window,
                         App& app) {
    const auto menu_state = more_menu_state(state, app);
    // The tiles stay while their menu is open (or asked to open by its
    // key), wherever the pointer went.
    auto row = div().flex().items_center().gap(px(2)).mr(px(5)).flex_shrink_0().visible(visible || lorv::kit::menu_up(menu_state, app));
    if (m.right_panel_visible && !m.tabs.empty()) {
        auto b = lorv::kit::Button("titlebar-right-panel").icon("icons/panel-right.svg").width(32).height(32).custom_size(64.f / 3).rounded(rems(0.5f)).colors(chrome_tile_variant_for(false, app)).access_name(tr(msg::HideDetailPanel)).tooltip(chord_tooltip(tr(msg::HideDetailPanel), "ToggleRightPanel", window)).on_click([ops](const ClickEvent&, Window&, App&) {
            // The panel goes first, then the keyboard returns to the active tab, so the focus does
            // not stay on a button that disappears with the panel.
            if (ops.hide_right_panel) ops.hide_right_panel();
            if (ops.focus_active) ops.focus_active();
        });
        row.child(blocking(AnyElement(std::move(b))));
    }
    auto more = lorv::kit::Button("titlebar-app-menu").icon("icons/ellipsis.svg").width(32).height(32).custom_size(52.f / 3).rounded(rems(0.5f)).colors(chrome_tile_variant_for(false, app)).tooltip(tr(msg::More));
    // The two commands, then the application's six menus: without a
    // global menu bar this is where they are reached.
    // A press on the tile leaves the keyboard with the terminal, so that it
    // is there again once the menu closes.
    auto keep_keyboard = [target = m.action_target](const MouseDownEvent&, Window& w, App&) {
        if (target) w.focus(target);
    };
    row.child(blocking(AnyElement(lorv::kit::DropdownMenu("titlebar-app-menu-dropdown")
                                      .trigger(AnyElement(std::move(more)))
                                      .state(menu_state)
                                      .menu([target = m.action_target](lorv::kit::PopupMenu menu, Window&, App& a) {
                                          menu.min_width(200);
                                          // Directs the entries' actions to the same target that
                                          // gets the keyboard; without one the menu keeps its
                                          // default context.
                                          if (target) menu.action_context(target);
                                          menu.action(tr(msg::MoreMenuCommandPalette), "lorv::TogglePalette")
                                              .action(tr(msg::MoreMenuSettings), "lorv::OpenSettings")
                                              .separator();
                                          return lorv_app::actions::append_menu_submenus(std::move(menu), a);
                                      })))
                  .on_mouse_down(MouseButton::Left, std::move(keep_keyboard)));
    return AnyElement(std::move(row));
}

// Reads the state and works out a drag's preview first, since the chips need the previewed order
// and the slides, then lays out the left buttons, the row of chips, the new-tab button and the
// window's tiles.
AnyElement tab_strip(std::shared_ptr<const AreaModel> shared, const AreaOps& ops, const Entity<AreaState>& state, Window& window,
                     App& app) {
    const AreaModel& model = *shared;
    const std::size_t n = model.tabs.size();
    // Also true for an empty window whose tabs belong on the left, so the new-tab button still has
    // a place there.
    const bool show_tabs = !model.settings.tabs_left || n == 0;
    StripFrame f{shared, ops, state, area_look(app), window.rem_size(), strip_widths(window.viewport_size().width, model.right_panel, model.document, n, window.rem_size()), {}, {}};
    bool hovered = false;
    state.update(app, [&](AreaState& s, Context<AreaState>&) {
        // Sized to the tabs; the last paint's rectangles stay until this
        // frame paints, since a drag that starts while drawing copies them.
        s.tab_bounds.resize(n);
        hovered = s.strip_hovered;
        f.hovered_chip = s.hovered_chip;
        // Leaves just the update. The hover values above are read beforehand, as they are needed
        // without a drag too.
        if (!s.reorder) return;
        f.preview = preview(&*s.reorder, StripScope{}, n, window.mouse_position());
        if (f.preview) {
            // Records the previewed order as the one to apply. The slides are copied after this
            // call, so they go with the order just recorded.
            set_pending(&*s.reorder, StripScope{}, f.preview->order);
            f.slide = s.reorder->slide;
        }
    });

    auto strip = div().id("tab-strip").flex().items_center().position_relative().gap(rems(0.375f)).pl(px(0)).min_w(px(0));
    if (show_tabs)
        strip.w(px(f.widths.band));
    else
        strip.w_full();

    // The tabs are in the sidebar and it is folded away, so its new-tab and toggle buttons are
    // offered here. With the strip's own tabs showing, the group stays out.
    const bool collapsed_group = !show_tabs && model.settings.tabs_left && n > 0 && model.settings.sidebar_collapsed;
    if (collapsed_group) {
        auto expand = lorv::kit::Button("titlebar-expand-sidebar").icon("icons/panel-left.svg").width(32).height(32).custom_size(64.f / 3).rounded(rems(0.5f)).colors(chrome_tile_variant_for(false, app)).access_name(tr(msg::ShowSidebar)).tooltip(chord_tooltip(tr(msg::ShowSidebar), "ToggleLeftPanel", window)).on_click([ops](const ClickEvent&, Window&, App&) {
            if (ops.toggle_sidebar) ops.toggle_sidebar();
        });
        strip.child(div().flex().items_center().flex_shrink_0().gap(px(2)).child(blocking(new_tab_button("titlebar-add-collapsed", 16, shared, ops, state, window, app))).child(blocking(AnyElement(std::move(expand)))));
    }

    auto row = div().id("tab-row").flex().items_center().gap(px(6)).w(px(f.widths.row)).min_w(px(0)).overflow_hidden();
    if (window.accessibility_active())
        row.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::TabList, std::string(lorv_app::i18n::t(lorv_app::i18n::msg::TabStripAccessName))));
    if (show_tabs && n > 0) {
        // Starts as 0, 1, 2 and so on; a drag replaces it with its preview. With the order {1, 0,
        // 2} tab 1 is drawn first but keeps its id, bounds slot and actions as tab 1.
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), std::size_t{0});
        if (f.preview) order = f.preview->order;
        for (std::size_t i : order) {
            // The menu's builder runs when the menu opens, so it holds the shared model itself;
            // `i` then still refers to the tabs this frame was drawn from. The area may grow and
            // shrink, which lets the chips divide the row between them.
            auto menu = lorv::kit::ContextMenu(ElementId("context-menu-tab-chip", i))
                            .area_style([](Div& d) { d.flex_1().min_w(px(0)); })
                            .menu([shared, ops, i](lorv::kit::PopupMenu pm, Window&, App&) {
                                return tab_context_menu(std::move(pm), i, false, shared, ops);
                            })
                            .child(chip(i, f, window, app));
            row.child(AnyElement(std::move(menu)));
        }
    }
    // Without chips the row takes no room, so the new-tab button of an empty
    // window stands at the strip's start rather than far along the bar.
    if (!show_tabs || n == 0) row.w(px(0));
    strip.child(std::move(row));
    // With the tabs in the sidebar the button is left out here; the sidebar's title area or the
    // folded group above has one.
    if (show_tabs) strip.child(blocking(new_tab_button("tab-add", 13, shared, ops, state, window, app)));
    // Takes the free space, pushing the tiles to the far end, and keeps at least 80 px clear of
    // chips.
    strip.child(div().flex_1().min_w(px(80)));
    // The same condition under which window_chrome adds its button for hiding the right panel:
    // while that panel shows beside open tabs, the strip draws no tiles.
    if (!(model.right_panel_visible && n > 0)) strip.child(window_chrome(hovered, model, ops, state, window, app));
    // Over the whole strip and above its tiles, blocking none of them: the
    // strip counts as hovered while the pointer is over a chip or a tile.
    strip.child(div().id("strip-chrome-hover").position_absolute().top(px(0)).left(px(0)).right(px(0)).bottom(px(0)).on_hover([state](bool over, Window& w, App& a) {
        bool changed = false;
        state.update(a, [&](AreaState& s, Context<AreaState>&) {
            changed = s.strip_hovered != over;
            s.strip_hovered = over;
        });
        // Redraws on a real change, since the tiles' visibility depends on this flag alone unless
        // their menu is up.
        if (changed) w.refresh();
    }));
    // A reorder can exist without a preview in this strip, so both are tested. The handler does no
    // more than ask for a frame, so a release anywhere in the window is followed by a redraw.
    if (f.preview || (state.read(app) && state.read(app)->reorder))
        window.on_mouse_event<MouseUpEvent>([](const MouseUpEvent&, DispatchPhase, Window& w, App&) { w.refresh(); });
    return AnyElement(std::move(strip));
}

}  // namespace lorv_app::tab_strip
