/*
 * Builds the panel's element tree from the configuration, the theme registry and the window's
 * settings state: a header, a subtitle for the slot, the search field, then a scrolling list. The
 * search text goes through filter_themes, and each theme left becomes a row. The slot is settled
 * once per render, so a row assigns its theme to the slot the subtitle names. One focus handle per
 * row, gathered in the order shown, ties the rows to the panel's arrow keys. The handlers outlive
 * the render call, so they hold ids, handles and copies instead of references to its locals.
 */
#include "lorv_app/settings/appearance/theme_panel.hpp"

#include <cmath>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/appearance/blocks.hpp"
#include "lorv_app/settings/appearance/msg_ids.hpp"
#include "lorv_app/settings/appearance/theme_cards.hpp"
#include "lorv_app/settings/appearance/theme_choice.hpp"
#include "lorv_app/settings/focus_steps.hpp"
#include "lorv_app/settings/search.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/component.hpp"
#include "lorv_kit/focus_ring.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/scrollbar.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::settings::appearance {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace th = lorv_app::theme;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;

namespace {

// How far a focused theme's ring stands off it.
constexpr float kRingGap = 4;

// The caller adds this box only for a non-empty list. Each entry puts the file name in the error
// colour above its message in a muted one, so several rejected files stay apart.
AnyElement rejected_box(const th::RejectedThemes& rejected, App& app) {
    const auto& tk = lorv::kit::Theme::of(app);
    const Hsla error = tk.color(Slot::DangerBackground);
    auto box = div()
                   .id("theme-panel-rejected")
                   .flex()
                   .flex_col()
                   .gap(rems(0.375f))
                   .m_x(rems(1))
                   .mb(rems(1))
                   .p(rems(0.75f))
                   .rounded(px(8))
                   .border(1)
                   .border_color(error.opacity(0.4f));
    box.child(AnyElement(styled_text(tr(msg::AppearanceRejectedTitle), rems(0.75f), 500, tk.color(Slot::Foreground))));
    for (const th::RejectedTheme& r : rejected.list) {
        auto entry = div().flex().flex_col().gap(rems(0.125f));
        entry.child(AnyElement(styled_text(r.file_name, rems(0.75f), 400, error)));
        entry.child(AnyElement(styled_text(r.message, rems(0.75f), 400, tk.color(Slot::MutedForeground))));
        box.child(AnyElement(std::move(entry)));
    }
    return AnyElement(std::move(box));
}

// The whole column is one press target and one focus stop. `selected` changes only the look: the
// chosen theme can be pressed again and goes through assign_theme like the others.
AnyElement theme_row(const th::Theme& theme, bool selected, ThemeSlot slot, const FocusHandle& focus, Window& window, App& app) {
    const auto& tk = lorv::kit::Theme::of(app);
    const WindowId window_id = window.id();
    auto frame = div().w_full().rounded(px(8)).overflow_hidden().border(1);
    // Both borders are one pixel wide, so a theme keeps its size when it becomes the chosen one.
    // Hover strengthens the border only of themes not chosen, and stays at half the strength of
    // the chosen one: 0.25 against 0.5.
    if (selected)
        frame.border_color(tk.color(Slot::Foreground).opacity(0.5f))
            .shadow({BoxShadow{black().with_alpha(0.18f), {0, 2}, 8, 0}});
    else
        frame.border_color(tk.color(Slot::Border)).hover([h = tk.color(Slot::Foreground).opacity(0.25f)](Style& s) { s.border_color = h; });
    frame.child(theme_preview(theme, 7));
    auto label = div().flex().flex_row().items_center().gap(rems(0.375f)).w_full();
    // A minimum width of zero lets a long name shrink and be cut short; without it the name could
    // push the check mark out of the row.
    label.child(AnyElement(div()
                               .flex_1()
                               .min_w(px(0))
                               .truncate()
                               .text_size(rems(0.875f))
                               .font_weight(selected ? 600 : 500)
                               .text_color(tk.color(selected ? Slot::Foreground : Slot::MutedForeground))
                               .child(AnyElement(text(theme.name)))));
    if (selected) label.child(AnyElement(lorv::kit::Icon(lorv::kit::IconName::Check).size(14).color(tk.color(Slot::Foreground))));
    auto row = div().id("panel-theme-" + theme.id).position_relative().flex().flex_col().gap(rems(0.375f)).cursor_pointer();
    // Enter or Space takes the theme, as a click does.
    lorv::kit::pressable(row, focus, false, [window_id, slot, id = theme.id](const ClickEvent&, Window&, App& a) {
        // The id is a copy: `theme` belongs to the render's own list, which is gone by the time a
        // click comes.
        assign_theme(a, window_id, slot, id);
    });
    // The ring stands off the row, clear of the chosen theme's own border.
    if (focus.is_focused(window)) row.child(lorv::kit::focus_ring(app, kRingGap, 8 + kRingGap));
    return AnyElement(std::move(row).child(AnyElement(std::move(frame))).child(AnyElement(std::move(label))));
}


}  // namespace

