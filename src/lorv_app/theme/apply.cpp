/*
 * Turns the configured theme into the colours the app and its widget kit draw with, and publishes
 * them as app globals. apply_theme settles the native light or dark appearance around the choice
 * of theme, derives neutrals and surfaces once, and builds everything else from them. The kit is
 * edited as a local copy, first with stock values and then by write_slots, and stored at the end,
 * so readers do not meet a half-written one. The globals are shared by all windows; only the
 * background and the frame request belong to a single window.
 */
#include "lorv_app/theme/apply.hpp"

#include "lorv_app/theme/background.hpp"
#include "lorv_app/theme/derived.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_app/config/app_config.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::theme {

namespace {

using lorv::kit::Slot;
using lorv_app::config::Config;
using Hsla = lorv::ui::Hsla;

// One ANSI colour in two strengths, adjusted against the theme's base: ink3 for fills at a
// threshold of 3.0 and ink45 for plain colour at 4.5. The ink called on is chosen against ink3, so
// a fill of another colour needs its own.
struct StatusInks {
    Rgb ink3, ink45, on;
};

StatusInks status_inks(const Theme& t, const Neutrals& n, std::size_t ansi) {
    Rgb c = rgb_of(t.ansi[ansi]);
    Rgb ink3 = clear_ink(n.base, t.foreground, c, 3.0f);
    return {ink3, clear_ink(n.base, t.foreground, c, 4.5f), ink_on(ink3, n.text, 4.5f)};
}

// The three helpers differ in what they write: both uses set, colour uses set_color and fill uses
// set_fill. Where a slot gets only one of the last two, the other part keeps what the kit already
// held.
void write_slots(lorv::kit::Theme& kit, const Theme& t, const Neutrals& n, const Surfaces& s, float opacity) {
    const Rgb base = n.base, text = n.text;
    auto h = [](Rgb c) { return to_hsla(c); };
    auto both = [&](Slot slot, Rgb c) { kit.set(slot, h(c)); };
    auto colour = [&](Slot slot, Rgb c) { kit.set_color(slot, h(c)); };
    auto fill = [&](Slot slot, Rgb c) { kit.set_fill(slot, h(c)); };

    // Only the plain colour carries the window's opacity; the fill stays opaque. At 0.8 the colour
    // has alpha 0.8, and min caps larger values at 1.
    kit.set_color(Slot::Background, to_hsla(base, std::min(opacity, 1.f)));
    fill(Slot::Background, base);
    colour(Slot::Foreground, text);
    colour(Slot::Border, n.hint_ink);
    colour(Slot::Caret, n.caret_ink);
    colour(Slot::Ring, n.accent_ink);
    colour(Slot::DragBorder, n.accent_ink);
    colour(Slot::SelectionBackground, n.selection);
    both(Slot::AccentBackground, s.surface5_tint_170);
    both(Slot::AccentForeground, text);
    colour(Slot::MutedBackground, n.surface6);
    colour(Slot::MutedForeground, n.dim_ink);
    both(Slot::PopoverBackground, n.surface5);
    both(Slot::PopoverForeground, text);
    both(Slot::InputBorder, s.base_tint_130);
    colour(Slot::ListActiveBackground, s.surface5_tint_170);
    colour(Slot::ListActiveBorder, s.surface5_tint_170);
    colour(Slot::ListHoverBackground, s.surface5_tint_118);
    // Controls take their surfaces from the theme, never from the stock
    // palette its darkness picked (a mid-tone background reads as dark and
    // would get near-black buttons), and their ink is chosen against the
    // surface it sits on.
    const Rgb primary = blend(text, base, 0.2f);
    both(Slot::PrimaryBackground, primary);
    both(Slot::PrimaryHoverBackground, blend(text, base, 0.3f));
    both(Slot::PrimaryActiveBackground, blend(text, base, 0.1f));
    both(Slot::PrimaryForeground, ink_on(primary, base, 4.5f));
    // The same three mixes as the Primary slots above: 0.2 at rest, 0.3 on hover, 0.1 when
    // pressed. Change them together or the two sets drift apart.
    fill(Slot::ButtonPrimaryBackground, primary);
    fill(Slot::ButtonPrimaryHoverBackground, blend(text, base, 0.3f));
    fill(Slot::ButtonPrimaryActiveBackground, blend(text, base, 0.1f));
    fill(Slot::ButtonPrimaryForeground, ink_on(primary, base, 4.5f));
    colour(Slot::SecondaryBackground, n.surface9);
    colour(Slot::SecondaryForeground, ink_on(n.surface9, text, 4.5f));
    fill(Slot::SecondaryHoverBackground, s.base_tint_118);
    fill(Slot::SecondaryActiveBackground, s.base_tint_130);
    both(Slot::ButtonBackground, base);
    colour(Slot::ButtonForeground, text);
    fill(Slot::ButtonSecondaryBackground, n.surface9);
    colour(Slot::ButtonSecondaryForeground, ink_on(n.surface9, text, 4.5f));
    fill(Slot::ButtonHoverBackground, s.base_tint_118);
    fill(Slot::ButtonActiveBackground, s.base_tint_130);
    fill(Slot::ButtonSecondaryHoverBackground, s.base_tint_118);
    fill(Slot::ButtonSecondaryActiveBackground, s.base_tint_130);
    both(Slot::SidebarBackground, n.surface3);
    colour(Slot::SidebarForeground, n.strong_ink);
    colour(Slot::SidebarBorder, n.faint_ink);
    both(Slot::SidebarAccentBackground, s.surface3_tint_150);
    colour(Slot::SidebarAccentForeground, s.surface3_stepped_ink);
    kit.set(Slot::ScrollbarBackground, lorv::ui::transparent_black());
    both(Slot::ScrollbarThumbBackground, blend(base, text, 0.18f));
    both(Slot::ScrollbarThumbHoverBackground, blend(base, text, 0.34f));
    // The lighter of the pair is the text on a dark theme and the base on a light one, so slider
    // and switch thumbs are light on both.
    const Rgb lighter = luminance(base) > luminance(text) ? base : text;
    fill(Slot::SliderBackground, n.accent_ink);
    fill(Slot::SliderThumbBackground, lighter);
    fill(Slot::SwitchBackground, s.base_tint_130);
    fill(Slot::SwitchThumbBackground, lighter);

    const StatusInks info = status_inks(t, n, 6);
    both(Slot::Link, info.ink45);
    both(Slot::LinkHover, blend(info.ink45, text, 0.25f));
    both(Slot::LinkActive, blend(info.ink45, base, 0.2f));

    // The order must match that of status_slots(), because k indexes both.
    const std::size_t status_ansi[] = {1, 2, 3, 6};  // danger, success, warning, info
    for (std::size_t k = 0; k < 4; ++k) {
        const lorv::kit::StatusSlots& r = lorv::kit::status_slots()[k];
        const StatusInks i = status_inks(t, n, status_ansi[k]);
        // Hover mixes towards the base and pressed towards the text, so the two states move in
        // opposite directions from the resting colour. The button slots get fills only, built from
        // ink3.
        colour(r.background, i.ink45);
        colour(r.hover, blend(i.ink45, base, 0.15f));
        colour(r.active, blend(i.ink45, text, 0.15f));
        colour(r.foreground, i.on);
        for (Slot sl : {r.background, r.button_background}) fill(sl, i.ink3);
        for (Slot sl : {r.hover, r.button_hover}) fill(sl, blend(i.ink3, base, 0.15f));
        for (Slot sl : {r.active, r.button_active}) fill(sl, blend(i.ink3, text, 0.15f));
        for (Slot sl : {r.foreground, r.button_foreground}) fill(sl, i.on);
    }
    const std::pair<Slot, std::size_t> bases[] = {{Slot::BaseRed, 1}, {Slot::BaseGreen, 2}, {Slot::BaseYellow, 3}, {Slot::BaseBlue, 4}, {Slot::BaseMagenta, 5}, {Slot::BaseCyan, 6}};
    for (auto [slot, ansi] : bases) colour(slot, clear_ink(base, t.foreground, rgb_of(t.ansi[ansi]), 4.5f));
}

}  // namespace

