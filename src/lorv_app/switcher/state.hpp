#pragma once
// The state of one window's workspace switcher while it is up: the page
// (the list, or the create-workspace form), the search field, the
// keyboard's place in the two columns, an inline rename, the background
// panes, and the scroll positions. Kept per window; dropping it ends its
// subscriptions and inputs. Interface thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/servers/host_choices.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/text_input.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::window::view {
class RootView;
}

namespace lorv_app::switcher {

using lorv_core::config::session::WorkspaceId;

// A live pane of this computer's server that no workspace holds.
struct OrphanPane {
    std::string title;
    std::optional<std::string> cwd;
    std::optional<std::string> owner;
    std::uint64_t pane_id = 0;
    bool operator==(const OrphanPane&) const = default;
};

// The create-workspace form.
struct FormPage {
    std::string generated_name;
    std::optional<lorv_app::servers::HostChoice> host;  // none: this computer
    lorv::ui::Entity<lorv::kit::TextInput> name_input;
    lorv::ui::Entity<lorv::kit::TextInput> filter_input;
    std::size_t selected = 0;
    bool hosts_open = false;
};

// A question about one machine with a line to answer it: its password
// (the line hides what is typed) or its name.
struct AskPage {
    enum class Kind : std::uint8_t { Password,
                                     Name } kind = Kind::Password;
    lorv_core::config::session::RemoteTarget target;
    std::string machine;
    // The keychain account the password is saved under.
    std::string account;
    lorv::ui::Entity<lorv::kit::TextInput> input;
    // Escape goes back to the list when the switcher was up before.
    bool from_list = false;
};

struct Switcher {
    std::vector<OrphanPane> orphan_panes;
    std::vector<lorv::ui::Subscription> subscriptions;
    std::optional<FormPage> form;  // none: the list page
    std::optional<AskPage> ask;    // over either page
    lorv::ui::Entity<lorv::kit::TextInput> search;
    lorv::ui::ScrollHandle workspace_scroll;
    lorv::ui::ScrollHandle tab_scroll;
    std::optional<std::pair<WorkspaceId, lorv::ui::Entity<lorv::kit::TextInput>>> rename;
    std::size_t selection = 0;
    std::size_t tab_selection = 0;
    int column = 0;  // 0 workspaces, 1 tabs
    bool over_card = false;
    bool over_tab_column = false;
    // The selected row's menu, once a key (Menu, Shift+F10) asked for it.
    std::optional<lorv::ui::Entity<lorv::kit::MenuState>> row_menu;
    // The card keeps Tab among its own controls; `in_banners` while Tab
    // has taken the keyboard from the lists to the banners' buttons.
    lorv::ui::FocusHandle card_focus = lorv::ui::FocusHandle::make();
    bool in_banners = false;

    // The search text, trimmed and lower-cased.
    std::string text(lorv::ui::App& app) const;
};

// The switcher of a window, when it is up.
Switcher* switcher_of(lorv::ui::App& app, lorv::ui::WindowId window);
// Puts a fresh switcher up for the window (replacing one that was).
Switcher& put_switcher(lorv::ui::App& app, lorv::ui::WindowId window, Switcher s);
// Takes it down; true when there was one.
bool take_switcher(lorv::ui::App& app, lorv::ui::WindowId window);

// The root view of each window the switcher served, for the operations
// that belong to the view (the settings it opens).
using RootFn = std::function<void(lorv_app::window::view::RootView&, lorv::ui::Window&,
                                  lorv::ui::Context<lorv_app::window::view::RootView>&)>;
void note_root(lorv::ui::App& app, lorv::ui::WindowId window, lorv::ui::WeakEntity<lorv_app::window::view::RootView> root);
bool with_root(lorv::ui::App& app, lorv::ui::WindowId window, const RootFn& f);

}  // namespace lorv_app::switcher
