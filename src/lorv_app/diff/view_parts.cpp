// The diff overlay's shared pieces: one paint's colours and fonts, and
// the plain rows and bodies every part of it draws.

#include "lorv_app/diff/view_parts.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::diff {

namespace {
using namespace lorv::ui;
using lorv::kit::Slot;
}  // namespace

// Copies the colours and fonts by value, so a `Look` does not follow a later theme change and has
// to be built again for the next paint.
Look look_of(App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    Look l;
    l.border = t.color(Slot::Border);
    l.background = t.color(Slot::Background);
    l.foreground = t.color(Slot::Foreground);
    l.muted_surface = t.color(Slot::MutedBackground);
    l.muted = t.color(Slot::MutedForeground);
    l.secondary = t.color(Slot::SecondaryBackground);
    l.selection = t.color(Slot::SelectionBackground);
    l.success = t.color(Slot::BaseGreen);
    l.warning = t.color(Slot::BaseYellow);
    l.danger = t.color(Slot::BaseRed);
    l.info = t.color(Slot::BaseBlue);
    // Alpha is forced to 1 so that these two fills cover what lies beneath them even where the
    // theme's colours are translucent.
    l.hover = t.color(Slot::ListHoverBackground).with_alpha(1);
    l.active_cell = t.color(Slot::SecondaryActiveBackground).with_alpha(1);
    l.ui_font = t.font_family;
    const auto* c = app.try_global<lorv_app::config::Config>();
    // Diff lines take the configured font; while no configuration is installed as a global, the
    // theme's monospace font stands in.
    l.line_font = c ? c->font_family : t.mono_font_family;
    return l;
}

std::string number(std::optional<std::uint32_t> n) { return n ? std::to_string(*n) : std::string(); }

Div padded(AnyElement e) { return div().w_full().p_x(rems(0.5f)).child(std::move(e)); }

AnyElement note_row(std::string text, const Look& l) {
    return AnyElement(padded(AnyElement(div().w_full().p_y(rems(0.25f)).p_x(px(10)).text_size(rems(0.75f)).text_color(l.muted).font_family(l.ui_font).whitespace_normal().child(std::move(text)))));
}

AnyElement message_body(std::string text, const Look& l) {
    // The outer box centres the text; the inner one's zero minimum width lets it shrink with a
    // narrow window, so long text wraps, and 640 px bounds it in a wide one.
    return AnyElement(div().flex_1().w_full().flex().items_center().justify_center().p_x(px(24)).text_size(rems(0.875f)).text_color(l.muted).font_family(l.ui_font).child(div().max_w(px(640)).min_w(px(0)).whitespace_normal().child(std::move(text))));
}

}  // namespace lorv_app::diff
