// The overlay's frame, drawn every frame while it is open: the sidebar
// with the search field and the nine pages (with the search's hit counts),
// the shown page in a scrolling column, the note when nothing matches, a
// strip at the top that moves the window, and the close button.

#include <chrono>
#include <cmath>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/window/view/surfaces.hpp"
#include "lorv_app/window/view/window_frame.hpp"
#include "lorv_app/settings/appearance/theme_panel.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/settings/pages.hpp"
#include "lorv_app/settings/search.hpp"
#include "lorv_app/settings/ssh/ssh_page.hpp"
#include "lorv_app/theme/background.hpp"
#include "lorv_app/diagnostics/perf.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/scrollbar.hpp"
#include "lorv_kit/component.hpp"
#include "lorv_kit/tab_stop.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/msg_ids.hpp"

namespace lorv_app::settings {

namespace msg = lorv_app::i18n::msg;

namespace {

using namespace lorv::ui;
using lorv::kit::Slot;
using lorv_app::window::view::RootView;
namespace i18n = lorv_app::i18n;

// Widths in pixels. Each Shrink is how much of the width beside it may be given up in a narrow
// window: the sidebar goes from 220 down to 176, the host list from 280 to 180, the panel from 300
// to 240.
constexpr float kSidebar = 220, kSidebarShrink = 44;
constexpr float kHostList = 280, kHostListShrink = 100;
constexpr float kPanel = 300, kPanelShrink = 60;
constexpr float kContentWanted = 500, kSshContentWanted = 484;
// Grows with the interface font size: 640 at 16, 720 at 18.
constexpr float kColumnLimit = 640;
// The left and right padding of the content together, 2.5 rem each: 80 at a rem of 16 pixels.
constexpr float kContentPadding = 80;
constexpr float kSshFormRoom = 64;
// The sidebar and the host list pad their top by this much, so that their controls start below the
// strip laid over them.
constexpr float kDragStrip = 40;
constexpr float kCloseSize = 32;
constexpr float kScrollbarInset = 12;
constexpr float kContentTopPadding = 2;  // rem


float ui_scale(App& app) {
    const auto* c = app.try_global<lorv_app::config::Config>();
    // Relative to a font size of 16: 18 gives 1.125. Without a configuration the scale is 1.
    return (c ? c->ui_font_size : 16.f) / 16.f;
}

std::string query_of(const SettingsState& s, App& app) {
    const auto* input = s.search_input.read(app);
    return normalize_query(input ? input->value() : std::string());
}

// Scrolls the content so that the element that held the anchor in the
// last frame is at the top, below the content's own top padding.
void scroll_to_anchor(SettingsState& s, float top_padding) {
    if (!s.scroll_to_anchor) return;
    // Cleared before the anchor is looked at, so a request whose anchor was not painted is dropped
    // rather than left to scroll some later frame.
    s.scroll_to_anchor = false;
    const auto& at = *s.content_anchor.painted;
    if (!at) return;
    const Bounds box = s.content_scroll.bounds();
    // Offsets are 0 at the top and negative further down. With the box at 0, a padding of 32, an
    // offset of -100 and the anchor painted at 232, the new offset is -100 - (232 - 0 - 32) =
    // -300. The cap at 0 keeps an anchor near the top from pulling the content down.
    const float y = s.content_scroll.offset().y - (at->origin.y - box.origin.y - top_padding);
    s.content_scroll.set_offset({0, std::min(y, 0.f)});
}

// The page list is one tab stop, the item of the page shown: Enter or Space
// shows the page, Up and Down move to the page above or below and take the
// keyboard along.
AnyElement sidebar_item(const SectionInfo& info, bool active, std::optional<std::size_t> hits,
                        const std::array<FocusHandle, kSectionCount>& focus, const WeakEntity<RootView>& root, Window& window,
                        App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    // Used as an index into focus and, in the key handler, into sections(), so a section's enum
    // number has to equal its place in that list.
    const auto index = static_cast<std::size_t>(info.section);
    // The border is there in both states and only changes colour, so the focus ring does not shift
    // the row.
    auto item = div()
                    .id(ElementId("settings-nav", static_cast<std::size_t>(info.section)))
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(px(8))
                    .h(px(30))
                    .p_x(px(10))
                    .rounded(px(6))
                    .border(1)
                    .border_color(focus[index].is_focused(window) ? t.color(Slot::Ring) : transparent_black())
                    .cursor_pointer()
                    .text_sm()
                    .text_color(t.color(active ? Slot::Foreground : Slot::SidebarForeground));
    if (active)
        item.bg(t.color(Slot::ListActiveBackground)).font_weight(500);
    else
        item.hover([h = t.color(Slot::ListHoverBackground)](Style& s) { s.background = Fill(h); });
    // A click leaves the keyboard in the search field, so Escape and typing
    // still reach the overlay; Enter or Space keeps it on the item.
    lorv::kit::pressable(item, focus[index], false, [root, section = info.section](const ClickEvent& e, Window& w, App& a) {
        root.update(a, [&](RootView& r, RootCx& cx) {
            select_settings_section(r, section, cx);
            if (e.is_keyboard()) return;
            if (SettingsState* st = settings_of(a, r.window_id()))
                if (const auto* input = st->search_input.read(a)) input->focus(w);
        });
    });
    // One stop for the whole list, the page shown: Tab leaves the list, the
    // arrows move in it.
    if (!active) item.tab_stop(false);
    item.on_key_down([root, focus, index](const KeyDownEvent& e, Window& w, App& a) {
        const auto& k = e.keystroke;
        // Keys that are not taken are not stopped either, so Escape still reaches the overlay's
        // handler.
        if (k.modifiers.any() || (k.key != "up" && k.key != "down")) return;
        a.stop_propagation();
        // Held at both ends: Up on index 0 stays at 0 and Down on the last item stays there. Index
        // 0 is tested by itself because the type is unsigned and 0 - 1 would wrap.
        const std::size_t to = k.key == "down" ? std::min(index + 1, kSectionCount - 1) : (index == 0 ? 0 : index - 1);
        root.update(a, [&](RootView& r, RootCx& cx) { select_settings_section(r, sections()[to].section, cx); });
        // The target becomes the list's one tab stop when it is next drawn, so the focus has to
        // move along with the page.
        w.focus(focus[to]);
    });
    // A page tab to a screen reader, the page shown selected; a search's
    // count of matches on the page is its description.
    if (window.accessibility_active())
        item.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::Tab, std::string(i18n::t(info.label)))
                            .describe(hits ? std::to_string(*hits) : std::string())
                            .state(lorv::ui::access_state::Selected, active));
    item.child(AnyElement(lorv::kit::Icon(std::string(info.icon)).size(16).color(t.color(Slot::MutedForeground))));
    // The zero minimum width lets the label shrink below its text, so a long one is cut short and
    // the count keeps its room.
    item.child(AnyElement(div().flex_grow(1).min_w(px(0)).truncate().child(AnyElement(text(std::string(i18n::t(info.label)))))));
    if (hits)
        item.child(AnyElement(div().flex_none().text_xs().text_color(t.color(Slot::MutedForeground)).child(AnyElement(text(std::to_string(*hits))))));
    return AnyElement(std::move(item));
}

