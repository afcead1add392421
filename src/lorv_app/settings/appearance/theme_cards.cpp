/*
 * Draws the theme choice: two switches, one card or two, and the custom themes below.
 * render_theme_selection picks the slots from the configuration, and card looks up each slot's
 * theme and puts together its preview, caption and swatches. Nothing is stored here: a press goes
 * to toggle_panel and a switch to its handler, and the next draw shows the result from the
 * configuration and the settings' state.
 */
#include "lorv_app/settings/appearance/theme_cards.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/appearance/blocks.hpp"
#include "lorv_app/settings/appearance/custom_themes.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/appearance/msg_ids.hpp"
#include "lorv_app/settings/appearance/theme_choice.hpp"
#include "lorv_app/theme/derived.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_kit/component.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::settings::appearance {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace th = lorv_app::theme;
namespace cfg = lorv_core::config;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;

namespace {

// In pixels at an interface font of 16 px; card_is_wide scales it with the font.
constexpr float kWidePage = 500;
constexpr float kPreviewWidth = 150;
constexpr float kSwatch = 10;

// The fraction is of the row's width, so the miniature keeps its proportions at any size, while
// the height stays at 4 px.
AnyElement bar(float fraction, th::Rgb color) {
    return AnyElement(div().w(relative(fraction)).h(px(4)).rounded(px(1.5f)).bg(th::to_hsla(color)));
}

AnyElement card(PageScope& scope, ThemeSlot slot) {
    App& app = scope.app;
    const auto& tk = lorv::kit::Theme::of(app);
    const auto* c = app.try_global<lorv_app::config::Config>();
    // The theme comes from the slot's stored key, not from the one in force, so the card goes on
    // naming the user's choice while another theme is previewed. Without a configuration it shows
    // "light".
    const th::Theme theme = th::by_id(app, c ? slot_key(*c, slot) : std::string("light"));
    // The panel is open for one slot at a time, so of two cards at most one is highlighted.
    const bool highlighted = scope.state.theme_panel_open && scope.state.theme_panel_slot == slot;
    const float ui = c ? c->ui_font_size : 16.f;
    // Indexed by the slot's numeric value, so the order must follow the enumerators of ThemeSlot.
    const char* ids[] = {"theme-card-manual", "theme-card-light", "theme-card-dark"};
    const WindowId window = scope.window.id();
    auto outer = div().id(ids[static_cast<std::size_t>(slot)]).w_full().mt(rems(0.25f)).mb(rems(0.5f)).cursor_pointer();
    // Enter or Space opens it too, from the keyboard.
    const FocusHandle focus = lorv::kit::keyed_focus(scope.window, app, ElementId(std::string(ids[static_cast<std::size_t>(slot)]) + "-focus"));
    lorv::kit::pressable(outer, focus, false, [window, slot](const ClickEvent&, Window&, App& a) { toggle_panel(a, window, slot); });
    // Heard as the theme it shows, what kind it is and what a press does;
    // expanded while the themes' list is open for it.
    if (scope.window.accessibility_active())
        outer.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::Button, theme.name)
                             .describe(card_caption(slot, theme, system_dark(app)) + " \u00B7 " + tr(msg::AppearanceChangeTheme))
                             .state(lorv::ui::access_state::Expandable)
                             .state(lorv::ui::access_state::Expanded, highlighted));
    // Decides the border below: keyboard focus comes first, then an open panel, then the plain
    // border. A focused card therefore shows the ring even while its panel is open.
    const bool focused = focus.is_focused(scope.window);
    // Worked out here so that the hover style captures a finished colour and need not look up the
    // surfaces later; without surfaces the value 0 is converted instead.
    const Hsla hover = th::to_hsla(app.try_global<th::Surfaces>() ? app.try_global<th::Surfaces>()->surface5_tint_118 : 0);
    auto box = div()
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(rems(1))
                   .p(rems(0.75f))
                   .rounded(px(8))
                   .border(1)
                   .w_full()
                   .border_color(focused ? tk.color(Slot::Ring) : highlighted ? tk.color(Slot::Foreground).opacity(0.35f)
                                                                              : tk.color(Slot::Border))
                   .bg(tk.color(Slot::SecondaryBackground).opacity(0.28f))
                   .hover([hover](Style& s) { s.background = Fill(hover); });
    // On a narrow page the preview is left out and the words get its 150 px.
    if (card_is_wide(scope.state.content_width, ui))
        box.child(AnyElement(div().w(px(kPreviewWidth)).flex_none().child(theme_preview(theme, 7))));
    // A basis and minimum width of 0 let this column take just the space that is left, so a long
    // theme name cannot push the label at the right out of the card.
    auto words = div().flex().flex_col().flex_grow(1).flex_shrink(1).flex_basis(px(0)).min_w(px(0)).gap(rems(0.125f));
    words.child(AnyElement(styled_text(card_caption(slot, theme, system_dark(app)), rems(0.75f), 400, tk.color(Slot::MutedForeground))));
    words.child(AnyElement(styled_text(theme.name, rems(0.875f), 600, tk.color(Slot::Foreground))));
    auto swatches = div().flex().flex_row().items_center().gap(rems(0.25f)).mt(rems(0.375f));
    // Entries 1 to 6 are the ANSI hues from red to cyan; black at 0 and white at 7 are left out.
    for (std::size_t i = 1; i <= 6; ++i)
        swatches.child(AnyElement(div().size(px(kSwatch)).rounded(px(3)).bg(th::to_hsla(th::rgb_of(theme.ansi[i])))));
    words.child(AnyElement(std::move(swatches)));
    box.child(AnyElement(std::move(words)));
    box.child(AnyElement(div()
                             .flex()
                             .flex_row()
                             .items_center()
                             .flex_none()
                             .gap(rems(0.25f))
                             .text_size(rems(0.875f))
                             .text_color(tk.color(Slot::MutedForeground))
                             .child(AnyElement(text(tr(msg::AppearanceChangeTheme))))
                             .child(AnyElement(lorv::kit::Icon(lorv::kit::IconName::ChevronRight).size(14).color(tk.color(Slot::MutedForeground))))));
    outer.child(AnyElement(std::move(box)));
    return AnyElement(std::move(outer));
}

}  // namespace

