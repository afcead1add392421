// The History section at the foot of the Source Control tab: its header
// (fold, count, filter, scope), the page of history loaded off the
// interface thread and reloaded when the repository moves, the rows of
// the commits in view beside the lane column, "Load more", the row menu
// with its git operations, the row that names a branch at a commit, and
// the drag of the section's top edge.

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/scm/msg_ids.hpp"
#include "lorv_app/scm/path.hpp"
#include "lorv_app/scm/scm_runtime.hpp"
#include "lorv_app/scm/tab/detail.hpp"
#include "lorv_app/scm/tab/graph.hpp"
#include "lorv_app/scm/tab/lanes.hpp"
#include "lorv_app/scm/tab/panel.hpp"
#include "lorv_app/theme/colour.hpp"
#include "lorv_app/theme/derived.hpp"
#include "lorv_core/base/tabs.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/scrollbar.hpp"
#include "lorv_kit/tooltip.hpp"

namespace lorv_app::scm::tab {

using namespace lorv::ui;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;

namespace {

// Asks for the page named by key, off the interface thread. The limit is settled once here and
// goes both to the read and to land_page, so the page is recorded under the limit it was asked
// for. A repository of 50 commits is thus noted with limit 200 and does not look short to
// wants_load.
void start_load(GraphState& g, const GraphKey& key, std::shared_ptr<lorv_core::host::Host> host, RootView& root, RootCx& cx) {
    const std::uint32_t limit = effective_limit(g.limit);
    // Marked before the work is handed over, so that the next frame's wants_load already sees a
    // load under way.
    begin_load(g, cx.app().now());
    lorv_app::hosts::HostOps::run_detached(
        lorv_app::hosts::poster_of(cx.app()),
        [host, root_dir = key.repo.root.string(), scope = key.scope, limit,
         reads = tab_reads(panel_state(cx.app(), root.window_id()))] {
            const lorv_core::host::ReadScope within(reads);
            return glog::load_page(*host, root_dir, scope, limit);
        },
        [weak = cx.weak_entity(), token = cx.app().token(), id = root.window_id(), key, limit](
            lorv_core::base::Result<std::optional<glog::CommitPage>> got) {
            auto alive = token.lock();
            if (!alive || !*alive) return;
            App& a = **alive;
            std::optional<glog::CommitPage> page;
            // A failed result and an empty one both leave page unset, which land_page notes as a
            // failure.
            if (got) page = std::move(*got);
            // Stored even if the repository or scope has changed meanwhile. The redraw asked for
            // next sorts that out: follow_repository drops a page of another repository, and
            // wants_load sees that the key differs and asks again.
            land_page(panel_state(a, id).graph, key, limit, std::move(page));
            weak.update(a, [](RootView&, RootCx& c) { c.notify(); });
        });
}

lorv::ui::Entity<lorv::kit::TextInput> new_input(App& app, lorv_app::i18n::L10nKey placeholder) {
    lorv::kit::TextInputOptions o;
    o.placeholder = std::string(i18n::t(placeholder));
    o.size = lorv::kit::ComponentSize::Small;
    return app.new_entity<lorv::kit::TextInput>([&](auto& c) { return lorv::kit::TextInput(c, o); });
}

// Closing the filter discards its input and typed text, and body then finds no needle and lists
// all loaded commits. Opening builds a new input and gives it the focus.
void toggle_filter(const WeakRoot& root, Window& w, App& app) {
    root.update(app, [&](RootView& r, RootCx& c) {
        GraphState& g = panel_state(app, r.window_id()).graph;
        if (g.filter_input) {
            g.filter_input.reset();
            g.filter_subscription = {};
        } else {
            g.filter_input = new_input(app, msg::ScmFilterCommits);
            g.filter_subscription = app.subscribe<lorv::kit::TextInputEvent, lorv::kit::TextInput>(
                *g.filter_input, [weak = c.weak_entity()](const auto&, const lorv::kit::TextInputEvent& e, App& a) {
                    // body reads the text from the input when it renders, so a change needs only a
                    // redraw.
                    if (e.kind == lorv::kit::TextInputEvent::Kind::Change) weak.update(a, [](RootView&, RootCx& x) { x.notify(); });
                });
            g.filter_input->read(app)->focus(w);
        }
        c.notify();
    });
}

// Opens the row in which a branch is named at hash. The input and that hash are stored together in
// naming, and the subscription reads both back when Enter or Escape comes. Calling it again while
// a name is being typed replaces the input, the hash and the subscription.
void open_naming(const WeakRoot& root, const RepoKey& repo, std::string hash, Window& w, App& app) {
    root.update(app, [&](RootView& r, RootCx& c) {
        ScmPanelState& s = panel_state(app, r.window_id());
        auto input = new_input(app, msg::ScmCreateBranchHere);
        s.graph.naming_subscription = app.subscribe<lorv::kit::TextInputEvent, lorv::kit::TextInput>(
            input, [weak = c.weak_entity(), id = r.window_id(), repo](const auto&, const lorv::kit::TextInputEvent& e, App& a) {
                using K = lorv::kit::TextInputEvent::Kind;
                if (e.kind != K::PressEnter && e.kind != K::Escape) return;
                GraphState& g = panel_state(a, id).graph;
                // Enter and Escape both close the row, so an event that comes after it has closed
                // finds no input and is ignored.
                if (!g.naming) return;
                // Name and hash are copied out before the reset, which drops the panel's hold on
                // the input.
                const std::string name(lorv_core::base::text::trim(g.naming->first.read(a)->value()));
                const std::string at = g.naming->second;
                g.naming.reset();
                weak.update(a, [](RootView&, RootCx& x) { x.notify(); });
                if (e.kind == K::PressEnter && !name.empty())
                    run_op(weak, a, repo, gops::GitOp{gops::CreateBranch{name, at, false}});
            });
        s.graph.naming = std::make_pair(input, std::move(hash));
        s.selected_repo = repo;
        s.selected_repo_tab = r.app_state(app).active;
        input.read(app)->focus(w);
        c.notify();
    });
}

lorv::kit::PopupMenu row_menu(lorv::kit::PopupMenu m, const WeakRoot& root, const RepoKey& repo, const std::string& hash) {
    // Makes a handler that owns its operation, repository and root handle, since it runs after
    // this function has returned.
    auto op = [root, repo](gops::GitOp o) { return [root, repo, o](Window&, App& a) { run_op(root, a, repo, o); }; };
    // Captures by reference, which holds because reset is called only while the menu is being
    // built; the handler it returns has its own copy of the hash.
    auto reset = [&](gops::ResetMode mode) { return op(gops::GitOp{gops::ResetTo{hash, mode}}); };
    m.min_width(200)
        .entry(std::string(i18n::t(msg::ScmCheckoutCommit)), op(gops::GitOp{gops::CheckoutDetached{hash}}))
        .entry(std::string(i18n::t(msg::ScmCreateBranchHere)),
               [root, repo, hash](Window& w, App& a) { open_naming(root, repo, hash, w, a); })
        .separator()
        .entry(std::string(i18n::t(msg::ScmCherryPick)), op(gops::GitOp{gops::CherryPickCommit{hash, true, false}}))
        .entry(std::string(i18n::t(msg::ScmRevertCommit)), op(gops::GitOp{gops::RevertCommit{hash, true}}))
        .separator()
        .entry(std::string(i18n::t(msg::ScmResetSoft)), reset(gops::ResetMode::Soft))
        .entry(std::string(i18n::t(msg::ScmResetMixed)), reset(gops::ResetMode::Mixed))
        .item(lorv::kit::MenuItem(std::string(i18n::t(msg::ScmResetHard))).set_danger().on_select(reset(gops::ResetMode::Hard)))
        .separator()
        .entry(std::string(i18n::t(msg::ScmCopyCommitSha)), [hash](Window&, App& a) { copy_text(a, hash); });
    return m;
}

AnyElement scope_menu_button(ScmPanelState& s, const Shown& shown) {
    std::vector<std::string> names;
    if (auto it = s.branch_lists.find(shown.repo); it != s.branch_lists.end()) names = it->second.names;
    const glog::GraphScope current = s.graph.scope;
    auto trigger = div().id("scm-graph-scope-button").flex().flex_row().items_center().gap(px(2)).p_x(px(4)).h(px(20)).rounded(px(4)).cursor_pointer().text_size(rems(0.6875f)).text_color(shown.look.muted).hover([h = shown.look.hover](Style& x) { x.background = Fill(h); }).child(scope_label(current)).child(svg().path(lorv::kit::icon_path(lorv::kit::IconName::ChevronDown)).size(px(10)));
    return AnyElement(lorv::kit::DropdownMenu("scm-graph-scope").trigger(AnyElement(std::move(trigger))).menu([names, current, root = shown.root](lorv::kit::PopupMenu m, Window&, App&) {
        // Works in two steps: pick binds the scope, and the inner function runs on the choice. It
        // starts no load itself; set_scope clears the page, and the redraw makes
        // render_graph_section ask for the new one.
        auto pick = [root](glog::GraphScope scope) {
            return [root, scope](Window&, App& a) {
                root.update(a, [&](RootView& r, RootCx& c) {
                    if (set_scope(panel_state(a, r.window_id()).graph, scope)) c.notify();
                });
            };
        };
        using K = glog::GraphScope::Kind;
        const glog::GraphScope cur{K::Current, {}}, all{K::All, {}};
        m.min_width(180);
        m.item(lorv::kit::MenuItem(std::string(i18n::t(msg::ScmCurrentBranch))).set_checked(current == cur).on_select(pick(cur)));
        m.item(lorv::kit::MenuItem(std::string(i18n::t(msg::ScmAllBranches))).set_checked(current == all).on_select(pick(all)));
        if (!names.empty()) m.separator();
        for (const auto& n : names) {
            auto scope = branch_scope(n);
            m.item(lorv::kit::MenuItem(n).set_checked(current == scope).on_select(pick(scope)));
        }
        return m;
    }));
}

// page is null while the section is folded or nothing has landed yet, and the count is then left
// out.
AnyElement header(ScmPanelState& s, const Shown& shown, bool expanded, const glog::CommitPage* page, App& app) {
    const Look& l = shown.look;
    auto fold = div().id("scm-graph-fold").flex().flex_row().items_center().gap(px(4)).flex_grow(1).flex_shrink(1).flex_basis(px(0)).min_w(px(0)).h_full().cursor_pointer().child(svg().path(lorv::kit::icon_path(expanded ? lorv::kit::IconName::ChevronDown : lorv::kit::IconName::ChevronRight)).size(px(11)).text_color(l.muted)).child(div().text_size(rems(0.75f)).font_weight(500).text_color(l.muted).child(std::string(i18n::t(msg::ScmHistory))));
    if (page) {
        const std::string n = std::to_string(page->commits.size());
        // The count is of loaded commits, not of those the filter lets through. With 200 loaded
        // and more to come, the text is made from ScmCountMore; a complete history shows the bare
        // number.
        fold.child(div().text_size(rems(0.6875f)).text_color(l.muted).child(page->complete ? n : i18n::t_fmt(msg::ScmCountMore, {{"count", n}})));
    }
    fold.on_click([root = shown.root](const ClickEvent&, Window&, App& a) {
        root.update(a, [](RootView& r, RootCx& c) { r.toggle_scm_graph(c); });
    });
    auto row = div().id("scm-graph-header").flex().flex_row().items_center().flex_none().h(px(24)).pl(px(12)).pr(px(6.5f)).gap(px(4)).child(AnyElement(std::move(fold)));
    if (expanded) {
        row.child(AnyElement(lorv::kit::Button("scm-graph-filter").icon(lorv::kit::IconName::Search).ghost().width(20).height(20).custom_size(12).selected(s.graph.filter_input.has_value()).tooltip(std::string(i18n::t(msg::ScmFilterCommits))).on_click([root = shown.root](const ClickEvent&, Window& w, App& a) { toggle_filter(root, w, a); })));
        row.child(scope_menu_button(s, shown));
    }
    (void)app;
    return AnyElement(std::move(row));
}

// i is the commit's index in the page, not its place in the filtered list, so a row keeps its
// element id while the filter narrows the list around it.
AnyElement commit_row(std::size_t i, const glog::Commit& c, const Shown& shown, const GraphState& g, float inset,
                      std::int64_t now, App&) {
    const Look& l = shown.look;
    const std::string id = "scm-graph-row-" + std::to_string(i);
    // Matched by hash, so the mark follows the commit when a reload shifts the rows.
    const bool selected = g.selected && *g.selected == c.hash;
    const auto parts = split_subject(c.subject);
    auto subject = div().flex().flex_row().items_center().gap(px(2)).flex_grow(1).flex_shrink(1).flex_basis(px(0)).min_w(px(0));
    if (parts.type)
        subject.child(div().flex_none().text_size(rems(0.875f)).text_color(parts.breaking ? l.danger : l.muted).child(parts.breaking ? *parts.type + "!" : *parts.type));
    subject.child(div().flex_grow(1).min_w(px(0)).truncate().text_size(rems(0.875f)).text_color(l.foreground).child(lorv_core::base::text::expand_tabs(parts.rest, lorv_core::base::text::kGitTabWidth)));
    const std::string age = relative_time(now, c.author.time);
    auto row = div().id(ElementId(id)).flex().flex_row().items_center().h(px(kGraphRow)).pl(px(inset)).pr(px(12)).gap(px(4)).cursor_pointer().child(AnyElement(std::move(subject)));
    if (selected)
        row.bg(l.selected);
    else
        row.hover([h = l.hover](Style& x) { x.background = Fill(h); });
    // The ref chip takes the place of the age, which can then be read only in the tooltip. The
    // chip is at most 72 px wide, and the first decoration alone decides its colours.
    if (auto deco = deco_label(c)) {
        const auto& first = c.decorations.front();
        Hsla bg = l.transparent, fg = l.muted;
        float weight = 400;
        if (first.kind == glog::RefKind::Tag) bg = l.warning.opacity(0.16f), fg = l.warning;
        if (first.kind == glog::RefKind::DetachedHead || first.is_head) bg = l.accent.opacity(0.28f), fg = l.foreground, weight = 600;
        row.child(div().flex_none().max_w(px(72)).overflow_hidden().child(chip(*deco, bg, fg, l, weight)));
    } else {
        row.child(div().flex_none().min_w(px(27)).text_size(rems(0.6875f)).text_color(l.muted).child(age));
    }
    row.tooltip(lorv::kit::tooltip(lorv_core::base::text::expand_tabs(c.subject, lorv_core::base::text::kGitTabWidth) + "\n" + short_hash(c.hash) + " \u00b7 " + c.author.name + " \u00b7 " + age));
    // The handler holds its own copy of the commit, so it works after the page has been replaced,
    // and the detail can show the message at once and load only the files.
    row.on_click([root = shown.root, repo = shown.repo, commit = c](const ClickEvent&, Window&, App& a) {
        root.update(a, [&](RootView& r, RootCx& x) {
            ScmPanelState& s = panel_state(a, r.window_id());
            s.graph.selected = commit.hash;
            open_commit_detail(s, repo, commit.hash, commit);
            x.notify();
        });
    });
    return AnyElement(lorv::kit::ContextMenu(ElementId("context-menu-" + id)).child(AnyElement(std::move(row))).menu([root = shown.root, repo = shown.repo, hash = c.hash](lorv::kit::PopupMenu m, Window&, App&) {
        return row_menu(std::move(m), root, repo, hash);
    }));
}

// Gathers what paint_lanes needs. g.page must be set, as it is dereferenced; body returns early
// without one. The canvas shares ownership of the page, so the commits stay alive until the
// painting is done.
LaneCanvas lane_canvas(const GraphState& g, unsigned columns, bool continues, const Look& l, App& app) {
    LaneCanvas c;
    c.page = g.page;
    c.columns = columns;
    c.row_fill = l.row;
    c.selected_fill = l.selected;
    if (const auto* lanes = app.try_global<lorv_app::theme::ActiveLanes>()) {
        for (std::size_t i = 0; i < 6; ++i) c.lane_colours[i] = lanes->lanes[i];
        c.overflow_colour = lanes->lanes[6];
    } else {
        c.lane_colours = {0x4c9aff, 0x36b37e, 0xffab00, 0xff5630, 0x6554c0, 0x00b8d9};
        c.overflow_colour = 0x8993a4;
    }
    c.overflow = columns < g.page->width;
    c.continues = continues;
    // The row number is an index into the page. It equals the row on screen because lanes are
    // painted only for the unfiltered list. A selected commit that is not in the page leaves
    // selected_row at its default.
    if (g.selected)
        for (std::size_t i = 0; i < g.page->commits.size(); ++i)
            if (g.page->commits[i].hash == *g.selected) {
                c.selected_row = i;
                break;
            }
    return c;
}

AnyElement body(ScmPanelState& s, const Shown& shown, float height, App& app) {
    GraphState& g = s.graph;
    const Look& l = shown.look;
    if (!g.page) return empty_state(std::string(i18n::t(msg::ScmLoading)), std::nullopt, l);
    if (g.page->commits.empty()) return empty_state(std::string(i18n::t(msg::ScmNoCommits)), std::nullopt, l);
    // An open filter with only blanks in it gives no needle, so the full list, its lanes and "Load
    // more" stay.
    const auto needle = g.filter_input ? needle_of(g.filter_input->read(app)->value()) : std::nullopt;
    const bool filtering = needle.has_value();
    const auto rows = visible_rows(g, needle);
    const bool more = shows_load_more(*g.page, filtering);
    const auto* cfg = app.try_global<lorv_app::config::Config>();
    const unsigned columns = lane_columns(cfg ? cfg->right_panel_width : 260.f);
    const float inset = lane_column_width(columns, filtering);
    // The scroll offset is negative once scrolled down, hence the sign. height is that of the
    // whole section, header included, so the window covers more than the visible part of the list.
    const auto win = row_window(-g.scroll.offset().y, height, rows->size());
    const std::int64_t now = unix_seconds();
    // The padding stands in for the rows above the window: with start 16 it is 384 px, which puts
    // row 16 where it would be if all were built.
    auto list = div().flex().flex_col().pt(px(float(win.start) * kGraphRow));
    for (std::size_t k = win.start; k < win.end; ++k) {
        const std::size_t i = (*rows)[k];
        list.child(commit_row(i, g.page->commits[i], shown, g, inset, now, app));
    }
    if (more) {
        auto load_more = div().id("scm-graph-more").flex().flex_row().items_center().h(px(kGraphRow)).pl(px(inset)).pr(px(12)).cursor_pointer().text_size(rems(0.75f)).text_color(l.muted).hover([f = l.foreground](Style& x) { x.text.color = f; }).child(std::string(i18n::t(g.loading ? msg::ScmLoading : msg::ScmLoadMore)));
        load_more.on_click([root = shown.root](const ClickEvent&, Window&, App& a) {
            root.update(a, [&](RootView& r, RootCx& c) {
                GraphState& gs = panel_state(a, r.window_id()).graph;
                // Raising the limit is all a click does: at the next render page_limit falls short
                // of it and wants_load lets the load start. The longer page replaces the shown one
                // when it lands.
                gs.limit = next_limit(gs.limit);
                c.notify();
            });
        });
        list.child(AnyElement(std::move(load_more)));
    }
    // The height of the whole list, built or not, so the scrollbar spans it: 200 rows and the
    // "Load more" row make 201 * 24 = 4824 px.
    const float content = float(rows->size() + (more ? 1 : 0)) * kGraphRow;
    auto box = div().position_relative().w_full().h(px(content)).child(AnyElement(std::move(list)));
    // Lanes join neighbouring commits of the full history; a filtered list has gaps, so it gets
    // none and lane_column_width leaves just one pitch as margin.
    if (!filtering) {
        auto lanes = lane_canvas(g, columns, more, l, app);
        box.child(div().position_absolute().top(px(0)).left(px(0)).w(px(inset)).h(px(content)).child(canvas([lanes](Bounds b, Window& w, App&) { paint_lanes(lanes, b, w); })));
    }
    auto scroller = div().id("scm-graph").size_full().overflow_y_scroll().track_scroll(g.scroll).child(AnyElement(std::move(box)));
    return AnyElement(div().flex_grow(1).min_h(px(0)).w_full().position_relative().child(lorv::kit::with_inset_vertical_scrollbar("scm-graph-scrollbar", AnyElement(std::move(scroller)),
                                                                                                                                  lorv::kit::scrollbar_handle(g.scroll))));
}

// The strip on the section's top edge and the listeners that follow the pointer.
AnyElement resize_handle(GraphState& g, const Look& l) {
    // The strip is 6 px high and starts 3 px above the section, so the edge can be grabbed from
    // either side. The line within it lights up on hover and throughout a drag.
    auto line = div().position_absolute().left(px(0)).right(px(0)).top(px(2.5f)).h(px(1));
    if (*g.resizing) line.bg(l.accent);
    line.group_hover("scm-graph-resize", [c = l.accent](Style& x) { x.background = Fill(c); });
    auto strip = div().id("scm-graph-resize").group("scm-graph-resize").position_absolute().left(px(0)).right(px(0)).top(px(-3)).h(px(6)).cursor(CursorStyle::ResizeUpDown).child(AnyElement(std::move(line)));
    strip.on_mouse_down(MouseButton::Left, [resizing = g.resizing](const MouseDownEvent&, Window& w, App& a) {
        *resizing = true;
        a.stop_propagation();
        w.refresh();
    });
    return AnyElement(std::move(strip));
}

// An invisible canvas that notes its bounds when painted and registers the pointer listeners on
// the window, so a drag goes on when the pointer leaves the strip. height, resizing and bounds are
// cells shared with GraphState, so what a listener writes is what the next frame reads.
AnyElement drag_listener(GraphState& g) {
    return AnyElement(canvas(
        [height = g.height, resizing = g.resizing, bounds = g.bounds](Bounds b, Window& w, App&) {
            *bounds = b;
            w.on_mouse_event<MouseMoveEvent>([height, resizing, bounds](const MouseMoveEvent& e, DispatchPhase, Window& win, App&) {
                if (!*resizing) return;
                // The bottom edge stays put while the top follows the pointer: with the bottom at
                // 900 and the pointer at 600 the height is 300, then clamped. A viewport of 1000
                // allows up to 650.
                const float bottom = bounds->origin.y + bounds->size.height;
                *height = std::clamp(bottom - e.position.y, kLeastHeight, max_height(win.viewport_size().height));
                win.refresh();
            });
            w.on_mouse_event<MouseUpEvent>([resizing](const MouseUpEvent&, DispatchPhase, Window& win, App&) {
                if (!*resizing) return;
                *resizing = false;
                win.refresh();
            });
        }));
}

}  // namespace

// A folded section returns before the repository is followed or a load is started, so no history
// is asked for until it is opened.
std::optional<AnyElement> render_graph_section(ScmPanelState& s, const Shown& shown, RootView& root, Window& window, RootCx& cx) {
    App& app = cx.app();
    GraphState& g = s.graph;
    const bool expanded = root.scm_graph_expanded;
    auto section = div().id("scm-graph-section").flex().flex_col().flex_none().w_full().border_t(1).border_color(shown.look.border);
    if (!expanded) {
        section.child(header(s, shown, false, nullptr, app));
        return AnyElement(std::move(section));
    }
    // Must come before the key is compared and the header and body are built: the old repository's
    // page would otherwise show under the new one until the load lands.
    follow_repository(g, shown.repo);
    // The generation is part of the key, so when it moves on the loaded page counts as stale and
    // is read again while still on show.
    const GraphKey wanted{shown.repo, data(app).generation(shown.repo), g.scope};
    if (wants_load(g, wanted, app.now()))
        if (auto host = host_of(app, shown.repo.host)) start_load(g, wanted, host, root, cx);
    const float height = section_height(g, window.viewport_size().height);
    section.position_relative().h(px(height)).child(resize_handle(g, shown.look)).child(header(s, shown, true, g.page.get(), app));
    if (g.filter_input)
        section.child(div().id("scm-graph-filter-row").flex().flex_row().items_center().flex_none().h(px(30)).p_x(px(12)).child(div().flex_grow(1).min_w(px(0)).child(AnyView(*g.filter_input))));
    if (g.naming)
        section.child(div().id("scm-graph-naming").flex().flex_row().items_center().flex_none().h(px(30)).p_x(px(12)).child(div().flex_grow(1).min_w(px(0)).child(AnyView(g.naming->first))));
    section.child(body(s, shown, height, app));
    // Laid over the full section so that the bounds it records are the section's own, on which the
    // dragged height depends.
    section.child(div().position_absolute().top(px(0)).left(px(0)).size_full().child(drag_listener(g)));
    return AnyElement(std::move(section));
}

}  // namespace lorv_app::scm::tab