// The hit counts are worked out before the page list and outside it, because they decide whether
// the list is drawn again.
AnyElement sidebar(SettingsState& s, float width, const std::string& query, const WeakEntity<RootView>& root, Window& window,
                   App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    auto bar = div()
                   .id("settings-sidebar")
                   .flex()
                   .flex_col()
                   .flex_none()
                   .w(px(width))
                   .h_full()
                   .pt(px(kDragStrip))
                   .p_x(px(10))
                   .gap(px(2))
                   .bg(t.color(Slot::SidebarBackground))
                   .border_r(1)
                   .border_color(t.color(Slot::SidebarBorder));
    auto header = div().flex().flex_col().gap(px(8)).pb(px(10)).p_x(px(4));
    header.child(AnyElement(div().text_xs().font_weight(500).text_color(t.color(Slot::MutedForeground)).child(AnyElement(text(std::string(i18n::t(msg::SettingsHeading)))))));
    auto field = div().flex().flex_row().items_center().gap(px(6));
    field.child(AnyElement(lorv::kit::Icon(lorv::kit::IconName::Search).size(16).color(t.color(Slot::MutedForeground))));
    field.child(AnyElement(div().flex_grow(1).min_w(px(0)).child(s.search_input)));
    header.child(AnyElement(std::move(field)));
    bar.child(AnyElement(std::move(header)));
    std::array<FocusHandle, kSectionCount> focus;
    // The handles are all made up front, as each item needs those of its neighbours to move the
    // focus to them.
    for (std::size_t i = 0; i < kSectionCount; ++i) focus[i] = lorv::kit::keyed_focus(window, app, ElementId("settings-nav-focus", i));
    std::array<std::optional<std::size_t>, kSectionCount> hits;
    // Folds the page shown and the counts into one number, which decides whether the kept list is
    // still good. A new value that the list is to draw from has to be folded in too, or a stale
    // list could stay on screen.
    std::uint64_t inputs = static_cast<std::uint64_t>(s.section);
    for (std::size_t i = 0; i < kSectionCount; ++i) {
        // A page without hits gets no count instead of a 0, and so does each page while the search
        // is empty.
        if (!query.empty())
            if (std::size_t n = section_match_count(sections()[i].section, query); n > 0) hits[i] = n;
        // Multiplying before each addition makes the place count as well as the number: 3 hits on
        // the first page and none on the second give another result than the reverse. No count
        // adds 0, 3 hits add 4. Overflow just wraps, as the type is unsigned.
        inputs = inputs * 1000003 + (hits[i] ? *hits[i] + 1 : 0);
    }
    // The page list, kept from the last frame while the page shown and the
    // search's counts stay: a letter that changes no count draws only the
    // field.
    bar.child(AnyElement(kept(window, "settings-pages",
                              [root, focus, hits, shown = s.section](Window& w, App& a) {
                                  auto pages = div().flex().flex_col().gap(px(2));
                                  if (w.accessibility_active())
                                      pages.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::TabList,
                                                                            std::string(i18n::t(msg::SettingsPagesAccessName))));
                                  for (std::size_t i = 0; i < kSectionCount; ++i) {
                                      const SectionInfo& info = sections()[i];
                                      pages.child(sidebar_item(info, info.section == shown, hits[i], focus, root, w, a));
                                  }
                                  return AnyElement(std::move(pages));
                              })
                             .inputs(inputs)
                             .sized_by_content()
                             .w_full()));
    return AnyElement(std::move(bar));
}

