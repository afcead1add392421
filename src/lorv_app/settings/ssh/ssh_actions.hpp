#pragma once
// What the SSH page's buttons and menus do beyond the form itself:
// importing ~/.ssh/config, connecting to a saved host (the overlay closes,
// a new SSH tab opens), duplicating, forgetting a password and deleting a
// host after a confirmation, and choosing another row (with a question
// first while the form holds unsaved edits).

#include <functional>

#include "lorv_app/settings/ssh/host_form.hpp"

namespace lorv_app::settings::ssh {

using RootView = lorv_app::window::view::RootView;

void import_ssh_config(RootView& root, lorv::ui::Window& window, RootCx& cx);
// The overlay closes and the profile opens in a new tab.
void connect_profile(RootView& root, lorv::ui::Window& window, RootCx& cx, const Uuid& id);
void duplicate_profile(RootView& root, lorv::ui::Window& window, RootCx& cx, const Uuid& id);
void ask_forget_password(RootView& root, lorv::ui::Window& window, RootCx& cx, const Uuid& id);
void ask_delete_profile(RootView& root, lorv::ui::Window& window, RootCx& cx, const Uuid& id);
// The deletion itself (after the question).
void delete_profile(RootView& root, lorv::ui::Window& window, RootCx& cx, const Uuid& id);
// The clipboard gets the host's [user@]host[:port].
void copy_address(lorv::ui::App& app, const Uuid& id);

// Runs `then` at once when the form holds no unsaved edits, else after the
// user agreed to discard them.
void unless_edits_kept(lorv::ui::Window& window, lorv::ui::App& app, lorv::ui::WeakEntity<RootView> root,
                       std::function<void(RootView&, lorv::ui::Window&, RootCx&)> then);

// The list's Defaults row: the form goes, Defaults is shown.
void select_defaults(RootView& root, RootCx& cx);

}  // namespace lorv_app::settings::ssh
