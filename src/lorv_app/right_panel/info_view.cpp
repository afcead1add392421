/*
 * Draws the Info tab's body from two sources: the pane's view, read by session_facts, and the
 * window's InfoState, filled by the query cycle in info_loop. render_panel_info joins the two,
 * lets info_model decide on rows and wording, and hands the results to one function per section.
 * Nothing here asks a server; a render shows whatever the last answer left in the state. Click
 * handlers carry copies of their paths and addresses, since they run after the render that made
 * them.
 */
#include "lorv_app/right_panel/info_view.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "lorv_app/right_panel/info_loop.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/right_panel/panel_parts.hpp"
#include "lorv_app/right_panel/panel_state.hpp"
#include "lorv_app/terminal/view/pane_status.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/view/services.hpp"
#include "lorv_app/hosts/path_display.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_text/text_system.hpp"

namespace lorv_app::right_panel {

using namespace lorv::ui;
using lorv::kit::Slot;
using lorv_app::window::view::RootView;
using terminal::view::TerminalView;

namespace {

namespace msg = lorv_app::i18n::msg;
using lorv_app::i18n::t;

void copy_text(App& app, const std::string& text) { app.write_to_clipboard(ClipboardItem{{ClipboardEntry::of_text(text)}}); }

// Opens the diff over HEAD of a repository (host id, directory).
using OpenDiff = std::function<void(std::uint64_t host, const std::string& dir, Window&, App&)>;

// Draws one value by its variant type. The cell takes the rest of the row's width and may shrink
// to nothing, which is what allows long texts to be cut short rather than widen the panel.
AnyElement value_element(const InfoValue& value, const OpenDiff& open_diff, App& app) {
    const auto& th = lorv::kit::Theme::of(app);
    auto cell = div().flex().flex_row().flex_grow(1).min_w(px(0)).overflow_hidden().text_size(rems(0.8125f)).text_color(th.color(Slot::Foreground)).whitespace_nowrap();
    if (const auto* text = std::get_if<TextValue>(&value)) {
        cell.child(div().min_w(px(0)).truncate().child(text->text));
    } else if (const auto* path = std::get_if<PathValue>(&value)) {
        auto [parent, leaf] = lorv_app::hosts::split_path_leaf(path->shown);
        // The parent folder shrinks far more readily than the last part: if both are equally wide
        // and 50 px are missing, the parent gives up nearly all of them. The folder's own name
        // therefore stays readable longest.
        if (!parent.empty()) cell.child(div().min_w(px(0)).flex_shrink(999).truncate().child(std::move(parent)));
        cell.child(div().min_w(px(0)).flex_shrink(1).truncate().child(std::move(leaf)));
    } else if (const auto* ch = std::get_if<ChangesValue>(&value)) {
        cell.gap(px(6));
        if (ch->added > 0) cell.child(div().text_color(th.color(Slot::BaseGreen)).child(fmt::format("+{}", ch->added)));
        if (ch->removed > 0)
            cell.child(div().text_color(th.color(Slot::BaseRed)).child(fmt::format("\u2212{}", ch->removed)));
        // Zero counts are left out one by one, so a branch with no changes would have an empty
        // cell without this dash.
        if (ch->added == 0 && ch->removed == 0) cell.child(div().text_color(th.color(Slot::MutedForeground)).child("—"));
        if (ch->repo_dir && open_diff) {
            // The fixed id relies on session_rows making at most one changes row.
            auto counts = div().id("panel-info-diff").flex().flex_row().gap(px(6)).cursor_pointer().on_click([open_diff, host = ch->host_id, dir = *ch->repo_dir](const ClickEvent&, Window& w, App& a) {
                a.stop_propagation();
                open_diff(host, dir, w, a);
            });
            cell.gap(px(0));
            counts.child(AnyElement(std::move(cell)));
            // The outer row takes the free width in place of the clickable part, so empty space to
            // the right of the counts does not open the diff.
            return AnyElement(div().flex().flex_row().flex_grow(1).min_w(px(0)).child(AnyElement(std::move(counts))));
        }
    }
    return AnyElement(std::move(cell));
}

// Measures with the theme's font at normal weight, matching how session_section draws the labels.
// A change of font or weight there has to be made here too, or the column width no longer fits.
float widest_label(const std::vector<InfoRow>& rows, float size, App& app) {
    lorv::text::Font font;
    font.family = lorv::kit::Theme::of(app).font_family;
    font.weight = 400;
    float widest = 0;
    for (const auto& r : rows) widest = std::max(widest, app.text_system().measure(r.label, font, size));
    return widest;
}

AnyElement session_section(const std::vector<InfoRow>& rows, const OpenDiff& open_diff, Window& window, App& app) {
    const auto& th = lorv::kit::Theme::of(app);
    // The pixel size of the rows' `rems(0.875f)`: 14 px at a rem size of 16. The two must stay
    // equal for the measured labels to fit their column.
    const float s = 0.875f * window.rem_size();
    const float label_w = label_column_width(widest_label(rows, s, app), s);
    const Hsla hover = th.color(Slot::ListHoverBackground);
    auto col = div().flex().flex_col().p_y(px(2)).p_x(px(8));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const InfoRow& r = rows[i];
        // The group name ties a row to its strip, so hovering one row shows that row's buttons
        // alone. The index keeps names apart within the list.
        std::string group = fmt::format("panel-info-row-{}", i);
        auto row = div().id(ElementId(group)).group(group).position_relative().flex().flex_row().items_center().text_size(rems(0.875f)).p_y(px(2)).p_x(px(4)).gap(px(9)).rounded(px(5)).hover([hover](Style& st) { st.background = Fill(hover); }).child(div().flex_none().w(px(label_w)).whitespace_nowrap().text_color(th.color(Slot::MutedForeground)).child(r.label)).child(value_element(r.value, open_diff, app));
        // Rows with nothing to copy or reveal, such as the shell and the latency, get no strip.
        if (r.copy || r.reveal) {
            auto strip = action_strip(group, hover);
            // This button's id has no index because session_rows gives a reveal path to the folder
            // row alone; a second such row would need one, as the copy button has.
            if (r.reveal)
                strip.child(strip_button(
                    "panel-info-reveal", "icons/folder-open.svg", std::string(t(msg::RevealInFileManager)),
                    [p = *r.reveal](App& a) { a.reveal_path(p); }, app));
            if (r.copy) {
                const bool is_path = std::holds_alternative<PathValue>(r.value);
                strip.child(strip_button(
                    ElementId("panel-info-copy", i), "icons/copy.svg",
                    std::string(t(is_path ? msg::CopyPath : msg::CopyText)),
                    [c = *r.copy](App& a) { copy_text(a, c); }, app));
            }
            row.child(AnyElement(std::move(strip)));
        }
        col.child(AnyElement(std::move(row)));
    }
    return AnyElement(std::move(col));
}

AnyElement processes_section(const protocol::PaneProcs& procs, App& app) {
    const auto& th = lorv::kit::Theme::of(app);
    auto col = div().flex().flex_col().p_y(px(1)).p_x(px(12)).gap(px(2));
    for (const auto& p : procs.procs) {
        // The indent shows the process tree: depth 0 starts at the edge, depth 2 at 20 px.
        // Foreground processes stand out by colour and weight.
        auto name = div().flex_grow(1).min_w(px(0)).truncate().text_size(rems(0.8125f)).pl(px(10.f * p.depth)).text_color(th.color(p.foreground ? Slot::Foreground : Slot::MutedForeground));
        if (p.foreground) name.font_weight(500);
        name.child(p.name);
        col.child(AnyElement(div().flex().flex_row().items_center().gap(px(8)).child(AnyElement(std::move(name))).child(info_chip(std::to_string(p.pid), th.color(Slot::AccentBackground), th.color(Slot::MutedForeground), app))));
    }
    return AnyElement(std::move(col));
}

// Lists the ports or, when there is no listing or an empty one, a single line with the reason.
// `port_access` decides whether a row offers to open or copy its address.
AnyElement ports_section(const InfoState& s, App& app) {
    const auto& th = lorv::kit::Theme::of(app);
    const Hsla hover = th.color(Slot::ListHoverBackground);
    auto col = div().flex().flex_col().p_x(px(8));
    if (s.procs && !s.procs->ports.empty()) {
        for (std::size_t i = 0; i < s.procs->ports.size(); ++i) {
            const auto& port = s.procs->ports[i];
            std::string group = fmt::format("panel-port-{}-{}", port.port, port.pid);
            const std::string address = port_address(port);
            // The right padding keeps the port's name clear of the buttons: two of 18 px, a 1 px
            // gap and the strip's 4 px offset make 41, within the 42 reserved.
            auto row = div().id(ElementId(group)).group(group).position_relative().flex().flex_row().items_center().pt(px(1)).pb(px(1)).pl(px(4)).gap(px(8)).rounded(px(5)).pr(px(s.port_access ? 42 : 23)).hover([hover](Style& st) { st.background = Fill(hover); }).child(info_chip(std::to_string(port.port), th.color(Slot::AccentBackground), th.color(Slot::Foreground), app)).child(div().flex_grow(1).min_w(px(0)).truncate().text_size(rems(0.8125f)).text_color(th.color(Slot::MutedForeground)).child(port.name));
            if (s.port_access) {
                auto strip = action_strip(group, hover);
                strip.child(strip_button(
                    ElementId("panel-port-open", i), lorv::kit::icon_path(lorv::kit::IconName::Globe),
                    std::string(t(msg::OpenInBrowser)),
                    [address](App& a) { a.open_url(fmt::format("http://{}", address)); }, app));
                strip.child(strip_button(
                    ElementId("panel-port-copy", i), "icons/copy.svg", std::string(t(msg::CopyText)),
                    [address](App& a) { copy_text(a, address); }, app));
                row.child(AnyElement(std::move(strip)));
            }
            col.child(AnyElement(std::move(row)));
        }
    } else {
        col.child(div().p_x(px(4)).p_y(px(2)).text_size(rems(0.875f)).text_color(th.color(Slot::MutedForeground)).child(no_ports_text(no_ports_reason(s.procs_missing, s.procs))));
    }
    return AnyElement(std::move(col));
}

}  // namespace