AnyElement no_match_note(SettingsState& s, const std::string& query, App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    auto note = div()
                    .id("settings-no-match")
                    .mb(rems(1.5f))
                    .p_y(rems(0.5f))
                    .p_x(rems(0.75f))
                    .rounded(rems(0.5f))
                    .bg(t.color(Slot::MutedBackground).opacity(0.5f))
                    .text_size(rems(0.875f))
                    .text_color(t.color(Slot::MutedForeground))
                    .child(AnyElement(text(i18n::fill_once(i18n::t(msg::NothingMatches), {{"query", query}}))));
    // The note holds the anchor, so the scroll asked for by a search without hits brings the note
    // to the top.
    return AnyElement(with_anchor(std::move(note), s.content_anchor));
}

// The shown page, kept from the last frame while nothing it draws from
// changed: a keystroke in the search that changes none of its rows (a page
// without hits draws every row plain) lays out and paints only the field
// and the note. Its other state changes with a notify of the window's root,
// which it reads.
AnyElement page(SettingsSection section, const PageScope& scope) {
    // A search without hits on this page counts as empty: going from one such text to a longer one
    // that also has none leaves the inputs as they were.
    const std::string seen = section_match_count(section, scope.query) > 0 ? scope.query : std::string();
    const std::uint64_t inputs = std::hash<std::string>{}(seen)*31 + static_cast<std::uint64_t>(section);
    return AnyElement(kept(scope.window, "settings-page",
                           [weak = scope.root, query = scope.query](Window& w, App& a) {
                               AnyElement e;
                               weak.update(a, [&](RootView& r, RootCx&) {
                                   SettingsState* st = settings_of(a, r.window_id());
                                   if (!st) return;
                                   // Where its first hit is painted, while it is kept (and the note's, which
                                   // is painted every frame, when it shows instead).
                                   *st->content_anchor.painted = std::nullopt;
                                   // The outer scope is not captured, since it refers to things
                                   // passed in for one frame; a new one is built from the weak
                                   // root each time the page is drawn.
                                   PageScope sc{*st, w, a, weak, query, &r.app_state(a)};
                                   e = render_page(sc);
                               });
                               return e;
                           })
                          .inputs(inputs)
                          .sized_by_content()
                          .w_full());
}