// A null window is allowed: the globals are still set, and the two window steps are skipped.
void apply_theme(lorv::ui::Window* window, lorv::ui::App& app) {
    const Config* configured = app.try_global<Config>();
    const Config config = configured ? *configured : Config{};

    // 1. Native appearance, first half.
    const bool follow = config.theme_follow_system;
    // An open system file dialog also hands the appearance back to the system, but only following
    // the system records SystemAppearance. With a dialog alone, the chosen theme is not changed by
    // it.
    const bool left_to_system = follow || SYSTEM_FILE_DIALOG_DEPTH.load(std::memory_order_acquire) != 0;
    if (left_to_system) {
        release_native_appearance(app);
        if (follow) app.set_global(SystemAppearance{app.appearance() == lorv::ui::Appearance::Dark});
    }
    // 2-4.
    const Theme theme = by_id(app, effective_preset_id(app));
    lorv_core::layout::machine::note_appearance(theme.dark);
    const bool blur = config.window_blur.value_or(theme.blur);
    // The user's setting wins, then the theme's, then fully opaque. With no setting and a theme
    // value of 0.9, translucent becomes true, provided the clamp leaves 0.9 as it is.
    const float opacity = clamp_opacity(config.window_opacity.value_or(theme.opacity.value_or(1.f)));
    const bool translucent = opacity < 1;
    // 5.
    if (!left_to_system) sync_native_appearance(app, theme.dark);
    // 6.
    const Neutrals n = theme.neutrals();
    const Surfaces surfaces = derive_surfaces(theme);
    // 7.
    if (window) apply_window_background(app, *window, blur);
    // 8-9.
    lorv::kit::Theme kit = app.has_global<lorv::kit::Theme>() ? lorv::kit::Theme::of(app)
                                                              : lorv::kit::Theme::stock(lorv::kit::ThemeMode::Light);
    // Must come before write_slots, which lays the theme's colours over the stock ones; the other
    // way round the stock palette could replace them.
    kit.apply_stock(theme.dark ? lorv::kit::ThemeMode::Dark : lorv::kit::ThemeMode::Light);
    // 10.
    if (window) window->platform_window().request_frame();
    // 11.
    app.set_global(derive_palette(theme, config.theme_legible_palette));
    app.set_global(ActiveBackground{theme.background_image, translucent, opacity, theme.background});
    app.set_global(surfaces);
    app.set_global(derive_accent(theme));
    app.set_global(derive_lanes(theme));
    // 12-13.
    if (!app.has_global<StockUiFont>()) app.set_global(StockUiFont{kit.font_family});
    const auto& family = config.ui_font_family;
    // A name made only of whitespace counts as unset. Any other is used as written, with its
    // surrounding spaces.
    const bool named = family && family->find_first_not_of(" \t\n\r\f\v") != std::string::npos;
    kit.font_family = named ? *family : app.try_global<StockUiFont>()->family;
    // 14-15.
    write_slots(kit, theme, n, surfaces, opacity);
    kit.radius = 8;
    kit.shadow = false;
    kit.list_active_highlight = true;
    kit.scrollbar = lorv::kit::ScrollbarMode::Scrolling;
    app.set_global(std::move(kit));
    // 17: the title-bar buttons are drawn by the window's own title area at
    // kTitleBarButtons; nothing to hand to the platform window here.
}

void apply_theme_to_all(lorv::ui::App& app) {
    auto ids = app.window_ids();
    if (ids.empty()) return apply_theme(nullptr, app);
    // The ids are a list taken beforehand, so each window is looked up again and passed over if it
    // is gone.
    for (lorv::ui::WindowId id : ids)
        if (lorv::ui::Window* w = app.window(id)) apply_theme(w, app);
}

}  // namespace lorv_app::theme
