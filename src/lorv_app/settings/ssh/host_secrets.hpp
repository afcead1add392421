#pragma once
// What saving, deleting and forgetting a host do to the saved profiles and
// to the keychain. A plan is worked out on the interface thread from the
// form and the configuration; its keychain steps then run on background
// work (the Secret Service may wait for the user to unlock it), and their
// failures come back as the texts the window shows. A password belongs to
// an endpoint ("lorv-ssh", {user}@{host}:{port}), shared by every profile
// with that endpoint; a passphrase to a key file's contents ("lorv-ssh-key",
// the SHA-512 of the file), shared by every profile using that key.

#include <optional>
#include <string>
#include <vector>

#include "lorv_app/hosts/keychain.hpp"
#include "lorv_app/i18n/l10n_key.hpp"
#include "lorv_app/settings/ssh/host_model.hpp"

namespace lorv_app::settings::ssh {

// One keychain change. The account is given, or is the SHA-512 of the
// key file's contents.
struct SecretStep {
    std::string service = {};
    std::string account = {};
    std::optional<std::string> key_file = {};
    // None: the entry is removed.
    std::optional<std::string> secret = {};
    // A move: the secret stored under this account goes to `account` (the
    // source entry stays when `keep_source`); nothing when none is stored.
    std::optional<std::string> move_from = {};
    bool keep_source = false;
    // The message shown when the step fails ({error} filled in), with
    // {endpoint} or {key} already filled; none: a failure is ignored.
    std::optional<std::string> failure = {};
    bool operator==(const SecretStep&) const = default;
};

// Runs the steps in order; the failure texts of those that failed. With
// `stop_at_failure` the first step that fails with a text ends the run.
std::vector<std::string> run_secret_steps(lorv_app::hosts::CredentialStore& store, const std::vector<SecretStep>& steps,
                                          bool stop_at_failure = false);

// The first identity file that is a file (placeholders and "~" expanded),
// or the default keys under ~/.ssh when none is listed.
std::optional<std::string> first_readable_key_in(const std::vector<std::string>& identity_files, std::string_view host,
                                                 std::string_view user);

// The secrets shown when a form opens: the endpoint's password and the
// passphrase of its key; empty when none is stored or the keychain fails.
struct LoadedSecrets {
    std::string password;
    std::string passphrase;
};
LoadedSecrets load_secrets(lorv_app::hosts::CredentialStore& store, const std::optional<std::string>& endpoint,
                           const std::optional<std::string>& key_file);
// The endpoint account a form's password is read from; none for a blank host.
std::optional<std::string> password_account(const SshProfile& profile);

// What the form was loaded with: the endpoint and the secrets then.
struct Baseline {
    std::string user, host;
    std::uint16_t port = 22;
    std::string password;
    std::optional<std::string> passphrase_key;
    std::string passphrase;
};

struct SavePlan {
    std::vector<SshProfile> profiles;
    Uuid saved_id;
    std::vector<SecretStep> steps;
    // Shown at once (a passphrase without a key to keep it for).
    std::vector<std::string> messages;
    // The key the passphrase now belongs to.
    std::optional<std::string> passphrase_key;
};
// None while the form has errors.
std::optional<SavePlan> plan_save(const Collected& collected, const HostTexts& texts, const Baseline& baseline,
                                  std::vector<SshProfile> profiles);

// Saved profiles other than `id` that jump through it.
std::size_t jump_dependents(const std::vector<SshProfile>& profiles, const Uuid& id);
// Saved profiles other than `id` with the same user, host and port.
std::size_t endpoint_sharers(const std::vector<SshProfile>& profiles, const Uuid& id);

struct DeletePlan {
    std::vector<SshProfile> profiles;
    std::vector<SecretStep> steps;
};
// The profile gone and the secrets no other profile shares; none when no
// profile has the id.
std::optional<DeletePlan> plan_delete(const std::vector<SshProfile>& profiles, const Uuid& id);

// The endpoint's password removed, whoever else shares it.
std::optional<SecretStep> forget_step(const std::vector<SshProfile>& profiles, const Uuid& id);

}  // namespace lorv_app::settings::ssh