AnyElement content(SettingsState& s, PageScope& scope, bool no_hits, App& app) {
    // frame_geometry caps content_width with the same product, so the two must change together.
    const float limit = kColumnLimit * ui_scale(app);
    auto column = div().flex().flex_col().w_full().max_w(px(limit));
    if (no_hits) column.child(no_match_note(s, scope.query, app));
    column.child(page(s.section, scope));
    // The top padding is the one that render_settings passes to scroll_to_anchor; if they
    // differed, an anchor would stop too high or too low.
    auto scroller = div()
                        .id("settings-content")
                        .flex()
                        .flex_col()
                        .items_center()
                        .size_full()
                        .overflow_y_scroll()
                        .track_scroll(s.content_scroll)
                        .p_x(rems(2.5f))
                        .p_y(rems(kContentTopPadding))
                        .child(AnyElement(std::move(column)));
    // The scrollbar is a sibling of the scroller inside a wrapper that positions it, so it stays
    // in place while the content moves.
    return AnyElement(div()
                          .position_relative()
                          .flex_grow(1)
                          .min_w(px(0))
                          .h_full()
                          .child(AnyElement(std::move(scroller)))
                          .child(AnyElement(div()
                                                .position_absolute()
                                                .top(px(kScrollbarInset))
                                                .bottom(px(kScrollbarInset))
                                                .right(px(0))
                                                .child(AnyElement(lorv::kit::Scrollbar(
                                                    "settings-content-scrollbar",
                                                    lorv::kit::scrollbar_handle(s.content_scroll)))))));
}

// The SSH page's list of hosts, a column of its own between the sidebar
// and the page.
AnyElement ssh_master_column(SettingsState& s, PageScope& scope, float width, App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    // Rounded here as in frame_geometry, which hands out the host list's width unrounded but
    // subtracts the rounded one from the content.
    return AnyElement(div()
                          .id("settings-ssh-master")
                          .flex()
                          .flex_col()
                          .flex_none()
                          .w(px(std::round(width)))
                          .h_full()
                          .pt(px(kDragStrip))
                          .p_x(px(10))
                          .pb(px(10))
                          .overflow_y_scroll()
                          .track_scroll(s.ssh_master_scroll)
                          .border_r(1)
                          .border_color(t.color(Slot::Border))
                          .child(ssh::render_ssh_master(scope)));
}

}  // namespace

