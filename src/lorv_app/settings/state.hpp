#pragma once
// The settings overlay of one window: present exactly while the window's
// settings are open, rebuilt from the configuration each time they open
// (nothing of it is kept). Every page writes its changes straight into
// the configuration. Interface thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lorv_app/settings/agent_hooks_state.hpp"
#include "lorv_app/settings/section.hpp"
#include "lorv_core/base/uuid.hpp"
#include "lorv_kit/text_input.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::settings::appearance {
struct AppearanceState;
}
namespace lorv_app::settings::ssh {
struct HostForm;
}
namespace lorv_app::settings::triggers {
struct TriggerForm;
}

namespace lorv_app::settings {

// Which theme the theme panel chooses while the theme follows the system:
// the one in force, the light one or the dark one.
enum class ThemeSlot : std::uint8_t { Current,
                                      Light,
                                      Dark };

// What the SSH page's list has selected: nothing, the shared defaults, or
// the host of `ssh_selected` (shown by its form).
enum class SshSelection : std::uint8_t { None,
                                         Defaults,
                                         Host };

// Where the content scrolls to show the first hit: the element holding it
// writes its place while the frame paints.
struct ScrollAnchor {
    std::shared_ptr<std::optional<lorv::ui::Bounds>> painted = std::make_shared<std::optional<lorv::ui::Bounds>>();
};

// A shortcut being recorded: the action, the keystrokes so far (each in
// its written form, oldest first), the window it listens in, and the
// interceptor that takes every keystroke of that window while it lasts.
struct Recording {
    std::string action;
    std::vector<std::string> keys;
    lorv::ui::WindowId window = 0;
    lorv::ui::Subscription interceptor;
    lorv::ui::Subscription focus_watch;
};

// An input whose placeholder is a catalogue text, and how to word it.
struct WordedPlaceholder {
    lorv::ui::WeakEntity<lorv::kit::TextInput> input;
    std::function<std::string()> words;
};

struct SettingsState {
    lorv::ui::FocusHandle focus = lorv::ui::FocusHandle::make();
    lorv::ui::Entity<lorv::kit::TextInput> search_input;
    lorv::ui::ScrollHandle content_scroll;
    lorv::ui::ScrollHandle ssh_master_scroll;
    lorv::ui::ScrollHandle ssh_detail_scroll;
    lorv::ui::ScrollHandle theme_panel_scroll;
    ScrollAnchor content_anchor;
    lorv::ui::Entity<lorv::kit::TextInput> theme_search;
    lorv::ui::Entity<lorv::kit::TextInput> ssh_host_filter;
    lorv::ui::Entity<lorv::kit::TextInput> ssh_quick_connect;
    // Names of the host groups folded on the SSH page.
    std::set<std::string> ssh_collapsed_groups;
    // The general pages' inputs, filled from the configuration at opening.
    lorv::ui::Entity<lorv::kit::TextInput> shell_program_input;
    lorv::ui::Entity<lorv::kit::TextInput> shell_args_input;
    lorv::ui::Entity<lorv::kit::TextInput> working_dir_input;
    lorv::ui::Entity<lorv::kit::TextInput> link_command_input;
    lorv::ui::Entity<lorv::kit::TextInput> http_proxy_input;
    // Every input above or in a form whose placeholder the language words.
    std::vector<WordedPlaceholder> placeholders;
    // The shortcut being recorded on the Keybindings page, and the notice
    // of the last recorded shortcut that took another action's keys.
    std::optional<Recording> recording;
    std::optional<std::string> keybinding_notice;
    // Looks the window's shells up again (the new-tab menu and the Shell
    // group's menu show a changed shell); set by the page as it draws.
    std::function<void(lorv::ui::App&)> refresh_window_shells;
    // A page with edits not saved yet (a host form) says so here; closing
    // the overlay asks before it drops them.
    std::function<bool(lorv::ui::App&)> has_unsaved_edits;
    std::vector<lorv::ui::Subscription> subscriptions;
    SettingsSection section = SettingsSection::Appearance;
    // Set by a change of the search or of the page; the next frame scrolls
    // to the first hit.
    bool hit_scroll_pending = false;
    // The anchor's place is known only once the frame that holds it has
    // painted: the frame after that one scrolls.
    bool scroll_to_anchor = false;
    bool theme_panel_open = false;
    ThemeSlot theme_panel_slot = ThemeSlot::Current;
    SshSelection ssh_selection = SshSelection::None;
    // Where the scroll-speed slider's thumb rests: the configured value at
    // opening, then what the slider reported.
    float scroll_speed_slider = 1;
    AgentHooksPage agents;
    lorv_core::base::Uuid ssh_selected;
    // The host being edited, and the password-trigger rule (at most one each).
    std::shared_ptr<ssh::HostForm> ssh_form;
    std::shared_ptr<triggers::TriggerForm> trigger_form;
    // Written by every frame: the window's width and the page column's.
    float window_width = 0;
    float content_width = 0;
    // Per frame: the first matching row has taken the anchor.
    bool first_hit_taken = false;
    // The Appearance page's fonts, language names and theme editor.
    std::shared_ptr<appearance::AppearanceState> appearance;
};

// The open overlays, one per window.
struct OpenSettings {
    std::map<lorv::ui::WindowId, std::unique_ptr<SettingsState>> windows;
    // The windows whose going is watched.
    std::set<lorv::ui::WindowId> watched;
};

// The window's overlay; null while it is closed.
SettingsState* settings_of(lorv::ui::App& app, lorv::ui::WindowId window);

}  // namespace lorv_app::settings
