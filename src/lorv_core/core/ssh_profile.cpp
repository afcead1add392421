#include "lorv_core/core/ssh_profile.hpp"

#include <fmt/format.h>

#include "lorv_core/core/json.hpp"
#include "lorv_core/core/log.hpp"
#include "lorv_core/core/unicode_space.hpp"

namespace lorv_core::core::ssh_profile {

SshProfile SshProfile::with_name(std::string name) {
    SshProfile p;
    p.name = std::move(name);
    return p;
}

void report_invalid_value(const json::Value& value, const Error& error) {
    log::warn("lorv_core::core::config", "ignoring invalid config value {}: {}; using default", json::dump(value),
              error.to_string());
}

Result<void> check_ssh_word(std::string_view what, std::string_view text) {
    if (text.empty()) return {};
    if (text.front() == '-' || text::contains_white_space(text) || text::contains_control(text))
        return fail(ErrorKind::InvalidInput,
                    fmt::format("invalid {} {}: it must not start with \"-\" or contain white space or control "
                                "characters",
                                what, json::dump(json::Value(std::string(text)))));
    return {};
}

}  // namespace lorv_core::core::ssh_profile

namespace lorv_core::core::json {

namespace {

using ssh_profile::SshProfile;

// Reads `key` of `obj` into `out` when present; absent keys keep `out`.
template <class M>
Result<void> read_key(const Value& obj, std::string_view key, M& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return {};
    auto r = Codec<M>::read(*it);
    if (!r) return std::unexpected(std::move(r.error()));
    out = std::move(*r);
    return {};
}

// The same for a tolerant key: a value that does not convert is reported and
// the default is kept.
template <class M>
void read_key_lenient(const Value& obj, std::string_view key, M& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    auto r = Codec<M>::read(*it);
    if (r) out = std::move(*r);
    else {
        ssh_profile::report_invalid_value(*it, r.error());
        out = M{};
    }
}

}  // namespace

Result<SshProfile> Codec<SshProfile>::read(const Value& v) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "struct SshProfile"));
    SshProfile p;
    p.proxy_jump = true;  // a stored profile without the key jumps through OpenSSH
    LORV_TRY_VOID(read_key(v, "id", p.id));
    LORV_TRY_VOID(read_key(v, "name", p.name));
    LORV_TRY_VOID(read_key(v, "group", p.group));
    LORV_TRY_VOID(read_key(v, "host", p.host));
    LORV_TRY_VOID(read_key(v, "port", p.port));
    LORV_TRY_VOID(read_key(v, "user", p.user));
    LORV_TRY_VOID(read_key(v, "jump_host", p.jump_host));
    LORV_TRY_VOID(read_key(v, "proxy_jump", p.proxy_jump));
    LORV_TRY_VOID(read_key(v, "hop_ready_prompt", p.hop_ready_prompt));
    LORV_TRY_VOID(read_key(v, "proxy_command", p.proxy_command));
    LORV_TRY_VOID(read_key(v, "socks_proxy", p.socks_proxy));
    LORV_TRY_VOID(read_key(v, "http_proxy", p.http_proxy));
    read_key_lenient(v, "auth", p.auth);
    LORV_TRY_VOID(read_key(v, "identity_files", p.identity_files));
    LORV_TRY_VOID(read_key(v, "agent_forward", p.agent_forward));
    LORV_TRY_VOID(read_key(v, "credential_ref", p.credential_ref));
    LORV_TRY_VOID(read_key(v, "forwards", p.forwards));
    LORV_TRY_VOID(read_key(v, "keepalive_interval_s", p.keepalive_interval_s));
    LORV_TRY_VOID(read_key(v, "keepalive_count_max", p.keepalive_count_max));
    LORV_TRY_VOID(read_key(v, "connect_timeout_s", p.connect_timeout_s));
    LORV_TRY_VOID(read_key(v, "ssh_options", p.ssh_options));
    LORV_TRY_VOID(read_key(v, "warn_on_close", p.warn_on_close));
    LORV_TRY_VOID(read_key(v, "skip_banner", p.skip_banner));
    LORV_TRY_VOID(read_key(v, "shell_integration", p.shell_integration));
    LORV_TRY_VOID(read_key(v, "remote_clipboard_write", p.remote_clipboard_write));
    LORV_TRY_VOID(read_key(v, "login_scripts", p.login_scripts));
    LORV_TRY_VOID(read_key(v, "x11", p.x11));
    LORV_TRY_VOID(read_key(v, "algorithms", p.algorithms));
    LORV_TRY_VOID(read_key(v, "verify_host_keys", p.verify_host_keys));
    // These reach the ssh command line (as the destination and as -J hops).
    LORV_TRY_VOID(ssh_profile::check_ssh_word("host", p.host));
    LORV_TRY_VOID(ssh_profile::check_ssh_word("user", p.user));
    return p;
}

Value Codec<SshProfile>::write(const SshProfile& p) {
    Value o = Value::object();
    o["id"] = to_value(p.id);
    o["name"] = p.name;
    o["group"] = to_value(p.group);
    o["host"] = p.host;
    o["port"] = p.port;
    o["user"] = p.user;
    o["jump_host"] = to_value(p.jump_host);
    o["proxy_jump"] = p.proxy_jump;
    if (p.hop_ready_prompt && !text::trim(*p.hop_ready_prompt).empty()) o["hop_ready_prompt"] = *p.hop_ready_prompt;
    o["proxy_command"] = to_value(p.proxy_command);
    o["socks_proxy"] = to_value(p.socks_proxy);
    o["http_proxy"] = to_value(p.http_proxy);
    o["auth"] = to_value(p.auth);
    o["identity_files"] = to_value(p.identity_files);
    o["agent_forward"] = p.agent_forward;
    o["credential_ref"] = to_value(p.credential_ref);
    o["forwards"] = to_value(p.forwards);
    o["keepalive_interval_s"] = to_value(p.keepalive_interval_s);
    o["keepalive_count_max"] = to_value(p.keepalive_count_max);
    o["connect_timeout_s"] = to_value(p.connect_timeout_s);
    if (!p.ssh_options.empty()) o["ssh_options"] = to_value(p.ssh_options);
    o["warn_on_close"] = to_value(p.warn_on_close);
    o["skip_banner"] = p.skip_banner;
    o["shell_integration"] = p.shell_integration;
    o["remote_clipboard_write"] = p.remote_clipboard_write;
    o["login_scripts"] = to_value(p.login_scripts);
    o["x11"] = p.x11;
    o["algorithms"] = to_value(p.algorithms);
    o["verify_host_keys"] = to_value(p.verify_host_keys);
    return o;
}

}  // namespace lorv_core::core::json
