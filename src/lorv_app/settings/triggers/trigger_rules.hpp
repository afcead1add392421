#pragma once
// Password-trigger rules as the page edits them: the form's texts checked
// into a rule (the first problem named), and what a save or a deletion does
// to the keychain. A rule's secret lives under "lorv-password-trigger" with
// the rule's credential as the account; an entry goes only when no other
// rule uses its credential. Pure.

#include <optional>
#include <string>
#include <vector>

#include "lorv_app/settings/ssh/host_secrets.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_app::settings::triggers {

using lorv_app::settings::ssh::SecretStep;
using lorv_core::config::PasswordTrigger;

struct TriggerTexts {
    std::string name, pattern, credential, secret, cooldown;
    bool regex = false, send_enter = true, enabled = true;
};

struct TriggerCheck {
    std::optional<PasswordTrigger> rule;
    std::optional<std::string> error;  // the first problem, as shown
};
// `editing`: the form edits a saved rule; `has_secret`: one is stored for
// the credential the form opened with.
TriggerCheck check_trigger(const TriggerTexts& texts, bool editing, bool has_secret);

// What the keychain does when the rule is saved: the typed secret stored,
// or the stored one moved to a renamed credential; the old entry removed
// when no other rule (than the one at `editing`) uses it.
std::vector<SecretStep> save_steps(const PasswordTrigger& rule, const std::string& secret, const std::string& initial_credential,
                                   bool has_secret, const std::vector<PasswordTrigger>& rules,
                                   std::optional<std::size_t> editing);

// Whether a rule other than the one at `except` uses the credential.
bool credential_used_elsewhere(const std::vector<PasswordTrigger>& rules, const std::string& credential,
                               std::optional<std::size_t> except);

// The rule at `index` gone; the step that removes its secret when no other
// rule uses it.
std::optional<SecretStep> delete_step(const std::vector<PasswordTrigger>& rules, std::size_t index);

// A rule's row label: its name, or its pattern when the name is blank.
std::string rule_label(const PasswordTrigger& rule);

}  // namespace lorv_app::settings::triggers
