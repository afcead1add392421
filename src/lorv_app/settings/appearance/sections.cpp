/*
 * Builds the transparency, cursor and tab rows of the page and holds the handlers their controls
 * call. The rows are drawn from the configuration and the theme in force; a control's callback
 * keeps the window's id, changes the configuration through config::change and asks for a repaint,
 * so the next draw reads the new value back. Opacity and blur are optional keys, and while one is
 * empty the theme decides. The handlers for the cursor's shape and blink also act on the open
 * terminals themselves.
 */
#include "lorv_app/settings/appearance/sections.hpp"

#include <cmath>

#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/appearance/blocks.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/appearance/msg_ids.hpp"
#include "lorv_app/settings/appearance/values.hpp"
#include "lorv_app/settings/appearance/window_ops.hpp"
#include "lorv_app/settings/reapply.hpp"
#include "lorv_app/settings/segmented.hpp"
#include "lorv_app/theme/background.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_app/window/view/surfaces.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/slider.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::settings::appearance {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace cfg = lorv_core::config;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
using lorv_app::window::model::LorvApp;

namespace {

// In pixels; the row is also capped at its parent's full width, so it shrinks on a narrow page.
constexpr float kOpacityRowWidth = 260;
// A fixed width keeps the slider's length the same whatever the label says, so the thumb does not
// shift while it is dragged.
constexpr float kOpacityLabelWidth = 38;

// Falls back to a default configuration while no global one is set, so callers need no null check.
// The result is a reference to live data: take a copy, as set_cursor_style does, where it is used
// across other calls.
const cfg::Config& config_of(App& app) {
    static const cfg::Config kDefaults;
    const auto* c = app.try_global<lorv_app::config::Config>();
    return c ? *c : kDefaults;
}

lorv_app::theme::Theme theme_in_force(App& app) {
    return lorv_app::theme::by_id(app, lorv_app::theme::effective_preset_id(app));
}

// A switch row whose toggle stores one boolean of the configuration.
AnyElement flag_row(PageScope& scope, i18n::L10nKey label, i18n::L10nKey description, std::string id, bool cfg::Config::*key) {
    // The callback outlives this draw, so it captures the window's id and the member pointer by
    // value and nothing of the scope.
    const WindowId window = scope.window.id();
    const bool on = config_of(scope.app).*key;
    // The member pointer serves both ways: it reads the flag for the switch here and writes the
    // same flag in the callback, so a row cannot show one key and store another.
    return settings_row(scope, tr(label), tr(description), switch_control(std::move(id), on, [window, key](bool v, Window&, App& a) {
                            lorv_app::config::change(a, [&](cfg::Config& c) { c.*key = v; });
                            repaint(a, window);
                        }));
}

}  // namespace

// A stored false counts as configured: it keeps the blur off under a theme that asks for it. Only
// an empty key falls through to the theme.
bool effective_window_blur(App& app) { return config_of(app).window_blur.value_or(theme_in_force(app).blur); }

// An opacity of 0.8699999 becomes 86.99999, rounds to 87 and is stored as 0.87. The clamp comes
// after the rounding, so it has the last word on the stored value.
void set_window_opacity(App& app, WindowId window, float opacity) {
    // Kept in the hundredths the label shows, not the slider's step sum.
    const float o = clamp_window_opacity(std::round(opacity * 100.f) / 100.f);
    // Every window applies the theme again with it as the configuration changes.
    lorv_app::config::change(app, [o](cfg::Config& c) { c.window_opacity = o; });
    repaint(app, window);
}

// The flag is stored even when it equals the theme's own, and from then on a change of theme no
// longer changes the blur. follow_theme_transparency undoes that.
void set_window_blur(App& app, WindowId window, bool on) {
    lorv_app::config::change(app, [on](cfg::Config& c) { c.window_blur = on; });
    repaint(app, window);
}

// Both keys are emptied in a single change, so the configuration is not passed on with one of them
// still set. That also takes away the button that calls this, since it is drawn only while a key
// has a value.
void follow_theme_transparency(App& app, WindowId window) {
    lorv_app::config::change(app, [](cfg::Config& c) {
        c.window_opacity.reset();
        c.window_blur.reset();
    });
    repaint(app, window);
}

