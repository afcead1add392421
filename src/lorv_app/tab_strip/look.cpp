/*
 * Flattens theme slots and the optional surface palette into an AreaLook, and hands out text
 * measuring bound to one font. Direct slot colours are filled in first, because the blended fills
 * and resting inks at the end are computed from them. Both functions read the app on the calling
 * side and keep no state here.
 */
#include "lorv_app/tab_strip/look.hpp"

#include "lorv_app/theme/colour.hpp"
#include "lorv_app/theme/derived.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_text/text_system.hpp"

namespace lorv_app::tab_strip {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace th = lorv_app::theme;

AreaLook area_look(App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    AreaLook l;
    l.background = t.color(Slot::Background);
    l.foreground = t.color(Slot::Foreground);
    l.muted = t.color(Slot::MutedForeground);
    l.border = t.color(Slot::Border);
    l.accent = t.color(Slot::AccentBackground);
    l.accent_foreground = t.color(Slot::AccentForeground);
    l.active_text = t.color(Slot::TabActiveForeground);
    l.secondary_surface = t.color(Slot::SecondaryBackground);
    l.list_hover = t.color(Slot::ListHoverBackground);
    l.title_border = t.color(Slot::TitleBarBorder);
    l.sidebar_surface = t.color(Slot::SidebarBackground);
    l.family = t.font_family;
    // The chrome surface, the raised surface and the strong ink.
    th::Rgb chrome = th::from_hsla(l.background), raised = th::from_hsla(l.secondary_surface),
            ink = th::from_hsla(l.foreground), lifted = raised;
    // The four inputs are replaced together or not at all, so the fills below never blend a
    // palette colour with a theme fallback.
    if (const auto* s = app.try_global<th::Surfaces>()) {
        chrome = s->base;
        raised = s->surface3;
        ink = s->surface3_ink;
        lifted = s->base_tint_118;
    }
    l.active_fill = th::to_hsla(th::blend(raised, ink, 0.3f));
    l.hover_fill = th::to_hsla(th::blend(chrome, raised, 0.55f));
    l.resting_fill = th::to_hsla(lifted);
    l.added = th::resting_ink(t.color(Slot::BaseGreen), l.muted, l.secondary_surface);
    l.removed = th::resting_ink(t.color(Slot::BaseRed), l.muted, l.secondary_surface);
    return l;
}

lorv::text::MeasureFn measurer(App& app, const std::string& family, float weight, float size) {
    lorv::text::Font font;
    font.family = family;
    font.weight = weight;
    // The font is copied into the function, so `family` may go away, but `app` is held by
    // reference and must outlive the returned function.
    return [&app, font, size](std::string_view s) { return app.text_system().measure(s, font, size); };
}

}  // namespace lorv_app::tab_strip