// Shares out the window's width. The side columns give way first, each by the same fraction of
// what it can spare, and the content shrinks further only when they are at their narrowest. On the
// SSH page at 912 pixels, 484 + 220 + 280 = 984 are wanted; 72 are lacking and 144 can be spared,
// so the fraction is 0.5. That gives a sidebar of 198, a host list of 230 and a content of 912 -
// 198 - 230 - 64 = 420.
FrameGeometry frame_geometry(float w, SettingsSection section, bool theme_panel_open, float scale) {
    FrameGeometry g;
    const bool ssh = section == SettingsSection::Ssh;
    const bool panel = theme_panel_open && section == SettingsSection::Appearance;
    if (panel) {
        // Judged with both columns at their narrowest: w - 176 - 240 - 80 has to leave 220 or more
        // for docking. So the panel floats at 715 and docks from 716.
        g.panel_floats = w - (kSidebar - kSidebarShrink) - (kPanel - kPanelShrink) - kContentPadding < kSidebar;
        g.panel_docks = !g.panel_floats;
    }
    // At least the sidebar's 44, so the division below has no zero divisor.
    const float shrinkable = kSidebarShrink + (ssh ? kHostListShrink : 0) + (g.panel_docks ? kPanelShrink : 0);
    const float wanted = (ssh ? kSshContentWanted : kContentWanted) + kSidebar + (ssh ? kHostList : 0) + (g.panel_docks ? kPanel : 0);
    const float deficit = std::max(wanted - w, 0.f);
    // 0 is full width and 1 the narrowest. The cap keeps a very small window from taking more out
    // of the columns; the content then gives up the rest, down to 0.
    const float t = deficit > 0 ? std::min(deficit / shrinkable, 1.f) : 0.f;
    g.sidebar = std::round(kSidebar - kSidebarShrink * t);
    g.host_list = kHostList - kHostListShrink * t;
    g.docked_panel = kPanel - kPanelShrink * t;
    if (ssh)
        g.content_width = std::max(w - g.sidebar - std::round(g.host_list) - kSshFormRoom, 0.f);
    else
        g.content_width = std::min(std::max(w - g.sidebar - (g.panel_docks ? std::round(g.docked_panel) : 0.f) - kContentPadding, 0.f),
                                   kColumnLimit * scale);
    return g;
}

