/*
 * Plans and carries out what a save, a delete or a forget does to stored secrets. The planning
 * functions touch no store: they return the new profile list and a list of SecretStep values,
 * which run_secret_steps later applies in order. Passwords are filed under an account made from
 * user, host and port, so profiles with the same endpoint share one entry. Passphrases are filed
 * under an account derived from the key file's contents, so they follow the key and not its path.
 * load_secrets reads both kinds with the same accounts.
 */
#include "lorv_app/settings/ssh/host_secrets.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/ssh/msg_ids.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/keychain.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_app::settings::ssh {

namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
namespace kc = lorv_core::config::keychain;
namespace base_text = lorv_core::base::text;

namespace {

// Key files are small; anything larger is not a private key.
constexpr std::size_t kMaxKeyFile = 1 << 20;

std::string account_of(const SshProfile& p) { return kc::endpoint_account(p.user, p.host, p.port); }

// An exact comparison of all three parts; host names differing only in case count as different
// endpoints.
bool same_endpoint(const SshProfile& a, std::string_view user, std::string_view host, std::uint16_t port) {
    return a.user == user && a.host == host && a.port == port;
}

lorv_core::base::Result<std::string> read_key(const std::string& path) {
    return lorv_core::platform::read_file(sp::expand_tilde(path).c_str(), kMaxKeyFile);
}

// Fills only the given placeholder and leaves {error} in the text, since the reason is not known
// until run_secret_steps has tried the step.
std::string failure_with(i18n::L10nKey id, std::string_view name, std::string_view value) {
    // {error} stays for the runner to fill.
    return i18n::fill_once(i18n::t(id), {{name, value}});
}

}  // namespace

std::vector<std::string> run_secret_steps(lorv_app::hosts::CredentialStore& store, const std::vector<SecretStep>& steps,
                                          bool stop_at_failure) {
    std::vector<std::string> failed;
    for (const auto& s : steps) {
        // Only a failure that produced a message counts here. A step without a failure text fails
        // silently and does not stop the run.
        if (stop_at_failure && !failed.empty()) break;
        std::string account = s.account;
        // The account of a key step is worked out when the step runs, from the file as it is then,
        // and replaces any account the step carries. If the file cannot be read there is no
        // account to use and the step is skipped.
        if (s.key_file) {
            auto bytes = read_key(*s.key_file);
            if (!bytes) {
                if (s.failure) failed.push_back(i18n::fill_once(*s.failure, {{"error", bytes.error().to_string()}}));
                continue;
            }
            account = kc::key_account_from_contents(*bytes);
        }
        if (s.move_from) {
            auto got = store.get(s.service, *s.move_from);
            if (!got) {
                if (s.failure) failed.push_back(i18n::fill_once(*s.failure, {{"error", got.error().to_string()}}));
                continue;
            }
            // The read worked but nothing is stored under the old account, so there is nothing to
            // move and this is no failure.
            if (!*got) continue;
            auto set = store.set(s.service, account, **got);
            if (!set) {
                if (s.failure) failed.push_back(i18n::fill_once(*s.failure, {{"error", set.error().to_string()}}));
                continue;
            }
            // The source is removed only after the copy was written; a failed write has already
            // left through continue, with the old entry still in place.
            if (!s.keep_source) (void)store.remove(s.service, *s.move_from);
            continue;
        }
        // A step without a secret is a removal.
        auto done = s.secret ? store.set(s.service, account, *s.secret) : store.remove(s.service, account);
        if (!done && s.failure) failed.push_back(i18n::fill_once(*s.failure, {{"error", done.error().to_string()}}));
    }
    return failed;
}

std::optional<std::string> first_readable_key_in(const std::vector<std::string>& files, std::string_view host,
                                                 std::string_view user) {
    std::vector<std::string> candidates;
    for (const auto& f : files) candidates.push_back(sp::expand_identity_placeholders(f, host, user));
    // The defaults are used only when no file is named. If files are named and none of them
    // exists, the result is none and not a default key.
    if (files.empty()) candidates = sp::default_identity_candidates();
    for (const auto& c : candidates) {
        // The error code overload keeps a path that cannot be examined from throwing; such a path
        // counts as no file and the next candidate is tried. The file is not opened here.
        std::error_code ec;
        // A folder (a path typed so far, "~") is no key.
        if (std::filesystem::is_regular_file(c, ec)) return c;
    }
    return std::nullopt;
}

std::optional<std::string> password_account(const SshProfile& p) {
    if (base_text::trim(p.host).empty()) return std::nullopt;
    return account_of(p);
}

LoadedSecrets load_secrets(lorv_app::hosts::CredentialStore& store, const std::optional<std::string>& endpoint,
                           const std::optional<std::string>& key_file) {
    LoadedSecrets out;
    // A missing entry and a failing store both leave the password at its default. The same holds
    // for the passphrase, where an unreadable key file has that effect too.
    if (endpoint)
        if (auto got = store.get(kc::kPasswordService, *endpoint); got && *got) out.password = **got;
    if (key_file)
        if (auto bytes = read_key(*key_file))
            if (auto got = store.get(kc::kKeyPassphraseService, kc::key_account_from_contents(*bytes)); got && *got)
                out.passphrase = **got;
    return out;
}

