#pragma once
// The settings overlay of one window: present exactly while the window's
// settings are open, rebuilt from the configuration each time they open
// (nothing of it is kept). Every page writes its changes straight into
// the configuration. Interface thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lorv_app/settings/section.hpp"
#include "lorv_core/base/uuid.hpp"
#include "lorv_kit/text_input.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::settings::ssh {
struct HostForm;
}
namespace lorv_app::settings::triggers {
struct TriggerForm;
}

namespace lorv_app::settings {

// Which theme the theme panel chooses while the theme follows the system:
// the one in force, the light one or the dark one.
enum class ThemeSlot : std::uint8_t { Current, Light, Dark };

// What the SSH page's list has selected: nothing, the shared defaults, or
// the host of `ssh_selected` (shown by its form).
enum class SshSelection : std::uint8_t { None, Defaults, Host };

// Where the content scrolls to show the first hit: the element holding it
// writes its place while the frame paints.
struct ScrollAnchor {
    std::shared_ptr<std::optional<lorv::ui::Bounds>> painted = std::make_shared<std::optional<lorv::ui::Bounds>>();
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
    lorv_core::base::Uuid ssh_selected;
    // The host being edited, and the password-trigger rule (at most one each).
    std::shared_ptr<ssh::HostForm> ssh_form;
    std::shared_ptr<triggers::TriggerForm> trigger_form;
    std::uint64_t agent_machine = 0;
    std::uint64_t agent_generation = 0;
    // Written by every frame: the window's width and the page column's.
    float window_width = 0;
    float content_width = 0;
    // Per frame: the first matching row has taken the anchor.
    bool first_hit_taken = false;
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