// Gives whole pixels from 240 to 300. The width jumps at the dock width: a docked panel at 716 is
// 240 wide, while one at 715 lies over the page and gets 300.
float theme_panel_width(float w) {
    if (w >= kPanelDockWidth) {
        // The width falls from 300 to 240 as the window goes from 1020 down to 916. At 968, f is
        // 52 / 104 = 0.5 and the panel is 300 - 30 = 270 wide; at 900, f is held at 1, which gives
        // 240.
        const float f = std::min(std::max(1020 - w, 0.f) / 104, 1.f);
        return std::round(300 - 60 * f);
    }
    // s shrinks from 220 to 176 as the window goes from 720 to 676, and what remains after s and
    // 110 more is held between 240 and 300. At 700, s is 200 and 390 remains, so the panel gets
    // 300; at 560, s is 176 and 274 remains; at 500, the remaining 214 is raised to 240.
    const float s = 220 - 44 * std::min(std::max(720 - w, 0.f) / 44, 1.f);
    return std::round(std::max(std::min(w - s - 110, 300.f), 240.f));
}

// The list is taken by value and thinned in place, so the themes left keep their order.
std::vector<th::Theme> filter_themes(std::vector<th::Theme> themes, std::string_view query) {
    const std::string q = normalize_query(query);
    if (q.empty()) return themes;
    // Names go through the same normalisation as the query, which makes the match ignore case. It
    // can start anywhere in the name: "night" finds "Midnight".
    std::erase_if(themes, [&](const th::Theme& theme) { return normalize_query(theme.name).find(q) == std::string::npos; });
    return themes;
}

