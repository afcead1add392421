// The Terminal page: the Shell group, then scrolling, the mouse, the bell
// and links. The scroll-speed slider and the file-link command input are
// kept by the overlay; everything else is read from the configuration on
// every frame.

#include <cstdio>

#include "lorv_app/settings/choices.hpp"
#include "lorv_app/settings/pages/blocks.hpp"
#include "lorv_app/settings/pages/pages.hpp"
#include "lorv_app/settings/pages/shell_group.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_kit/slider.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/pages/msg_ids.hpp"

namespace lorv_app::settings::pages {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
using lorv_core::config::Config;
using lorv_app::window::view::RootView;

namespace {

std::string tr(i18n::L10nKey k) { return std::string(i18n::t(k)); }
// Links open with Ctrl+click here.
std::string with_modifier(i18n::L10nKey k) { return i18n::fill_once(i18n::t(k), {{"modifier", "Ctrl"}}); }

constexpr float kScrollMin = 0.5f, kScrollMax = 5.0f, kScrollStep = 0.25f;
constexpr float kStoredMin = 0.1f, kStoredMax = 10.f;

AnyElement choice(PageScope& scope, std::string_view id) {
    if (const Choice* c = find_choice(id)) return choice_row(scope, *c);
    return AnyElement(div());
}

// Every pane of every tab of the window, hidden tabs included, takes the
// new mouse reporting at once.
void report_mouse_in_window(bool on, const WeakEntity<RootView>& root, App& app) {
    auto r = root.upgrade();
    if (!r) return;
    const auto* view = r->read(app);
    if (!view) return;
    const auto* state = view->state.read(app);
    if (!state) return;
    for (const auto& tab : state->tabs)
        for (const auto& pane : tab.pane.terminals())
            pane.update(app, [on](terminal::view::TerminalView& v, Context<terminal::view::TerminalView>& cx) {
                v.mouse_reporting_allowed = on;
                cx.notify();
            });
}

AnyElement scroll_speed(PageScope& scope, const Config& c) {
    const auto& t = lorv::kit::Theme::of(scope.app);
    auto root = scope.root;
    const float thumb = std::clamp(scope.state.scroll_speed_slider, kScrollMin, kScrollMax);
    auto slider = lorv::kit::Slider("term-scroll-speed")
                      .scale({kScrollMin, kScrollMax, false, kScrollStep})
                      .value(thumb)
                      .on_change([root](float v, float, Window& w, App& a) {
                          if (SettingsState* s = settings_of(a, w.id())) s->scroll_speed_slider = v;
                          write_config(root, a, [v](Config& x) { x.mouse_scroll_multiplier = std::clamp(v, kStoredMin, kStoredMax); });
                      });
    char label[32];
    std::snprintf(label, sizeof label, "%.2f×", static_cast<double>(c.mouse_scroll_multiplier));
    return AnyElement(div()
                          .flex()
                          .flex_row()
                          .items_center()
                          .gap(rems(0.75f))
                          .w(px(260))
                          .max_w(relative(1.f))
                          .child(AnyElement(div().flex_grow(1).min_w(px(0)).child(AnyElement(std::move(slider)))))
                          .child(AnyElement(div()
                                                .flex_none()
                                                .w(px(38))
                                                .text_right()
                                                .text_size(rems(0.875f))
                                                .text_color(t.color(Slot::Foreground))
                                                .child(AnyElement(text(label))))));
}

}  // namespace

AnyElement render_terminal_page(PageScope& scope) {
    const Config c = config_now(scope.app);
    auto page = div().id("settings-page").flex().flex_col().w_full();
    page.child(render_shell_group(scope));
    page.child(rule(scope));
    page.child(section_header(scope, tr(msg::SettingsSectionScrolling)));
    page.child(choice(scope, "term-scrollback"));
    page.child(settings_row(scope, tr(msg::SettingsScrollSpeed), tr(msg::SettingsScrollSpeedDescription), scroll_speed(scope, c)));
    page.child(switch_row(scope, tr(msg::SettingsSmoothScrolling), tr(msg::SettingsSmoothScrollingDescription), "term-smooth-scroll",
                          c.smooth_scroll, [](Config& x, bool v) { x.smooth_scroll = v; }));
    page.child(rule(scope));
    page.child(section_header(scope, tr(msg::SettingsSectionMouse)));
    page.child(switch_row(scope, tr(msg::SettingsFocusFollowsMouse), tr(msg::SettingsFocusFollowsMouseDescription),
                          "term-focus-follows", c.focus_follows_mouse, [](Config& x, bool v) { x.focus_follows_mouse = v; }));
    // The framework follows through the reapply, in every window at once.
    page.child(switch_row(scope, tr(msg::SettingsHideMouseWhileTyping), tr(msg::SettingsHideMouseDescription), "term-mouse-hide",
                          c.mouse_hide_while_typing, [](Config& x, bool v) { x.mouse_hide_while_typing = v; }));
    auto root = scope.root;
    page.child(switch_row(scope, tr(msg::SettingsReportMouseToApps), tr(msg::SettingsReportMouseDescription), "term-mouse-report",
                          c.mouse_reporting, [](Config& x, bool v) { x.mouse_reporting = v; },
                          [root](bool on, Window&, App& a) { report_mouse_in_window(on, root, a); }));
    page.child(choice(scope, "term-mouse-zoom"));
    page.child(rule(scope));
    page.child(section_header(scope, tr(msg::SettingsSectionBell)));
    page.child(choice(scope, "term-bell"));
    page.child(rule(scope));
    page.child(section_header(scope, tr(msg::SettingsSectionLinks)));
    page.child(switch_row(scope, tr(msg::SettingsDetectURLs), with_modifier(msg::SettingsDetectURLsDescription), "term-link-url",
                          c.link_url, [](Config& x, bool v) { x.link_url = v; }));
    page.child(switch_row(scope, tr(msg::SettingsForwardRemotePorts), tr(msg::SettingsForwardRemotePortsDescription),
                          "term-ssh-loopback-forward", c.ssh_loopback_forward, [](Config& x, bool v) { x.ssh_loopback_forward = v; }));
    page.child(choice(scope, "term-link-file-open"));
    if (c.link_file_open == lorv_core::config::LinkFileOpen::Command) {
        // The placeholders stay as written, braces and all.
        std::string description = i18n::fill_once(
            i18n::t(msg::SettingsLinkCommandDescription),
            {{"modifier", "Ctrl"}, {"path", "{path}"}, {"line", "{line}"}, {"column", "{column}"}});
        page.child(settings_row(scope, tr(msg::ChoiceCommand), std::move(description),
                                AnyElement(div().w(px(300)).max_w(relative(1.f)).child(scope.state.link_command_input))));
    }
    return AnyElement(std::move(page));
}

}  // namespace lorv_app::settings::pages