// A theme with a file path counts as custom, one without as built-in. For the single theme the
// kind comes first and the tone second; for a light or dark slot the mode leads and the kind
// follows.
std::string card_caption(ThemeSlot slot, const th::Theme& theme, bool dark) {
    const std::string kind = tr(theme.path ? msg::AppearanceKindCustom : msg::AppearanceKindBuiltIn);
    const std::string dot = " \u00B7 ";
    if (slot == ThemeSlot::Current) return kind + dot + tr(theme.dark ? msg::AppearanceToneDark : msg::AppearanceToneLight);
    std::string caption = tr(theme.dark ? msg::AppearanceDarkMode : msg::AppearanceLightMode) + dot + kind;
    // The desktop selects one of the two slots, so with both cards drawn exactly one is marked
    // active. The single theme has returned above and never gets the mark.
    const bool active = slot == ThemeSlot::Dark ? dark : !dark;
    if (active) caption += dot + tr(msg::AppearanceActive);
    return caption;
}

// The factor 0.0625 is 1/16, so the bound grows with the font: at 20 px it is 20 / 16 * 500 = 625
// px. A page of exactly that width counts as wide.
bool card_is_wide(float page_width, float ui_font_size) { return page_width >= ui_font_size * 0.0625f * kWidePage; }

// All colours come from the theme passed in, not from the interface's own, so a theme that is not
// in force can be shown. A background of several colours is reduced to its first.
AnyElement theme_preview(const th::Theme& theme, float radius) {
    const th::Rgb fg = theme.foreground, accent = theme.accent;
    auto ansi = [&](std::size_t i) { return th::rgb_of(theme.ansi[i]); };
    auto row = [] { return div().flex().flex_row().items_center().gap(rems(0.5f)).w_full(); };
    auto box = div()
                   .flex()
                   .flex_col()
                   .w_full()
                   .bg(th::to_hsla(th::first_colour(theme.background)))
                   .rounded(px(radius))
                   .overflow_hidden()
                   .p(rems(0.75f))
                   .gap(px(10));
    box.child(AnyElement(row()
                             .child(AnyElement(div().text_size(px(11)).text_color(th::to_hsla(accent)).child(AnyElement(text("\u276F")))))
                             .child(bar(0.5f, fg))));
    // The fractions leave room for the gaps: 0.2 + 0.36 + 0.12 is 0.68 of the row, and the rest
    // holds two gaps of half a rem.
    box.child(AnyElement(row().child(bar(0.2f, ansi(2))).child(bar(0.36f, ansi(4))).child(bar(0.12f, ansi(3)))));
    box.child(AnyElement(row().child(bar(0.14f, ansi(1))).child(bar(0.44f, fg))));
    box.child(AnyElement(row().child(bar(0.1f, ansi(6))).child(bar(0.32f, accent))));
    return AnyElement(std::move(box));
}

AnyElement render_theme_selection(PageScope& scope) {
    App& app = scope.app;
    // May be null; both switches then show off and the single card is drawn.
    const auto* c = app.try_global<lorv_app::config::Config>();
    const WindowId window = scope.window.id();
    auto section = div().flex().flex_col();
    section.child(section_intro(scope, tr(msg::SettingsTheme), tr(msg::AppearanceThemeIntro)));
    // The handler also moves the panel's slot, so a panel left open belongs to one of the cards
    // drawn after the switch.
    section.child(settings_row(scope, tr(msg::SettingsSyncWithSystem), tr(msg::AppearanceSyncWithSystemDescription),
                               switch_control("theme-follow-system", c && c->theme_follow_system,
                                              [window](bool on, Window&, App& a) { set_follow_system(a, window, on); })));
    section.child(settings_row(scope, tr(msg::SettingsLegibleBrightColors), tr(msg::AppearanceLegibleDescription),
                               switch_control("theme-legible-palette", c && c->theme_legible_palette,
                                              [window](bool on, Window&, App& a) { set_legible_palette(a, window, on); })));
    if (c && c->theme_follow_system) {
        section.child(card(scope, ThemeSlot::Light));
        section.child(card(scope, ThemeSlot::Dark));
    } else {
        section.child(card(scope, ThemeSlot::Current));
    }
    section.child(render_custom_themes(scope));
    return AnyElement(std::move(section));
}

}  // namespace lorv_app::settings::appearance