AnyElement render_theme_panel(PageScope& scope, float width) {
    App& app = scope.app;
    const auto& tk = lorv::kit::Theme::of(app);
    SettingsState& s = scope.state;
    const WindowId window = scope.window.id();
    const auto* c = app.try_global<lorv_app::config::Config>();
    // Without a Config the panel still draws: the system is not followed and no key is read, so
    // `selected` stays empty.
    const bool follow = c && c->theme_follow_system;
    // The subtitle, the check mark and the clicks all use this one value, so they cannot disagree
    // within a render.
    const ThemeSlot slot = effective_slot(follow, s.theme_panel_slot, system_dark(app));
    const std::string selected = c ? slot_key(*c, slot) : std::string();
    const auto* input = s.theme_search.read(app);
    const std::string raw = input ? input->value() : std::string();
    // filter_themes normalises `raw` itself; this form tells whether a search is on and names it
    // in the message when nothing is found.
    const std::string query = normalize_query(raw);

    auto panel = div()
                     .id("theme-panel")
                     .flex()
                     .flex_col()
                     .flex_none()
                     .w(px(width))
                     .h_full()
                     .bg(tk.color(Slot::PopoverBackground))
                     .border_l(1)
                     .border_color(tk.color(Slot::Border));
    auto header = div().flex().flex_row().items_center().justify_between().pt(rems(1)).p_x(rems(1)).pb(rems(0.25f));
    header.child(AnyElement(styled_text(tr(msg::AppearanceThemes), rems(1), 600, tk.color(Slot::Foreground))));
    header.child(AnyElement(lorv::kit::Button("theme-panel-close")
                                .icon(lorv::kit::IconName::Close)
                                .ghost()
                                .custom_size(24)
                                .tooltip(tr(msg::AppearanceCloseThemes))
                                .on_click([window](const ClickEvent&, Window&, App& a) { close_panel(a, window); })));
    panel.child(AnyElement(std::move(header)));
    const i18n::L10nKey subtitle = slot == ThemeSlot::Light  ? msg::AppearanceSubtitleLight
                                   : slot == ThemeSlot::Dark ? msg::AppearanceSubtitleDark
                                                             : msg::AppearanceSubtitleManual;
    panel.child(AnyElement(div().p_x(rems(1)).pb(rems(0.75f)).child(AnyElement(styled_text(tr(subtitle), rems(0.75f), 400, tk.color(Slot::MutedForeground))))));
    auto search = div().flex().flex_row().items_center().gap(px(6)).p_x(rems(1)).pb(rems(0.75f));
    search.child(AnyElement(lorv::kit::Icon(lorv::kit::IconName::Search).size(14).color(tk.color(Slot::MutedForeground))));
    search.child(AnyElement(div().flex_1().min_w(px(0)).child(s.theme_search)));
    panel.child(AnyElement(std::move(search)));

    auto list = div().id("theme-panel-list").flex().flex_col().size_full().overflow_y_scroll().track_scroll(s.theme_panel_scroll);
    const auto* rejected = app.try_global<th::RejectedThemes>();
    // Rejected files are listed only while no search is on, as the query is not matched against
    // them. A search of blanks counts as none.
    if (query.empty() && rejected && !rejected->list.empty()) list.child(rejected_box(*rejected, app));
    // The top padding equals the ring's gap, which leaves the first theme's ring that gap inside
    // the scrolling list.
    auto rows = div().flex().flex_col().gap(rems(1)).p_x(rems(1)).pt(px(kRingGap)).pb(rems(1));
    const std::vector<th::Theme> shown = filter_themes(th::all(app), raw);
    std::vector<FocusHandle> handles;
    for (const th::Theme& theme : shown) {
        // The key is the theme's id, not its place in the list, so a focus handle stays with its
        // theme when the search adds or removes rows above it.
        handles.push_back(lorv::kit::keyed_focus(scope.window, app, ElementId("panel-theme-focus-" + theme.id)));
        rows.child(theme_row(theme, theme.id == selected, slot, handles.back(), scope.window, app));
    }
    // The handler sits on the panel, so it serves the search field as well as the rows. It walks
    // the handles of this render, which leaves out themes hidden by the search; keystrokes with a
    // modifier are left alone.
    panel.on_key_down([handles, search = s.theme_search](const KeyDownEvent& e, Window& w, App& a) {
        const auto& k = e.keystroke;
        if (k.modifiers.any()) return;
        // Down and Up walk from the search to the themes and back.
        const int by = k.key == "down" ? 1 : k.key == "up" ? -1
                                                           : 0;
        // Stepping up from the first theme gives BeforeFirst, and focus goes back to the search
        // field. The other results need nothing more here.
        if (by != 0 && step_focus(handles, by, w, a) == FocusStep::BeforeFirst)
            if (const auto* input = search.read(a)) input->focus(w);
    });
    if (shown.empty())
        rows.child(AnyElement(div().p_y(rems(0.5f)).child(AnyElement(styled_text(i18n::fill_once(i18n::t(msg::NothingMatches), {{"query", query}}), rems(0.875f), 400, tk.color(Slot::MutedForeground))))));
    list.child(AnyElement(std::move(rows)));
    // A minimum height of zero lets this box be smaller than its content, so the list scrolls
    // instead of stretching the panel. The bar lies over the list's right edge and uses the same
    // scroll state the list tracks.
    panel.child(AnyElement(div()
                               .position_relative()
                               .flex_1()
                               .min_h(px(0))
                               .child(AnyElement(std::move(list)))
                               .child(AnyElement(div().position_absolute().top(px(4)).bottom(px(4)).right(px(0)).child(AnyElement(
                                   lorv::kit::Scrollbar("theme-panel-scrollbar", lorv::kit::scrollbar_handle(s.theme_panel_scroll))))))));
    return AnyElement(std::move(panel));
}

}  // namespace lorv_app::settings::appearance