// Collects what the view and the app's globals know. `on_other_machine` and `rtt` keep their
// defaults here; render_panel_info fills them from InfoState.
SessionFacts session_facts(const TerminalView& v, App& app) {
    SessionFacts f;
    if (auto cwd = v.cwd()) {
        f.cwd = cwd->string();
        f.cwd_reported = true;
    }
    f.home = v.display_home(app);
    f.paths_are_local = v.paths_are_local();
    f.shell_program = v.shell_program;
    if (auto ctx = v.terminal.remote_context()) f.ssh_target = ctx->target;
    f.host_id = v.host_id;
    const auto* cache = app.try_global<terminal::view::GitStatusCache>();
    // The view's git folder takes precedence over its working folder. With neither, or with no
    // cached status, the branch stays unset and session_rows leaves out both the branch and the
    // changes row.
    const auto dir = v.git_cwd ? v.git_cwd : v.cwd();
    if (cache && dir)
        if (auto status = terminal::view::cached_git_status(*cache, lorv_core::config::HostId{v.host_id}, *dir)) {
            f.branch = status->branch;
            f.added = status->added;
            f.removed = status->deleted;
        }
    if (const auto* c = lorv_app::window::view::config_of(app)) f.diff_preview = c->sidebar_diff_preview;
    return f;
}

