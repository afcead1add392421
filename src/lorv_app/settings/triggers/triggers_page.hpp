#pragma once
// The Password triggers page: the rules in configuration order, each with
// its switch, Edit and Delete, and the form of one rule (a new one or the
// one edited) in their place while it is open. Nothing is written until
// Save; the keychain is asked on background work, the form busy meanwhile.

#include <optional>
#include <string>

#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/settings/rows.hpp"
#include "lorv_app/settings/triggers/trigger_rules.hpp"
#include "lorv_kit/text_input.hpp"

namespace lorv_app::settings::triggers {

using Input = lorv::ui::Entity<lorv::kit::TextInput>;

struct TriggerForm {
    std::optional<std::size_t> editing;
    std::string initial_credential;
    Input name, pattern, credential, secret, cooldown;
    bool regex = false, send_enter = true, enabled = true;
    bool has_secret = false;
    int busy = 0;
    std::vector<lorv::ui::Subscription> subscriptions;
};

lorv::ui::AnyElement render_triggers_page(PageScope& scope);

// Opens the form for a new rule (none) or the rule at `index`.
void open_trigger_form(lorv_app::window::view::RootView& root, RootCx& cx, std::optional<std::size_t> index);
// Checks and saves the open form; a problem shows as a notice and keeps it.
void save_trigger_form(lorv_app::window::view::RootView& root, lorv::ui::Window& window, RootCx& cx);
// Removes the rule at `index` (after the question) and its unused secret.
void delete_trigger(lorv_app::window::view::RootView& root, RootCx& cx, std::size_t index);

}  // namespace lorv_app::settings::triggers
