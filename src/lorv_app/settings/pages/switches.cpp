/*
 * Holds the on/off settings of several pages in one table and draws and applies them from it. A
 * page asks switch_row for an id; the row reads its state from the configuration at each draw, and
 * a change goes through flip, which saves the value and then runs the entry's follow-up if it has
 * one. Adding a plain setting therefore takes a table entry and no new handler.
 */
#include "lorv_app/settings/pages/switches.hpp"

#include "lorv_app/settings/pages/blocks.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_kit/toggles.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/pages/msg_ids.hpp"

namespace lorv_app::settings::pages {

using namespace lorv::ui;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
using lorv_app::window::view::RootView;
using lorv_core::config::Config;
using S = SettingsSection;
using Root = WeakEntity<RootView>;

namespace {

// Every pane of every tab of the window, hidden tabs included, takes the
// new mouse reporting at once; other windows follow through their reapply.
void report_mouse_in_window(bool on, const Root& root, App& app) {
    // Each step can come up empty when the window or its state is gone, and then there are no
    // panes to tell.
    auto r = root.upgrade();
    const auto* view = r ? r->read(app) : nullptr;
    const auto* state = view ? view->state.read(app) : nullptr;
    if (!state) return;
    for (const auto& tab : state->tabs)
        for (const auto& pane : tab.pane.terminals())
            pane.update(app, [on](terminal::view::TerminalView& v, Context<terminal::view::TerminalView>& cx) {
                // The pane keeps its own copy of the setting, which is why saving the
                // configuration alone would not reach it here.
                v.mouse_reporting_allowed = on;
                cx.notify();
            });
}

// One use fills two neighbouring fields of a Switch, the reader and the writer, because the body
// is two lambdas parted by a comma. Both name the same configuration field, so a row can't read
// one setting and write another.
#define LORV_KEY(field) [](const Config& c) { return c.field; }, [](Config& c, bool v) { c.field = v; }

// The last field of an entry is the follow-up that flip runs after saving; nullptr means that
// saving is enough. Ids must be unique: find_switch returns the first match, and switch_row uses
// the id for its toggle element as well.
const Switch kSwitches[] = {
    {"term-per-pane-history", S::Input, msg::SettingsPerPaneHistory, msg::SettingsPerPaneHistoryDescription, LORV_KEY(per_pane_history), nullptr},
    {"term-smart-select", S::Input, msg::SettingsSmartSelection, msg::SettingsSmartSelectionDescription, LORV_KEY(smart_select), nullptr},
    {"term-copy-on-select", S::Input, msg::SettingsCopyOnSelect, msg::SettingsCopyOnSelectDescription, LORV_KEY(copy_on_select), nullptr},
    {"term-clip-trim", S::Input, msg::SettingsTrimTrailingSpacesOnCopy, msg::SettingsTrimDescription,
     LORV_KEY(clipboard_trim_trailing_spaces), nullptr},
    {"term-option-as-alt", S::Input, msg::SettingsAltActsAsMeta, msg::SettingsAltActsAsMetaDescription, LORV_KEY(macos_option_as_alt),
     nullptr},
    {"term-smooth-scroll", S::Terminal, msg::SettingsSmoothScrolling, msg::SettingsSmoothScrollingDescription, LORV_KEY(smooth_scroll),
     nullptr},
    {"term-focus-follows", S::Terminal, msg::SettingsFocusFollowsMouse, msg::SettingsFocusFollowsMouseDescription,
     LORV_KEY(focus_follows_mouse), nullptr},
    // The framework's pointer hiding follows through the reapply, in every
    // window at once.
    {"term-mouse-hide", S::Terminal, msg::SettingsHideMouseWhileTyping, msg::SettingsHideMouseDescription,
     LORV_KEY(mouse_hide_while_typing), nullptr},
    {"term-mouse-report", S::Terminal, msg::SettingsReportMouseToApps, msg::SettingsReportMouseDescription, LORV_KEY(mouse_reporting),
     report_mouse_in_window},
    {"term-link-url", S::Terminal, msg::SettingsDetectURLs, msg::SettingsDetectURLsDescription, LORV_KEY(link_url), nullptr},
    {"term-ssh-loopback-forward", S::Terminal, msg::SettingsForwardRemotePorts, msg::SettingsForwardRemotePortsDescription,
     LORV_KEY(ssh_loopback_forward), nullptr},
    {"wt-remember-window", S::WindowAndTabs, msg::SettingsRememberWindowSizePosition, msg::SettingsRememberWindowDescription,
     LORV_KEY(remember_window_size), nullptr},
    {"wt-tray-icon", S::WindowAndTabs, msg::SettingsShowTrayIcon, msg::SettingsShowTrayIconDescription, LORV_KEY(show_tray_icon), nullptr},
    {"wt-sidebar-diff-preview", S::WindowAndTabs, msg::SettingsOpenDiffPreviewFromSidebarCounts, msg::SettingsDiffPreviewDescription,
     LORV_KEY(sidebar_diff_preview), nullptr},
    {"check-updates", S::About, msg::SettingsCheckForUpdatesOnLaunch, msg::SettingsCheckForUpdatesDescription, LORV_KEY(check_for_updates),
     nullptr},
    {"auto-download-updates", S::About, msg::SettingsDownloadUpdatesInTheBackground, msg::SettingsAutoDownloadDescription,
     LORV_KEY(auto_download_updates), nullptr},
};

#undef LORV_KEY

}  // namespace

std::span<const Switch> switches() { return kSwitches; }

// Gives null for an unknown id. A pointer it returns stays valid for the whole run, as the table
// is a static array.
const Switch* find_switch(std::string_view id) {
    for (const Switch& s : kSwitches)
        if (s.id == id) return &s;
    return nullptr;
}

// Saves first, so the follow-up runs with the new value already written. Turning term-mouse-report
// off stores false in mouse_reporting, then report_mouse_in_window passes false to the window's
// panes. Without a live root neither step happens.
void flip(const Switch& sw, bool value, const Root& root, App& app) {
    if (!root.upgrade()) return;
    write_config(root, app, [&](Config& c) { sw.store(c, value); });
    if (sw.after) sw.after(value, root, app);
}

AnyElement switch_row(PageScope& scope, std::string_view id) {
    const Switch* sw = find_switch(id);
    // An unknown id draws an empty element, so the rest of the page still appears.
    if (!sw) return AnyElement(div());
    auto root = scope.root;
    // The toggle is given its state from the configuration at each draw, so a value changed
    // elsewhere shows at the next one. The handler may keep sw, since it points into the static
    // table.
    auto toggle = lorv::kit::Toggle::switch_(ElementId(std::string(sw->id)))
                      .checked(sw->value(config_now(scope.app)))
                      .on_change([root, sw](bool on, Window&, App& a) { flip(*sw, on, root, a); });
    // Links open with Ctrl+click here.
    return settings_row(scope, std::string(i18n::t(sw->label)), i18n::fill_once(i18n::t(sw->description), {{"modifier", "Ctrl"}}),
                        AnyElement(std::move(toggle)));
}

}  // namespace lorv_app::settings::pages
