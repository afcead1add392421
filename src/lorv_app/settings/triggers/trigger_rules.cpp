#include "lorv_app/settings/triggers/trigger_rules.hpp"

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/ssh/host_model.hpp"
#include "lorv_app/settings/triggers/msg_ids.hpp"
#include "lorv_app/terminal/text/password_trigger.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/keychain.hpp"

namespace lorv_app::settings::triggers {

namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
namespace base_text = lorv_core::base::text;
namespace kc = lorv_core::config::keychain;

namespace {

constexpr std::uint64_t kDefaultCooldown = 1500;

std::string service() { return std::string(kc::kPasswordTriggerService); }

std::string could_not_save(const std::string& account) {
    return i18n::fill_once(i18n::t(msg::TriggerCouldNotSave), {{"account", account}});
}

}  // namespace

TriggerCheck check_trigger(const TriggerTexts& t, bool editing, bool has_secret) {
    auto fail = [](i18n::L10nKey id) { return TriggerCheck{std::nullopt, std::string(i18n::t(id))}; };
    PasswordTrigger r;
    r.name = std::string(base_text::trim(t.name));
    r.pattern = std::string(base_text::trim(t.pattern));
    r.credential = std::string(base_text::trim(t.credential));
    r.regex = t.regex;
    r.send_enter = t.send_enter;
    r.enabled = t.enabled;
    if (r.pattern.empty()) return fail(msg::TriggerNeedsPattern);
    if (r.credential.empty()) return fail(msg::TriggerNeedsCredential);
    if (r.regex && !lorv_app::terminal::text::trigger_pattern_compiles(r.pattern)) return fail(msg::TriggerBadRegex);
    if (base_text::trim(t.cooldown).empty())
        r.cooldown_ms = kDefaultCooldown;
    else if (auto ms = lorv_app::settings::ssh::parse_u64(t.cooldown))
        r.cooldown_ms = *ms;
    else
        return fail(msg::TriggerBadCooldown);
    if (t.secret.empty() && !editing && !has_secret) return fail(msg::TriggerNeedsSecret);
    return {r, std::nullopt};
}

bool credential_used_elsewhere(const std::vector<PasswordTrigger>& rules, const std::string& credential,
                               std::optional<std::size_t> except) {
    for (std::size_t i = 0; i < rules.size(); ++i)
        if (i != except && rules[i].credential == credential) return true;
    return false;
}

std::vector<SecretStep> save_steps(const PasswordTrigger& rule, const std::string& secret, const std::string& initial,
                                   bool has_secret, const std::vector<PasswordTrigger>& rules,
                                   std::optional<std::size_t> editing) {
    std::vector<SecretStep> steps;
    const bool renamed = !initial.empty() && initial != rule.credential;
    if (!secret.empty())
        steps.push_back({.service = service(), .account = rule.credential, .secret = secret, .failure = could_not_save(rule.credential)});
    else if (renamed && has_secret)
        steps.push_back({.service = service(), .account = rule.credential, .move_from = initial, .keep_source = true, .failure = could_not_save(rule.credential)});
    if (renamed && !credential_used_elsewhere(rules, initial, editing))
        steps.push_back({.service = service(), .account = initial});
    return steps;
}

std::optional<SecretStep> delete_step(const std::vector<PasswordTrigger>& rules, std::size_t index) {
    if (index >= rules.size() || base_text::trim(rules[index].credential).empty()) return std::nullopt;
    if (credential_used_elsewhere(rules, rules[index].credential, index)) return std::nullopt;
    return SecretStep{.service = service(), .account = rules[index].credential};
}

std::string rule_label(const PasswordTrigger& rule) { return base_text::is_blank(rule.name) ? rule.pattern : rule.name; }

}  // namespace lorv_app::settings::triggers