// The order of the steps matters: the widths are stored before the pages are built from the same
// state, and a scroll asked for in the last frame is carried out before a new one is asked for.
// Gives nothing while the settings are closed.
std::optional<AnyElement> render_settings(RootView& root, Window& window, RootCx& cx) {
    App& app = cx.app();
    SettingsState* s = settings_of(app, root.window_id());
    if (!s) return std::nullopt;
    const bool metered = lorv_app::diagnostics::perf_enabled();
    const auto started = std::chrono::steady_clock::now();
    const auto& t = lorv::kit::Theme::of(app);
    const float w = window.viewport_size().width;
    const FrameGeometry g = frame_geometry(w, s->section, s->theme_panel_open, ui_scale(app));
    s->window_width = w;
    s->content_width = g.content_width;
    s->first_hit_taken = false;
    scroll_to_anchor(*s, kContentTopPadding * window.rem_size());
    const std::string query = query_of(*s, app);
    // Also 0 without a search, so no_hits has to test the query as well.
    const std::size_t total = query.empty() ? 0 : total_match_count(query);
    // The SSH page's two columns have no room for the note.
    const bool no_hits = !query.empty() && total == 0 && s->section != SettingsSection::Ssh;
    // The request is used up whether or not a scroll follows. One follows for a search without
    // hits anywhere and for a page with hits; when the hits are all on other pages, the content
    // stays where it is.
    if (s->hit_scroll_pending) {
        s->hit_scroll_pending = false;
        if (!query.empty() && (total == 0 || section_match_count(s->section, query) > 0)) {
            // The anchor's place is known once this frame has painted.
            s->scroll_to_anchor = true;
            // Only the overlay moves: the window under it is kept.
            app.defer([id = window.id()](App& a) {
                // Runs after the current work, and finds the window again by its id because it may
                // have closed by then.
                if (Window* win = a.window(id)) win->refresh_unkept();
            });
        }
    }
    auto weak = cx.weak_entity();
    PageScope scope{*s, window, app, weak, query, &root.app_state(app)};
    const bool panel_open = s->theme_panel_open && s->section == SettingsSection::Appearance;
    auto overlay = div()
                       .id("settings-overlay")
                       .position_absolute()
                       .top(px(0))
                       .left(px(0))
                       .size_full()
                       .occlude()
                       // The overlay's focus root: a control that goes away
                       // leaves the keyboard inside the overlay.
                       .track_focus(s->focus)
                       .focus_on_press(false)
                       // Tab steps through the controls from anywhere in it.
                       .key_context(lorv::kit::kTabStopContext)
                       .trap_tab()
                       .when(window.accessibility_active(), [](Div& d) {
                           d.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::Dialog, std::string(lorv_app::i18n::t(lorv_app::i18n::msg::SettingsAccessName))));
                       })
                       .bg(lorv_app::theme::overlay_background(app))
                       .text_color(t.color(Slot::Foreground))
                       .on_key_down([weak, panel_open](const KeyDownEvent& e, Window& win, App& a) {
                           // One Escape closes one thing: the theme panel if it is open, else the
                           // settings.
                           if (e.keystroke.key != "escape") return;
                           weak.update(a, [&](RootView& r, RootCx& rcx) {
                               SettingsState* st = settings_of(a, r.window_id());
                               if (!st) return;
                               // panel_open is what this frame drew, the flag is what holds now.
                               // Both are tested, so a panel closed in between does not swallow
                               // the key.
                               if (panel_open && st->theme_panel_open) {
                                   st->theme_panel_open = false;
                                   // The focus may have been in the panel that now goes away, so
                                   // the search field takes it.
                                   if (const auto* input = st->search_input.read(a)) input->focus(win);
                                   rcx.notify();
                                   return;
                               }
                               close_settings_checked(r, win, rcx);
                           });
                       });
    // Later children lie over earlier ones, so the order is background layers, columns, floating
    // panel, drag strip, close button.
    for (auto& layer : lorv_app::window::view::overlay_surface_layers(app)) overlay.child(std::move(layer));
    auto body = div().flex().flex_row().size_full();
    body.child(sidebar(*s, g.sidebar, query, weak, window, app));
    if (s->section == SettingsSection::Ssh) body.child(ssh_master_column(*s, scope, g.host_list, app));
    body.child(content(*s, scope, no_hits, app));
    // Docked, the panel is part of the row and narrows the content; floating, it is a child of the
    // overlay and covers the content. frame_geometry sets at most one of the two.
    if (panel_open && g.panel_docks) body.child(appearance::render_theme_panel(scope, appearance::theme_panel_width(w)));
    overlay.child(AnyElement(std::move(body)));
    if (panel_open && g.panel_floats)
        overlay.child(AnyElement(div()
                                     .position_absolute()
                                     .top(px(0))
                                     .right(px(0))
                                     .h_full()
                                     .shadow({BoxShadow{black().with_alpha(0.3f), {0, 12}, 32, 0}})
                                     .child(appearance::render_theme_panel(scope, appearance::theme_panel_width(w)))));
    overlay.child(AnyElement(lorv_app::window::view::title_bar_drag(
        div().id("settings-titlebar-drag").position_absolute().top(px(0)).left(px(0)).right(px(0)).h(px(kDragStrip)),
        "settings-titlebar-drag", window, app)));
    // The button reaches from 4 to 36 pixels, inside the 40 of the drag strip, so it is added
    // after the strip to lie above it. An open theme panel takes this corner, and the button is
    // left out.
    if (!panel_open)
        overlay.child(AnyElement(div()
                                     .position_absolute()
                                     .top(px(4))
                                     .right(px(10))
                                     .child(AnyElement(lorv::kit::Button("settings-close")
                                                           .icon(std::string("icons/close.svg"))
                                                           .ghost()
                                                           .custom_size(kCloseSize)
                                                           .tooltip(std::string(i18n::t(msg::Close)))
                                                           .on_click([weak](const ClickEvent&, Window& win, App& a) {
                                                               weak.update(a, [&](RootView& r, RootCx& rcx) {
                                                                   close_settings_checked(r, win, rcx);
                                                               });
                                                           })))));
    // The time covers the building of the elements in this call, not what is done with them after
    // it returns.
    if (metered) lorv_app::diagnostics::record(std::string(section_info(s->section).meter), std::chrono::steady_clock::now() - started);
    return AnyElement(std::move(overlay));
}

}  // namespace lorv_app::settings