// The value is the segment's number from cursor_section: 0 is Block, 1 is Bar and anything else
// becomes Underline. The two mappings must be changed together.
void set_cursor_style(App& app, WindowId window, std::size_t value) {
    const cfg::CursorStyle style = value == 0 ? cfg::CursorStyle::Block : value == 1 ? cfg::CursorStyle::Bar
                                                                                     : cfg::CursorStyle::Underline;
    lorv_app::config::change(app, [style](cfg::Config& c) { c.cursor_style = style; });
    repaint(app, window);
    // The shape reaches this window's panes now, also when it is the one
    // they have.
    const cfg::Config copy = config_of(app);
    // The copy was taken after the change, so it carries the new shape. Being a value, it does not
    // depend on the global configuration while the panes are worked on.
    with_window_state(app, window, [&](LorvApp& s, Context<LorvApp>&) {
        apply_terminal_config_to_panes(s.tabs, copy, app);
        record_emulator_options(window, copy, app);
    });
}

// The terminals are touched whether blinking goes on or off, so a cursor caught in the hidden half
// of its blink is shown again when blinking stops.
void set_cursor_blink(App& app, WindowId window, bool on) {
    lorv_app::config::change(app, [on](cfg::Config& c) { c.cursor_blink = on; });
    repaint(app, window);
    // As typing does: the cursor shows and its blink starts over.
    each_terminal(app, window, [](auto& v, auto& vcx) {
        v.cursor_blink_visible = true;
        v.cursor_blink_hold = true;
        vcx.notify();
    });
}

// No delta stores the default of a fresh configuration. With a delta the stored interval is read
// at the time of the press, so quick presses add up instead of starting again from the value last
// drawn.
void step_blink_interval(App& app, WindowId window, std::optional<double> delta) {
    const double now = config_of(app).cursor_blink_interval_secs;
    // A stored interval that is not finite is not stepped but goes straight to the clamp; a finite
    // one is stepped first and clamped after, so a step past a bound is brought back.
    const double v = delta ? clamp_blink_interval(std::isfinite(now) ? step_hundredths(now, *delta) : now) : cfg::Config{}.cursor_blink_interval_secs;
    // Saved even at a bound.
    lorv_app::config::change(app, [v](cfg::Config& c) { c.cursor_blink_interval_secs = v; });
    repaint(app, window);
}

AnyElement render_window_section(PageScope& scope) {
    App& app = scope.app;
    const auto& th = lorv::kit::Theme::of(app);
    const cfg::Config& c = config_of(app);
    const WindowId window = scope.window.id();
    // The slider shows the opacity in force rather than the key, which is empty while the theme
    // decides.
    const float opacity = lorv_app::window::view::effective_window_opacity(app);
    auto section = div().flex().flex_col();
    section.child(section_header(scope, tr(msg::AppearanceTransparency)));
    // The slider takes what the label and the gap leave: with a rem of 16 px the gap is 12 px, so
    // 260 - 38 - 12 = 210 px. Its minimum width of 0 lets it shrink when the row is capped.
    auto control = div().flex().flex_row().items_center().gap(rems(0.75f)).w(px(kOpacityRowWidth)).max_w(relative(1));
    control.child(AnyElement(div().flex_1().min_w(px(0)).child(AnyElement(
        lorv::kit::Slider("window-opacity")
            .scale({kMinOpacity, kMaxOpacity, false, 0.01f})
            .value(opacity)
            .value_text(opacity_label(opacity))
            .on_change([window](float low, float, Window&, App& a) { set_window_opacity(a, window, low); })))));
    control.child(AnyElement(div()
                                 .w(px(kOpacityLabelWidth))
                                 .flex_none()
                                 .text_right()
                                 .whitespace_nowrap()
                                 .text_size(rems(0.875f))
                                 .text_color(th.color(Slot::Foreground))
                                 .child(AnyElement(text(opacity_label(opacity))))));
    section.child(settings_row(scope, tr(msg::SettingsOpacity), tr(msg::AppearanceOpacityDescription), AnyElement(std::move(control))));
    // The switch likewise shows the blur in force, so its first press turns the theme's value
    // round and stores the result.
    section.child(settings_row(scope, tr(msg::SettingsBlur), tr(msg::AppearanceBlurDescription),
                               switch_control("window-blur", effective_window_blur(app),
                                              [window](bool on, Window&, App& a) { set_window_blur(a, window, on); })));
    // Either key is enough to show the button, even when its value happens to equal the theme's.
    if (c.window_opacity || c.window_blur)
        section.child(AnyElement(div().flex().flex_row().p_y(rems(0.5f)).child(AnyElement(lorv::kit::Button("follow-theme-window").label(tr(msg::AppearanceFollowTheme)).outline().size(lorv::kit::ComponentSize::Small).on_click([window](const ClickEvent&, Window&, App& a) { follow_theme_transparency(a, window); })))));
    section.child(flag_row(scope, msg::SettingsDimInactivePanes, msg::AppearanceDimDescription, "dim-inactive-panes", &cfg::Config::dim_inactive_panes));
    return AnyElement(std::move(section));
}

