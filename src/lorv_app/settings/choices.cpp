/*
 * Drives the segmented rows from one constant table, whose entries pair the functions that list
 * the options, find the selected one and store a clicked one. choice_row reads the configuration
 * through the first two and hands a click to choose. choose tries the store on a copy to see
 * whether anything changes, lets the entry's variant decide whether to write, and then runs the
 * same store on the live configuration. Option values are small indexes, so the three functions of
 * an entry must agree on their numbering.
 */
#include "lorv_app/settings/choices.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/services.hpp"
#include "lorv_app/settings/reapply.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

namespace lorv_app::settings {

namespace msg = lorv_app::i18n::msg;

namespace {

using namespace lorv::ui;
using lorv_core::config::Config;
namespace cfg = lorv_core::config;
namespace i18n = lorv_app::i18n;
using S = SettingsSection;
using O = std::vector<SegmentOption>;


SegmentOption opt(i18n::L10nKey label, std::size_t value) { return {std::string(i18n::t(label)), value}; }
SegmentOption fixed(std::string label, std::size_t value) { return {std::move(label), value}; }
// Stands for a stored number that is no preset. It has no value, as no index of the store
// functions would give that number back.
SegmentOption custom(std::string value) { return {i18n::t_fmt(msg::SettingsCustomValue, {{"value", value}}), std::nullopt}; }

// Uses the enumerator's own number as the option value, so the enum must keep its enumerators in
// the order of the options. If two of them changed places, the row would mark one option while
// store wrote the other.
template <class E>
std::optional<std::size_t> position(E e) {
    return static_cast<std::size_t>(e);
}

// The index of a number among the presets: 10000 in kScrollbacks gives 1, while 25000 gives none,
// and the row then adds a custom option.
template <std::size_t N>
std::optional<std::size_t> preset_of(std::uint64_t v, const std::array<std::uint64_t, N>& presets) {
    auto it = std::ranges::find(presets, v);
    if (it == presets.end()) return std::nullopt;
    return std::size_t(it - presets.begin());
}

// The index in these arrays is the option value, so the labels listed in the table below must
// follow the same order.
constexpr std::array<std::uint64_t, 3> kScrollbacks{1000, 10000, 100000};
constexpr std::array<std::uint64_t, 4> kThresholds{5, 10, 30, 60};

// Lambdas without captures turn into plain function pointers, so an entry holds no state and works
// only from the Config it is given. Pointers to entries stay valid for the whole run, which
// choice_row needs for its click handler.
const Choice kChoices[] = {
    {"wd-strategy", S::Terminal, msg::SettingsStartIn, msg::SettingsDescriptionWhatAFreshShellStartsIn,
     [](const Config&) { return O{opt(msg::ChoiceInherit, 0), opt(msg::ChoiceHome, 1), opt(msg::ChoiceCustom, 2)}; },
     [](const Config& c) { return position(c.working_directory.strategy); },
     [](Config& c, std::size_t v) {
         c.working_directory.strategy = v == 0 ? cfg::WdStrategy::Inherit : v == 1 ? cfg::WdStrategy::Home
                                                                                   : cfg::WdStrategy::Custom;
     },
     WriteVariant::WhenChanged},
    {"term-scrollback", S::Terminal, msg::SettingsScrollback, msg::SettingsScrollbackDescription,
     [](const Config& c) {
         O o{fixed(grouped_digits(1000), 0), fixed(grouped_digits(10000), 1), fixed(grouped_digits(100000), 2)};
         // A limit of 25000 adds a fourth option that shows 25,000, and selected then answers
         // none. With a preset stored the row has just three.
         if (!preset_of(c.scrollback_limit, kScrollbacks)) o.push_back(custom(grouped_digits(c.scrollback_limit)));
         return o;
     },
     [](const Config& c) { return preset_of(c.scrollback_limit, kScrollbacks); },
     [](Config& c, std::size_t v) {
         const std::uint64_t n = v < kScrollbacks.size() ? kScrollbacks[v] : Config{}.scrollback_limit;
         // The three presets already lie between 100 and 100000, so the clamp can only alter the
         // default that is taken for an index past them.
         c.scrollback_limit = std::clamp<std::uint64_t>(n, 100, 100000);
     },
     WriteVariant::Scrollback},
    {"term-mouse-zoom", S::Terminal, msg::SettingsZoomWithTheWheel, msg::SettingsDescriptionModifierThatMakesTheMouseWheel,
     // The platform modifier is the Super key on Linux.
     [](const Config&) { return O{fixed("Super", 0), fixed("Ctrl", 1), fixed("Alt", 2), opt(msg::SettingsOff, 3)}; },
     [](const Config& c) { return position(c.mouse_zoom_modifier); },
     [](Config& c, std::size_t v) {
         c.mouse_zoom_modifier = v == 0   ? cfg::MouseZoomModifier::Platform
                                 : v == 1 ? cfg::MouseZoomModifier::Ctrl
                                 : v == 2 ? cfg::MouseZoomModifier::Alt
                                          : cfg::MouseZoomModifier::None;
     },
     WriteVariant::Plain},
    {"term-bell", S::Terminal, msg::SettingsTerminalBell, msg::SettingsDescriptionHowABellGIsSignalled,
     [](const Config&) { return O{opt(msg::ChoiceOff, 0), opt(msg::ChoiceVisual, 1), opt(msg::ChoiceAudible, 2), opt(msg::ChoiceBoth, 3)}; },
     [](const Config& c) { return position(c.bell); },
     [](Config& c, std::size_t v) { c.bell = v <= 3 ? static_cast<cfg::BellMode>(v) : cfg::BellMode::Visual; },
     WriteVariant::Plain},
    {"term-link-file-open", S::Terminal, msg::SettingsOpenFilesWith, msg::SettingsDescriptionWhatAModifierClickedFileLink,
     [](const Config&) { return O{opt(msg::ChoiceDefaultApp, 0), opt(msg::ChoiceCommand, 1)}; },
     [](const Config& c) -> std::optional<std::size_t> { return c.link_file_open == cfg::LinkFileOpen::Command ? 1 : 0; },
     [](Config& c, std::size_t v) { c.link_file_open = v == 1 ? cfg::LinkFileOpen::Command : cfg::LinkFileOpen::System; },
     WriteVariant::Plain},
    {"wt-startup", S::WindowAndTabs, msg::SettingsStartupWindow, msg::SettingsDescriptionWindowStateWhenLorvLaunches,
     [](const Config&) { return O{opt(msg::ChoiceNormal, 0), opt(msg::ChoiceMaximized, 1), opt(msg::ChoiceFullscreen, 2)}; },
     [](const Config& c) { return position(c.startup_mode); },
     [](Config& c, std::size_t v) {
         c.startup_mode = v == 0 ? cfg::StartupMode::Normal : v == 1 ? cfg::StartupMode::Maximized
                                                                     : cfg::StartupMode::Fullscreen;
     },
     WriteVariant::Plain},
    {"wt-new-tab-pos", S::WindowAndTabs, msg::SettingsNewTabPosition, msg::SettingsDescriptionWhereAFreshlyOpenedTabIs,
     [](const Config&) { return O{opt(msg::ChoiceAfterCurrent, 0), opt(msg::ChoiceAtEnd, 1)}; },
     [](const Config& c) { return position(c.new_tab_position); },
     [](Config& c, std::size_t v) { c.new_tab_position = v == 0 ? cfg::NewTabPosition::AfterCurrent : cfg::NewTabPosition::End; },
     WriteVariant::Plain},
    {"wt-tab-bar-pos", S::WindowAndTabs, msg::SettingsTabBarPosition, msg::SettingsDescriptionShowTabsAsAHorizontalStrip,
     [](const Config&) { return O{opt(msg::ChoiceTop, 0), opt(msg::ChoiceLeft, 1)}; },
     [](const Config& c) { return position(c.tab_bar_position); },
     [](Config& c, std::size_t v) { c.tab_bar_position = v == 0 ? cfg::TabBarPosition::Top : cfg::TabBarPosition::Left; },
     WriteVariant::Plain},
    {"wt-sidebar-grouping", S::WindowAndTabs, msg::SettingsSidebarGrouping, msg::SettingsDescriptionGroupSidebarTabsByGitRepository,
     [](const Config&) { return O{opt(msg::ChoiceByRepo, 0), opt(msg::ChoiceByRepoOrFolder, 1), opt(msg::ChoiceFlat, 2)}; },
     [](const Config& c) { return position(c.sidebar_grouping); },
     [](Config& c, std::size_t v) {
         c.sidebar_grouping = v == 0 ? cfg::SidebarGrouping::Repo : v == 1 ? cfg::SidebarGrouping::RepoOrDirectory
                                                                           : cfg::SidebarGrouping::None;
     },
     WriteVariant::Plain},
    {"wt-notify", S::WindowAndTabs, msg::SettingsNotifyOnCommandFinish, msg::SettingsDescriptionDesktopAlertAfterALongForeground,
     [](const Config&) { return O{opt(msg::NotifyNever, 0), opt(msg::NotifyWhenUnfocused, 1), opt(msg::NotifyAlways, 2)}; },
     [](const Config& c) { return position(c.notify_on_command_finish); },
     [](Config& c, std::size_t v) {
         c.notify_on_command_finish = v == 0 ? cfg::NotifyMode::Never : v == 1 ? cfg::NotifyMode::Unfocused
                                                                               : cfg::NotifyMode::Always;
     },
     WriteVariant::Plain},
    {"wt-notify-threshold", S::WindowAndTabs, msg::SettingsNotifyThreshold, msg::SettingsDescriptionHowLongACommandMustRun,
     [](const Config& c) {
         O o{fixed("5s", 0), fixed("10s", 1), fixed("30s", 2), fixed("1m", 3)};
         // A stored 120 shows as 120s: custom values stay in seconds, though the preset 60 is
         // labelled 1m.
         if (!preset_of(c.notify_threshold_secs, kThresholds)) o.push_back(custom(std::to_string(c.notify_threshold_secs) + "s"));
         return o;
     },
     [](const Config& c) { return preset_of(c.notify_threshold_secs, kThresholds); },
     [](Config& c, std::size_t v) {
         const std::uint64_t n = v < kThresholds.size() ? kThresholds[v] : Config{}.notify_threshold_secs;
         c.notify_threshold_secs = std::clamp<std::uint64_t>(n, 1, 3600);
     },
     WriteVariant::Plain},
    {"wt-update-channel", S::About, msg::SettingsUpdateChannel, msg::SettingsDescriptionStableFollowsPublishedReleasesNightlyRebuilds,
     [](const Config&) { return O{opt(msg::ChoiceStable, 0), opt(msg::ChoiceNightly, 1)}; },
     [](const Config& c) { return position(c.update_channel); },
     [](Config& c, std::size_t v) { c.update_channel = v == 0 ? cfg::UpdateChannel::Stable : cfg::UpdateChannel::Nightly; },
     WriteVariant::UpdateChannel},
};

}  // namespace

std::string grouped_digits(std::uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, this one included, are a multiple of
        // three: in 25000 at i = 2, 5 - 2 = 3. Without the i > 0 test, 100000 would start with a
        // comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::span<const Choice> choices() { return kChoices; }

const Choice* find_choice(std::string_view id) {
    for (const Choice& c : kChoices)
        if (c.id == id) return &c;
    // An id that no entry has gives null, which the caller must test before choose or choice_row,
    // as both take a reference.
    return nullptr;
}

void choose(const Choice& choice, std::size_t value, const WeakEntity<lorv_app::window::view::RootView>& root, Window& window,
            App& app) {
    const auto* current = app.try_global<lorv_app::config::Config>();
    // A click can arrive after the root has gone; nothing is written then, nor while no
    // configuration is set.
    if (!current || !root.upgrade()) return;
    // Stored into a copy first, so the comparison is made before the live configuration is taken
    // for writing, which by itself makes the windows reapply.
    Config next = *current;
    choice.store(next, value);
    const bool changed = !(next == static_cast<const Config&>(*current));
    switch (choice.variant) {
        case WriteVariant::UpdateChannel:
            // Picking the channel already in use ends here, so the update state is neither dropped
            // nor checked again.
            if (!changed) return;
            break;
        case WriteVariant::WhenChanged:
            if (!changed) {
                // Taken for writing all the same: every window reapplies.
                app.update_global<lorv_app::config::Config>([](lorv_app::config::Config&, App&) {});
                return;
            }
            break;
        default: break;
    }
    if (choice.variant == WriteVariant::Scrollback) {
        // This window's panes take the limit now; its reapply then finds
        // nothing new, while the other windows apply it through theirs.
        record_emulator_options(window.id(), next, app);
        // The panes get next, as the live configuration still holds the old limit at this point.
        if (auto r = root.upgrade())
            if (const auto* view = r->read(app))
                if (const auto* s = view->state.read(app)) apply_terminal_config_to_panes(s->tabs, next, app);
    }
    // Stores again on the live configuration instead of assigning next, so only this setting is
    // written. It comes after the panes were served, because the write is what sets off the
    // reapply.
    lorv_app::config::change(app, [&](Config& c) { choice.store(c, value); });
    root.update(app, [&](lorv_app::window::view::RootView& r, Context<lorv_app::window::view::RootView>& cx) {
        if (choice.variant == WriteVariant::UpdateChannel) {
            // Runs after the write, so the check works with the new channel. The old channel's
            // results are dropped first, so that those of the new check cannot be lost with them.
            // Either service may be unset and is then passed over.
            auto& services = lorv_app::window::view::Services::of(app);
            if (services.forget_channel_updates) services.forget_channel_updates(r, window, cx);
            if (services.check_for_updates_now) services.check_for_updates_now(r, window, cx);
        }
        cx.notify();
    });
}

AnyElement choice_row(PageScope& scope, const Choice& choice) {
    const auto* c = scope.app.try_global<lorv_app::config::Config>();
    // Without a configuration the row shows the defaults, and choose ignores its clicks.
    const Config config = c ? Config(*c) : Config{};
    auto root = scope.root;
    // The click handler keeps this pointer after the call returns, so choice must outlive the row;
    // the entries of the table do.
    const Choice* which = &choice;
    auto control = segmented_full(
        std::string(choice.id), choice.options(config), choice.selected(config),
        [root, which](std::size_t v, Window& w, App& a) { choose(*which, v, root, w, a); }, scope.app);
    // Descriptions that name the link modifier name Ctrl, the one links
    // open with here.
    return settings_row(scope, std::string(i18n::t(choice.label)), i18n::fill_once(i18n::t(choice.description), {{"modifier", "Ctrl"}}),
                        std::move(control));
}

}  // namespace lorv_app::settings
