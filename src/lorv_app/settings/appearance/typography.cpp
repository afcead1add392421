/*
 * Builds the typography rows of the appearance page and carries out what their controls ask. The
 * rows are drawn from the configuration, apart from the terminal font size, which is read from the
 * window's state. Each control's callback holds only the window id and calls a setter. The setter
 * for the terminal font size changes the window's state; the others change the configuration first
 * and repaint after, so the next draw reads the new value. Lists with a Default entry number their
 * rows one higher than the font list, and family_at undoes that shift.
 */
#include "lorv_app/settings/appearance/typography.hpp"

#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/appearance/blocks.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/appearance/msg_ids.hpp"
#include "lorv_app/settings/appearance/state.hpp"
#include "lorv_app/settings/appearance/values.hpp"
#include "lorv_app/settings/appearance/window_ops.hpp"

namespace lorv_app::settings::appearance {

using namespace lorv::ui;
namespace cfg = lorv_core::config;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
using lorv_app::window::model::LorvApp;

namespace {

// Falls back to a default configuration when the application has none, so callers need not test
// for null. The static lasts for the whole run, which keeps the returned reference valid in that
// case.
const cfg::Config& typography_config(App& app) {
    static const cfg::Config kDefaults;
    const auto* c = app.try_global<lorv_app::config::Config>();
    return c ? *c : kDefaults;
}

// The family of a row behind a Default row: none for row 0 or past the end.
std::optional<std::string> family_at(const AppearanceState& st, std::size_t row) {
    // The Default entry shifts the list by one: row 2 is fonts[1], and with three fonts row 3 is
    // the last family, so the test is `>` and not `>=`.
    if (row == 0 || row > st.fonts.size()) return std::nullopt;
    return st.fonts[row - 1];
}

// The configured size is only the starting value. The window's own size replaces it, and it stays
// when the callback is not run.
float window_font_size(App& app, WindowId window) {
    float size = typography_config(app).font_size;
    with_window_state(app, window, [&](LorvApp& s, Context<LorvApp>&) { size = s.font_size; });
    return size;
}

// Goes to the window's state and writes no configuration itself, unlike the setters below.
void set_window_font_size(App& app, WindowId window, float size) {
    with_window_state(app, window, [&](LorvApp& s, Context<LorvApp>& cx) { s.set_font_size(size, cx); });
    repaint(app, window);
}

// Puts the Default label at row 0, the layout family_at expects; the two must change together.
std::vector<std::string> with_default(const std::string& first, const std::vector<std::string>& fonts) {
    std::vector<std::string> out{first};
    out.insert(out.end(), fonts.begin(), fonts.end());
    return out;
}

}  // namespace

void set_line_height(App& app, WindowId window, float height) {
    // Clamping comes before the lambda copies the value, so the clamped height is what gets saved,
    // whichever caller it came from.
    height = clamp_line_height(height);
    // Saved even when unchanged; every window's panes take it from the
    // configuration.
    lorv_app::config::change(app, [height](cfg::Config& c) { c.line_height = height; });
    repaint(app, window);
}

// An empty delta means reset, to the size of a fresh Config. Otherwise delta is added to the size
// configured now: within the limits, two clicks of +1 from 14 give 15 and then 16.
void step_ui_font_size(App& app, WindowId window, std::optional<float> delta) {
    const float now = typography_config(app).ui_font_size;
    const float v = clamp_ui_font_size(delta ? now + *delta : cfg::Config{}.ui_font_size);
    // At a limit the clamp gives back the present size, so nothing is saved or redrawn.
    if (v == now) return;
    lorv_app::config::change(app, [v](cfg::Config& c) { c.ui_font_size = v; });
    // The interface size is shared by the windows, so a repaint of the one whose settings are open
    // is not enough.
    app.refresh_windows();
    repaint(app, window);
}

// This list has no Default entry, so the row is the index itself: row 2 is fonts[2], where
// family_at would give fonts[1]. A row past the end, or a window without appearance state, changes
// nothing.
void choose_primary_family(App& app, WindowId window, std::size_t row) {
    const AppearanceState* st = appearance_of(app, window);
    if (!st || row >= st->fonts.size()) return;
    // The name is copied out first, so the edit does not depend on `st` while the configuration
    // changes.
    const std::string family = st->fonts[row];
    lorv_app::config::change(app, [&](cfg::Config& c) { c.font_family = family; });
    repaint(app, window);
}

void commit_font_family_emphasis(App& app, WindowId window, bool bold, std::size_t row) {
    const AppearanceState* st = appearance_of(app, window);
    if (!st) return;
    // Row 0 is the Default entry whatever language it was written in.
    const std::optional<std::string> family = family_at(*st, row);
    // `bold` picks which of the two keys is assigned; the other keeps its value. Default is stored
    // as none and not as the primary's present name, which would go stale when the primary
    // changes.
    lorv_app::config::change(app, [&](cfg::Config& c) { (bold ? c.font_family_bold : c.font_family_italic) = family; });
    repaint(app, window);
}

void choose_ui_family(App& app, WindowId window, std::size_t row) {
    const AppearanceState* st = appearance_of(app, window);
    if (!st) return;
    const std::optional<std::string> family = family_at(*st, row);
    // Two empty values compare equal, so picking Default while it is in force ends here, without a
    // save or a refresh of the windows.
    if (family == typography_config(app).ui_font_family) return;
    lorv_app::config::change(app, [&](cfg::Config& c) { c.ui_font_family = family; });
    app.refresh_windows();
    repaint(app, window);
}

void set_ligatures(App& app, WindowId window, bool on) {
    // The key is replaced as a whole by what ligature_features gives, not merged with its earlier
    // content.
    lorv_app::config::change(app, [on](cfg::Config& c) { c.font_features = ligature_features(on); });
    repaint(app, window);
}

void set_draw_bold(App& app, WindowId window, bool on) {
    // The key has to change before the terminals are notified, or they could draw again with the
    // old value.
    lorv_app::config::change(app, [on](cfg::Config& c) { c.draw_bold_font = on; });
    // The renderer reads the key as it draws bold cells.
    each_terminal(app, window, [](auto&, auto& vcx) { vcx.notify(); });
    repaint(app, window);
}

// The callbacks capture `id` by value because `scope` serves this render only; each is handed its
// own App when it runs.
AnyElement typography_section(PageScope& scope) {
    App& app = scope.app;
    const cfg::Config& c = typography_config(app);
    const WindowId id = scope.window.id();
    const AppearanceState* st = scope.state.appearance.get();
    // Without appearance state the font list is empty: the lists with a Default entry then offer
    // just that entry, and the primary list offers nothing.
    const std::vector<std::string> fonts = st ? st->fonts : std::vector<std::string>{};
    auto section = div().flex().flex_col();
    section.child(section_header(scope, std::string(i18n::t(msg::AppearanceTypography))));

    // Taken from the window and not from `c`, since a window can have a size that differs from the
    // configured one.
    const float size = window_font_size(app, id);
    section.child(settings_row(
        scope, std::string(i18n::t(msg::SettingsFontSize)), std::string(i18n::t(msg::AppearanceFontSizeDescription)),
        stepper(
            {"font-dec", "font-inc", "font-reset"}, shortest(size),
            {size, kMinFontSize, kMaxFontSize, 1, lorv_app::i18n::t_fmt(msg::AppearancePixelsValue, {{"size", shortest(size)}})},
            // Each click steps from the value of the moment: clicks can
            // come faster than frames.
            [id](Window&, App& a) { set_window_font_size(a, id, window_font_size(a, id) - 1); },
            [id](Window&, App& a) { set_window_font_size(a, id, window_font_size(a, id) + 1); },
            [id](Window&, App& a) { set_window_font_size(a, id, cfg::Config{}.font_size); }, scope.window, app)));
    // All three callbacks go through step_ui_font_size, with -1, +1 and no delta for the reset, so
    // clamping, saving and refreshing stay in one place.
    section.child(settings_row(
        scope, std::string(i18n::t(msg::AppearanceInterfaceFontSize)), std::string(i18n::t(msg::AppearanceInterfaceFontSizeDescription)),
        stepper(
            {"ui-font-dec", "ui-font-inc", "ui-font-reset"}, shortest(c.ui_font_size),
            {c.ui_font_size, kMinUiFontSize, kMaxUiFontSize, 1, lorv_app::i18n::t_fmt(msg::AppearancePixelsValue, {{"size", shortest(c.ui_font_size)}})},
            [id](Window&, App& a) { step_ui_font_size(a, id, -1.f); }, [id](Window&, App& a) { step_ui_font_size(a, id, 1.f); },
            [id](Window&, App& a) { step_ui_font_size(a, id, std::nullopt); }, scope.window, app)));
    // The chosen row must be counted with the Default entry included, as with_default lists the
    // rows and choose_ui_family reads them.
    section.child(settings_row(scope, std::string(i18n::t(msg::SettingsInterfaceFontFamily)),
                               std::string(i18n::t(msg::AppearanceInterfaceFontFamilyDescription)),
                               font_select("font-ui", with_default(std::string(i18n::t(msg::AppearanceDefaultSystemUiFont)), fonts), family_row(fonts, c.ui_font_family),
                                           [id](std::size_t row, Window&, App& a) { choose_ui_family(a, id, row); })));
    const float lh = c.line_height;
    // The callbacks step from the configuration at the click, not from `lh`, which is the value at
    // drawing time. With `lh` captured, two clicks before a new frame would count as one.
    section.child(settings_row(
        scope, std::string(i18n::t(msg::SettingsLineHeight)), std::string(i18n::t(msg::AppearanceLineHeightDescription)),
        stepper(
            {"lh-dec", "lh-inc", "lh-reset"}, two_decimals(lh), {lh, kMinLineHeight, kMaxLineHeight, kLineHeightStep, {}},
            [id](Window&, App& a) { set_line_height(a, id, step_hundredths(typography_config(a).line_height, -kLineHeightStep)); },
            [id](Window&, App& a) { set_line_height(a, id, step_hundredths(typography_config(a).line_height, kLineHeightStep)); },
            [id](Window&, App& a) { set_line_height(a, id, cfg::Config{}.line_height); }, scope.window, app)));
    // Stays empty when the configured family is not among the fonts, so no other row is marked in
    // its place. With fonts A, B and C and B configured it is 1, with nothing added for a Default
    // entry.
    std::optional<std::size_t> primary;
    if (auto it = std::ranges::find(fonts, c.font_family); it != fonts.end()) primary = std::size_t(it - fonts.begin());
    section.child(settings_row(scope, std::string(i18n::t(msg::SettingsFontFamily)), std::string(i18n::t(msg::AppearanceFontFamilyDescription)),
                               font_select("font-primary", fonts, primary, [id](std::size_t row, Window&, App& a) { choose_primary_family(a, id, row); })));
    // One label serves both the bold and the italic list, where row 0 is stored as none alike.
    const std::string default_primary(i18n::t(msg::AppearanceDefaultMatchPrimary));
    section.child(settings_row(scope, std::string(i18n::t(msg::SettingsBoldFont)), std::string(i18n::t(msg::AppearanceBoldFontDescription)),
                               font_select("font-bold", with_default(default_primary, fonts), family_row(fonts, c.font_family_bold),
                                           [id](std::size_t row, Window&, App& a) { commit_font_family_emphasis(a, id, true, row); })));
    section.child(settings_row(scope, std::string(i18n::t(msg::SettingsDrawBoldInBoldFont)), std::string(i18n::t(msg::AppearanceDrawBoldDescription)),
                               switch_control("draw-bold-font", c.draw_bold_font, [id](bool on, Window&, App& a) { set_draw_bold(a, id, on); })));
    // Mirrors the bold row; the `false` it passes sends the choice to font_family_italic.
    section.child(settings_row(scope, std::string(i18n::t(msg::SettingsItalicFont)), std::string(i18n::t(msg::AppearanceItalicFontDescription)),
                               font_select("font-italic", with_default(default_primary, fonts), family_row(fonts, c.font_family_italic),
                                           [id](std::size_t row, Window&, App& a) { commit_font_family_emphasis(a, id, false, row); })));
    // The switch's state is worked out from font_features at each draw. No separate flag is kept
    // that could disagree with the key.
    section.child(settings_row(scope, std::string(i18n::t(msg::SettingsFontLigatures)), std::string(i18n::t(msg::AppearanceLigaturesDescription)),
                               switch_control("font-ligatures", ligatures_on(c.font_features), [id](bool on, Window&, App& a) { set_ligatures(a, id, on); })));
    return AnyElement(std::move(section));
}

}  // namespace lorv_app::settings::appearance