// Builds the body anew on each call. Only the session section is certain to appear once there is a
// view; processes and ports depend on what the last answer brought.
AnyElement render_panel_info(RootView& root, Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    InfoState& s = panel_state(app, root.window_id()).info;
    auto view = detail_view(root, window, app);
    const TerminalView* v = view ? view->read(app) : nullptr;
    // The scroll position lives in the window's panel state, so it outlasts the elements, which
    // are rebuilt.
    auto body = div().id("right-panel-body").flex().flex_col().flex_grow(1).min_h(px(0)).overflow_y_scroll().track_scroll(s.scroll);
    if (!v) {
        body.child(panel_empty(std::string(t(msg::InfoNoSession)), std::string(t(msg::InfoNoSessionDetail)), app));
        return AnyElement(std::move(body));
    }
    SessionFacts facts = session_facts(*v, app);
    // Goes by the host object info_refresh found, not by the host id: with an id whose host was
    // not found there is no latency row.
    facts.on_other_machine = s.host != nullptr;
    facts.rtt = s.rtt;
    body.child(panel_subtitle(std::string(t(msg::InfoSession)), false, app));
    // Holds the root weakly, so a handler kept by an element does not keep the root alive. The
    // service is an optional hook, and a click does nothing while it is unset.
    OpenDiff open_diff = [root = cx.weak_entity()](std::uint64_t host, const std::string& dir, Window& w, App& a) {
        root.update(a, [&](RootView& r, Context<RootView>& rcx) {
            if (auto& open = lorv_app::window::view::Services::of(rcx.app()).open_head_diff) open(r, w, rcx, host, dir);
        });
    };
    body.child(session_section(session_rows(facts), open_diff, window, app));
    // InfoState may still describe another pane until info_refresh has noted this one; its
    // processes must not appear under this pane's session rows.
    const bool current = s.detail_pane == view->id();
    // A single process gets no section; the list starts to show at two.
    if (current && s.procs && s.procs->procs.size() >= 2) {
        body.child(panel_subtitle(std::string(t(msg::InfoProcesses)), true, app));
        body.child(processes_section(*s.procs, app));
    }
    if (ports_section_shown(s.has_route, current ? s.procs : std::nullopt) || (current && s.procs_missing && s.has_route)) {
        body.child(panel_subtitle(std::string(t(msg::InfoPorts)), true, app));
        body.child(ports_section(s, app));
    }
    return AnyElement(std::move(body));
}

}  // namespace lorv_app::right_panel
