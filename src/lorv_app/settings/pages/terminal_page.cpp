// The Terminal page: the Shell group, then scrolling, the mouse, the bell
// and links. The scroll-speed slider and the file-link command input are
// kept by the overlay; everything else is read from the configuration on
// every frame.

#include <cstdio>

#include "lorv_app/settings/choices.hpp"
#include "lorv_app/settings/pages/blocks.hpp"
#include "lorv_app/settings/pages/switches.hpp"
#include "lorv_app/settings/pages/pages.hpp"
#include "lorv_app/settings/pages/shell_group.hpp"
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
using lorv_app::window::view::RootView;
using lorv_core::config::Config;

namespace {

// The slider works on the narrower pair, 0.5 to 5 in steps of 0.25.
constexpr float kScrollMin = 0.5f, kScrollMax = 5.0f, kScrollStep = 0.25f;
// The bounds a write is clamped to are wider than the slider's own, so the slider's end points
// pass through unchanged.
constexpr float kStoredMin = 0.1f, kStoredMax = 10.f;

// The thumb and the figure beside it have different sources: the thumb follows the overlay's
// state, held to the slider's range, while the figure prints the configured multiplier as it is. A
// configured 8 therefore reads "8.00×", although the thumb can stand no further along than 5.
AnyElement scroll_speed(PageScope& scope, const Config& c) {
    const auto& t = lorv::kit::Theme::of(scope.app);
    auto root = scope.root;
    const float thumb = std::clamp(scope.state.scroll_speed_slider, kScrollMin, kScrollMax);
    char label[32];
    std::snprintf(label, sizeof label, "%.2f×", static_cast<double>(c.mouse_scroll_multiplier));
    auto slider = lorv::kit::Slider("term-scroll-speed")
                      .scale({kScrollMin, kScrollMax, false, kScrollStep})
                      .value(thumb)
                      .value_text(label)
                      .on_change([root](float v, float, Window& w, App& a) {
                          // The handler runs after this frame's scope has gone, so it looks the
                          // state up by window id instead of capturing it. The next frame places
                          // the thumb from this value. Without a state only the thumb's note is
                          // skipped and the write still happens.
                          if (SettingsState* s = settings_of(a, w.id())) s->scroll_speed_slider = v;
                          write_config(root, a, [v](Config& x) { x.mouse_scroll_multiplier = std::clamp(v, kStoredMin, kStoredMax); });
                      });
    // With a 16 px rem the slider gets 260 - 12 - 48 = 200 px. In a narrower column the whole
    // control shrinks to the column, and the zero minimum width lets the slider give way while the
    // figure keeps its room.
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
                                                // Room for "10.00×" in the interface font.
                                                .w(px(48))
                                                .text_right()
                                                .text_size(rems(0.875f))
                                                .text_color(t.color(Slot::Foreground))
                                                .child(AnyElement(text(label))))));
}

}  // namespace

// The order of the calls is the order on the page, and under a search it also decides the scroll
// target: the first matching header or row to be built takes the anchor. Moving a call can
// therefore change where the content scrolls to.
AnyElement render_terminal_page(PageScope& scope) {
    // One copy serves the scroll-speed figure and the link-command test below, so both show the
    // same configuration within a frame.
    const Config c = config_now(scope.app);
    auto page = div().id("settings-page").flex().flex_col().w_full();
    page.child(render_shell_group(scope));
    page.child(rule(scope));
    page.child(section_header(scope, tr(msg::SettingsSectionScrolling)));
    page.child(choice(scope, "term-scrollback"));
    // The label has to be the message the search index lists for this row, because its keywords
    // are found by comparing the translated labels.
    page.child(settings_row(scope, tr(msg::SettingsScrollSpeed), tr(msg::SettingsScrollSpeedDescription), scroll_speed(scope, c)));
    page.child(switch_row(scope, "term-smooth-scroll"));
    page.child(rule(scope));
    page.child(section_header(scope, tr(msg::SettingsSectionMouse)));
    page.child(switch_row(scope, "term-focus-follows"));
    page.child(switch_row(scope, "term-mouse-hide"));
    page.child(switch_row(scope, "term-mouse-report"));
    page.child(choice(scope, "term-mouse-zoom"));
    page.child(rule(scope));
    page.child(section_header(scope, tr(msg::SettingsSectionBell)));
    page.child(choice(scope, "term-bell"));
    page.child(rule(scope));
    page.child(section_header(scope, tr(msg::SettingsSectionLinks)));
    page.child(switch_row(scope, "term-link-url"));
    page.child(switch_row(scope, "term-ssh-loopback-forward"));
    page.child(choice(scope, "term-link-file-open"));
    // The command row exists only while files open with a command. Its input belongs to the
    // overlay's state, so leaving the row out of a frame does not destroy the input.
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