AnyElement cursor_section(PageScope& scope) {
    App& app = scope.app;
    const cfg::Config& c = config_of(app);
    const WindowId window = scope.window.id();
    auto section = div().flex().flex_col();
    section.child(section_header(scope, tr(msg::AppearanceCursor)));
    // The reverse of the mapping in set_cursor_style; the numbers must also agree with those of
    // the three segments below.
    const std::size_t style = c.cursor_style == cfg::CursorStyle::Block ? 0 : c.cursor_style == cfg::CursorStyle::Bar ? 1
                                                                                                                      : 2;
    section.child(settings_row(scope, tr(msg::SettingsCursorShape), tr(msg::AppearanceCursorShapeDescription),
                               segmented_full(
                                   "cursor-style",
                                   {{tr(msg::AppearanceCursorBlock), 0}, {tr(msg::AppearanceCursorBar), 1}, {tr(msg::AppearanceCursorUnderline), 2}},
                                   style, [window](std::size_t v, Window&, App& a) { set_cursor_style(a, window, v); }, app)));
    section.child(settings_row(scope, tr(msg::SettingsCursorBlink), tr(msg::AppearanceCursorBlinkDescription),
                               switch_control("cursor-blink", c.cursor_blink, [window](bool on, Window&, App& a) { set_cursor_blink(a, window, on); })));
    // Both step buttons send the same step with opposite signs, and reset sends no delta, which
    // step_blink_interval takes as the default.
    section.child(settings_row(scope, tr(msg::SettingsBlinkInterval), tr(msg::AppearanceBlinkIntervalDescription),
                               stepper(
                                   {"cursor-blink-interval-dec", "cursor-blink-interval-inc", "cursor-blink-interval-reset"},
                                   seconds_text(c.cursor_blink_interval_secs), {c.cursor_blink_interval_secs, kMinBlink, kMaxBlink, kBlinkStep, {}},
                                   [window](Window&, App& a) { step_blink_interval(a, window, -kBlinkStep); },
                                   [window](Window&, App& a) { step_blink_interval(a, window, kBlinkStep); },
                                   [window](Window&, App& a) { step_blink_interval(a, window, std::nullopt); }, scope.window, app)));
    return AnyElement(std::move(section));
}

// A row here needs no handler of its own: flag_row reads and stores the member it is given. Each
// row has its own id and its own key.
AnyElement tabs_section(PageScope& scope) {
    auto section = div().flex().flex_col();
    section.child(section_header(scope, tr(msg::AppearanceTabs)));
    section.child(flag_row(scope, msg::SettingsShowUserHost, msg::AppearanceShowUserHostDescription, "tab-show-user-host", &cfg::Config::tab_show_user_host));
    section.child(flag_row(scope, msg::SettingsShowFolderName, msg::AppearanceShowFolderNameDescription, "tab-show-cwd-basename",
                           &cfg::Config::tab_show_cwd_basename));
    section.child(flag_row(scope, msg::SettingsShowGitBranch, msg::AppearanceShowGitBranchDescription, "tab-show-git-branch", &cfg::Config::tab_show_git_branch));
    section.child(flag_row(scope, msg::SettingsShowAgentIcon, msg::AppearanceShowAgentIconDescription, "tab-show-agent-icon", &cfg::Config::tab_show_agent_icon));
    return AnyElement(std::move(section));
}

}  // namespace lorv_app::settings::appearance