// The list is taken by value and edited as a copy, so the caller's profiles stay as they are until
// it adopts plan.profiles. A form with any error yields no plan.
std::optional<SavePlan> plan_save(const Collected& c, const HostTexts& t, const Baseline& b, std::vector<SshProfile> profiles) {
    if (c.errors.any()) return std::nullopt;
    SavePlan plan;
    SshProfile p = c.profile;
    const std::string jump(base_text::trim(t.jump_host));
    // An address was typed as jump host and collect left the id unset. The lookup below comes
    // after this call so that it can find a jump profile the call put into the list.
    if (!p.jump_host && !jump.empty()) p.jump_host = sp::ensure_jumper_profile(jump, p.id, p.name, p.host, profiles);
    // What the jumper fields say goes into the jump host; a blank field
    // never clears one of its values.
    if (p.jump_host)
        if (auto it = std::ranges::find(profiles, *p.jump_host, &SshProfile::id); it != profiles.end()) {
            if (auto u = base_text::trim(t.jumper_user); !u.empty()) it->user = std::string(u);
            if (auto port = parse_port(t.jumper_port)) it->port = *port;
            if (auto k = parse_u32(t.jumper_keepalive)) it->keepalive_interval_s = *k;
            if (auto options = sp::ssh_options_from_text(t.jumper_options); !options.empty()) it->ssh_options = std::move(options);
        }
    if (auto it = std::ranges::find(profiles, p.id, &SshProfile::id); it != profiles.end())
        *it = p;
    else
        profiles.push_back(p);

    // The password follows the endpoint; a cleared field removes it.
    const bool moved = p.user != b.user || p.host != b.host || p.port != b.port;
    const std::string& password = t.password;
    if (!b.password.empty() && (moved || password.empty()) && !base_text::trim(b.host).empty()) {
        // The list already holds this save's edits, so another profile still using the old
        // endpoint keeps the shared password.
        const bool shared = std::ranges::any_of(profiles, [&](const SshProfile& o) {
            return o.id != p.id && same_endpoint(o, b.user, b.host, b.port);
        });
        if (!shared) {
            const std::string account = kc::endpoint_account(b.user, b.host, b.port);
            plan.steps.push_back({.service = std::string(kc::kPasswordService), .account = account, .failure = failure_with(msg::SshCouldNotForget, "endpoint", account)});
        }
    }
    // An unchanged password at an unchanged endpoint is already stored, so no write is planned for
    // it.
    if (!password.empty() && (password != b.password || moved) && !base_text::trim(p.host).empty()) {
        const std::string account = account_of(p);
        plan.steps.push_back({.service = std::string(kc::kPasswordService), .account = account, .secret = password, .failure = failure_with(msg::SshCouldNotSavePassword, "endpoint", account)});
    }
    // The passphrase belongs to the key it unlocks.
    plan.passphrase_key = first_readable_key_in(p.identity_files, p.host, p.user);
    if (t.passphrase != b.passphrase) {
        if (!plan.passphrase_key) {
            // Without a key file there is no account to file the passphrase under. The save still
            // goes ahead with a message; clearing the field needs none.
            if (!t.passphrase.empty()) plan.messages.emplace_back(i18n::t(msg::SshNameAKeyFirst));
        } else {
            // Left unset for a cleared field, which makes the step a removal.
            std::optional<std::string> secret;
            if (!t.passphrase.empty()) secret = t.passphrase;
            plan.steps.push_back({.service = std::string(kc::kKeyPassphraseService), .key_file = *plan.passphrase_key, .secret = std::move(secret), .failure = failure_with(msg::SshCouldNotSavePassphrase, "key", *plan.passphrase_key)});
        }
    }
    plan.profiles = std::move(profiles);
    plan.saved_id = p.id;
    return plan;
}

std::size_t jump_dependents(const std::vector<SshProfile>& profiles, const Uuid& id) {
    // An unset jump_host never equals an id, so profiles without a jump host are not counted.
    return static_cast<std::size_t>(
        std::ranges::count_if(profiles, [&](const SshProfile& o) { return o.id != id && o.jump_host == id; }));
}

std::size_t endpoint_sharers(const std::vector<SshProfile>& profiles, const Uuid& id) {
    const SshProfile* p = find_profile(profiles, id);
    // An unknown id gives 0, the same as a host that shares its endpoint with nobody.
    if (!p) return 0;
    return static_cast<std::size_t>(std::ranges::count_if(
        profiles, [&](const SshProfile& o) { return o.id != id && same_endpoint(o, p->user, p->host, p->port); }));
}

std::optional<DeletePlan> plan_delete(const std::vector<SshProfile>& profiles, const Uuid& id) {
    const SshProfile* p = find_profile(profiles, id);
    if (!p) return std::nullopt;
    DeletePlan plan;
    // The steps of a delete carry no failure text, so run_secret_steps passes over their failures
    // without a message.
    if (endpoint_sharers(profiles, id) == 0)
        plan.steps.push_back({.service = std::string(kc::kPasswordService), .account = account_of(*p)});
    std::set<std::string> others;
    for (const auto& o : profiles)
        if (o.id != id)
            for (auto& f : o.expanded_identity_files()) others.insert(std::move(f));
    // Compared as expanded paths, so two spellings that expand to the same path count as one key.
    // A passphrase is kept while another profile lists that file.
    for (const auto& f : p->expanded_identity_files())
        if (!others.contains(f))
            plan.steps.push_back({.service = std::string(kc::kKeyPassphraseService), .key_file = f});
    for (const auto& o : profiles)
        if (o.id != id) plan.profiles.push_back(o);
    return plan;
}

std::optional<SecretStep> forget_step(const std::vector<SshProfile>& profiles, const Uuid& id) {
    const SshProfile* p = find_profile(profiles, id);
    if (!p) return std::nullopt;
    const std::string account = account_of(*p);
    // Having no secret, the step removes the entry. Sharers are not looked at here: other profiles
    // with this endpoint lose the password too, and endpoint_sharers tells how many there are.
    return SecretStep{.service = std::string(kc::kPasswordService), .account = account, .failure = failure_with(msg::SshCouldNotForget, "endpoint", account)};
}

}  // namespace lorv_app::settings::ssh
