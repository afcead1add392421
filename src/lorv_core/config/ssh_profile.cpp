#include "lorv_core/config/ssh_profile.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "lorv_core/base/json_keys.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_core::config::ssh_profile {

SshProfile SshProfile::with_name(std::string name) {
    SshProfile p;
    p.name = std::move(name);
    return p;
}

void report_invalid_value(const base::json::Value& value, const base::Error& error) { config::de_lenient(value, error); }

base::Result<void> check_ssh_word(std::string_view what, std::string_view text) {
    if (text.empty()) return {};
    if (text.front() == '-' || base::text::contains_white_space(text) || base::text::contains_control(text))
        return base::fail(base::ErrorKind::InvalidInput,
                          fmt::format("invalid {} {}: it must not start with \"-\" or contain white space or control "
                                      "characters",
                                      what, base::json::dump(base::json::Value(std::string(text)))));
    return {};
}

}  // namespace lorv_core::config::ssh_profile

namespace lorv_core::base::json {

using config::ssh_profile::SshProfile;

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
    read_key_lenient(v, "auth", p.auth, &config::ssh_profile::report_invalid_value);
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
    LORV_TRY_VOID(config::ssh_profile::check_ssh_word("host", p.host));
    LORV_TRY_VOID(config::ssh_profile::check_ssh_word("user", p.user));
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

}  // namespace lorv_core::base::json

namespace lorv_core::config::ssh_profile {

namespace {

bool is_ip_literal(std::string_view s) {
    std::string z(s);
    unsigned char buf[16];
    return inet_pton(AF_INET, z.c_str(), buf) == 1 || inet_pton(AF_INET6, z.c_str(), buf) == 1;
}

bool is_host_name(std::string_view s) {
    if (s.empty() || s.front() == '-') return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') return false;
    return true;
}

// The proxy host goes into a ProxyCommand that ssh hands to the shell: a
// host name or address stays as it is, anything else is quoted for sh.
std::string proxy_host_word(std::string_view host) {
    if (is_host_name(host) || is_ip_literal(host)) return std::string(host);
    std::string out = "'";
    for (char c : host) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    out += "'";
    return out;
}

std::optional<std::string> proxy_option(const SshProfile& p) {
    if (p.proxy_command) {
        auto cmd = base::text::trim(*p.proxy_command);
        if (!cmd.empty()) return fmt::format("ProxyCommand={}", cmd);
    }
    auto complete = [](const HostPort& hp) { return !hp.host.empty() && hp.port != 0; };
    if (p.socks_proxy) {
        if (!complete(*p.socks_proxy)) return std::nullopt;
        return fmt::format("ProxyCommand=nc -X 5 -x {}:{} %h %p", proxy_host_word(p.socks_proxy->host),
                           p.socks_proxy->port);
    }
    if (p.http_proxy && complete(*p.http_proxy))
        return fmt::format("ProxyCommand=nc -X connect -x {}:{} %h %p", proxy_host_word(p.http_proxy->host),
                           p.http_proxy->port);
    return std::nullopt;
}

std::string user_at(std::string_view user, std::string_view host) {
    if (user.empty()) return std::string(host);
    return fmt::format("{}@{}", user, host);
}

bool is_plain_word(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_' && c != '@') return false;
    return true;
}

std::optional<std::string> home_dir() {
    const char* h = std::getenv("HOME");
    if (!h || !*h || !base::text::is_valid_utf8(h)) return std::nullopt;
    return std::string(h);
}

bool equals_ascii_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::optional<std::uint16_t> parse_port(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty() || s.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::vector<std::string> SshProfile::expanded_identity_files() const {
    std::vector<std::string> out;
    out.reserve(identity_files.size());
    for (const auto& f : identity_files) out.push_back(expand_identity_placeholders(f, host, user));
    return out;
}

std::vector<std::string> host_key_options(const std::optional<bool>& host, bool global) {
    if (!host.value_or(global)) return {"-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null"};
    if (host) return {"-o", "StrictHostKeyChecking=ask"};
    return {};
}

std::vector<std::string> openssh_argv(const SshProfile& p, const std::vector<SshProfile>& profiles,
                                      bool verify_host_keys) {
    std::vector<std::string> args;
    if (p.port != 22) {
        args.emplace_back("-p");
        args.push_back(std::to_string(p.port));
    }
    for (auto& path : p.expanded_identity_files()) {
        args.emplace_back("-i");
        args.push_back(std::move(path));
    }
    if (p.agent_forward) args.emplace_back("-A");
    if (p.x11) args.emplace_back("-X");
    if (auto proxy = proxy_option(p)) {
        args.emplace_back("-o");
        args.push_back(std::move(*proxy));
    }
    if (p.proxy_jump) {
        std::set<base::Uuid> visited;
        auto hops = collect_proxy_jumps(p.jump_host, profiles, visited);
        if (!hops.empty()) {
            args.emplace_back("-J");
            args.push_back(fmt::format("{}", fmt::join(hops, ",")));
        }
    }
    auto option = [&](std::string_view key, const std::optional<std::uint32_t>& v) {
        if (!v) return;
        args.emplace_back("-o");
        args.push_back(fmt::format("{}={}", key, *v));
    };
    option("ConnectTimeout", p.connect_timeout_s);
    option("ServerAliveInterval", p.keepalive_interval_s);
    option("ServerAliveCountMax", p.keepalive_count_max);
    for (const auto& o : p.ssh_options) {
        auto norm = normalize_ssh_option(o);
        if (norm.empty()) continue;
        args.emplace_back("-o");
        args.push_back(std::move(norm));
    }
    // After the host's own options, which ssh lets win (its first value of
    // an option holds).
    for (auto& word : host_key_options(p.verify_host_keys, verify_host_keys)) args.push_back(std::move(word));
    // Whatever the destination holds, ssh must not read it as an option.
    args.emplace_back("--");
    args.push_back(user_at(p.user, p.host));
    return args;
}

std::vector<std::string> openssh_typed_argv(const SshProfile& p, const std::vector<SshProfile>& profiles,
                                            bool verify_host_keys) {
    auto args = openssh_argv(p, profiles, verify_host_keys);
    if (!args.empty()) args.back() = user_at(p.user, ssh_invoke_token(p));
    return args;
}

std::string ssh_invoke_token(const SshProfile& p) {
    auto n = base::text::trim(p.name);
    auto h = base::text::trim(p.host);
    bool h_address = is_ip_literal(h) || h.find('.') != std::string_view::npos;
    if (n.empty()) return std::string(h);
    if (is_plain_word(n) && h_address && n != h) return std::string(n);
    if (is_plain_word(h)) return std::string(h);
    if (is_plain_word(n)) return std::string(n);
    if (!h.empty()) return std::string(h);
    return std::string(n);
}

std::vector<std::string> collect_proxy_jumps(const std::optional<base::Uuid>& jump_id, const std::vector<SshProfile>& profiles,
                                             std::set<base::Uuid>& visited) {
    if (!jump_id || !visited.insert(*jump_id).second) return {};
    const SshProfile* found = nullptr;
    for (const auto& q : profiles)
        if (q.id == *jump_id) {
            found = &q;
            break;
        }
    if (!found) return {};
    auto hops = collect_proxy_jumps(found->jump_host, profiles, visited);
    std::string hop = user_at(found->user, found->host);
    if (found->port != 22) hop += fmt::format(":{}", found->port);
    hops.push_back(std::move(hop));
    return hops;
}

SshConnectPlan ssh_connect_plan(const SshProfile& p, const std::vector<SshProfile>& profiles) {
    if (!p.proxy_jump && p.jump_host) {
        for (const auto& j : profiles) {
            if (j.id != *p.jump_host) continue;
            auto dest = base::text::trim(p.host);
            if (dest.empty()) dest = base::text::trim(p.name);
            if (!dest.empty()) return SshConnectPlan{j, {std::string(dest)}, j.hop_ready_prompt};
            break;
        }
    }
    return SshConnectPlan{p, {}, std::nullopt};
}

std::string expand_identity_placeholders(std::string_view path, std::string_view host, std::string_view user) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%' || i + 1 == path.size()) {
            out.push_back(path[i]);
            continue;
        }
        char next = path[++i];
        if (next == 'h')
            out += host;
        else if (next == 'r')
            out += user;
        else if (next == '%')
            out.push_back('%');
        else {
            out.push_back('%');
            out.push_back(next);
        }
    }
    return expand_tilde(out);
}

std::string expand_tilde(std::string_view path) { return expand_tilde_with(path, home_dir()); }

std::string expand_tilde_with(std::string_view path, const std::optional<std::string>& home) {
    if (!home) return std::string(path);
    if (path == "~") return *home;
    if (!path.starts_with("~/")) return std::string(path);
    std::string out = *home;
    if (!out.ends_with('/')) out.push_back('/');
    out += path.substr(2);
    return out;
}

std::vector<std::string> default_identity_candidates() {
    auto home = home_dir();
    if (!home) return {};
    std::vector<std::string> out;
    for (const char* key : {"id_ed25519", "id_ecdsa", "id_rsa"})
        out.push_back(expand_tilde_with(fmt::format("~/.ssh/{}", key), home));
    return out;
}

std::string to_connect_string(const SshProfile& p) {
    std::string out;
    if (!p.user.empty()) out = p.user + "@";
    if (p.host.find(':') != std::string::npos)
        out += fmt::format("[{}]", p.host);
    else
        out += p.host;
    if (p.port != 22) out += fmt::format(":{}", p.port);
    return out;
}

std::string normalize_ssh_option(std::string_view raw) {
    auto t = base::text::trim(raw);
    if (t.empty() || t.find('=') != std::string_view::npos) return std::string(t);
    for (std::size_t i = 0; i < t.size();) {
        std::size_t len = 0;
        if (base::text::is_white_space(base::text::decode_utf8(t.substr(i), len))) {
            auto value = base::text::trim(t.substr(i));
            if (value.empty()) break;
            return fmt::format("{}={}", t.substr(0, i), value);
        }
        i += len;
    }
    return std::string(t);
}

base::Result<QuickConnect> parse_quick_connect(std::string_view raw) {
    auto bad = [] { return base::fail(base::ErrorKind::InvalidInput, "expected [user@]host[:port]"); };
    auto t = base::text::trim(raw);
    if (t.empty()) return bad();
    if (t.starts_with("ssh://") || t.starts_with("SSH://")) t.remove_prefix(6);
    QuickConnect qc;
    std::string_view rest = t;
    if (auto at = t.rfind('@'); at != std::string_view::npos) {
        if (at > 0) qc.user = std::string(t.substr(0, at));
        rest = t.substr(at + 1);
    }
    if (rest.empty()) return bad();
    std::string_view host;
    std::optional<std::string_view> port_text;
    if (rest.starts_with('[')) {
        auto close = rest.find(']');
        if (close == std::string_view::npos) return bad();
        host = rest.substr(1, close - 1);
        auto after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return bad();
            port_text = after.substr(1);
        }
    } else if (std::count(rest.begin(), rest.end(), ':') == 1) {
        auto colon = rest.find(':');
        host = rest.substr(0, colon);
        port_text = rest.substr(colon + 1);
    } else {
        host = rest;
    }
    if (port_text) {
        qc.port = parse_port(*port_text);
        if (!qc.port) return bad();
    }
    if (host.empty()) return bad();
    qc.host = std::string(host);
    if (qc.user) LORV_TRY_VOID(check_ssh_word("user", *qc.user));
    LORV_TRY_VOID(check_ssh_word("host", qc.host));
    return qc;
}

const SshProfile* find_jump_profile(std::string_view raw, const base::Uuid& own_id, const std::vector<SshProfile>& profiles) {
    auto t = base::text::trim(raw);
    if (t.empty()) return nullptr;
    for (const auto& p : profiles)
        if (p.id != own_id && p.name == t) return &p;
    auto qc = parse_quick_connect(t);
    if (!qc) return nullptr;
    for (const auto& p : profiles) {
        if (p.id == own_id || !equals_ascii_ci(p.host, qc->host)) continue;
        if (qc->user && p.user != *qc->user) continue;
        if (qc->port && p.port != *qc->port) continue;
        return &p;
    }
    return nullptr;
}

bool jump_text_names_self(std::string_view raw, std::string_view own_name, std::string_view own_host) {
    auto t = base::text::trim(raw);
    if (t.empty()) return false;
    if (t == own_name) return true;
    auto qc = parse_quick_connect(t);
    if (!qc) return false;
    auto host = base::text::trim(own_host);
    return !host.empty() && equals_ascii_ci(qc->host, host);
}

std::optional<base::Uuid> ensure_jumper_profile(std::string_view text, const base::Uuid& own_id, std::string_view own_name,
                                                std::string_view own_host, std::vector<SshProfile>& profiles) {
    if (jump_text_names_self(text, own_name, own_host)) return std::nullopt;
    if (const auto* found = find_jump_profile(text, own_id, profiles)) return found->id;
    auto stub = jumper_stub_from_text(text);
    if (!stub) return std::nullopt;
    profiles.push_back(std::move(*stub));
    return profiles.back().id;
}

std::optional<SshProfile> jumper_stub_from_text(std::string_view text) {
    auto qc = parse_quick_connect(text);
    if (!qc) return std::nullopt;
    SshProfile p = SshProfile::with_name(qc->host);
    p.host = qc->host;
    p.user = qc->user.value_or("");
    p.port = qc->port.value_or(22);
    return p;
}

std::vector<std::string> ssh_options_from_text(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        auto norm = normalize_ssh_option(line);
        if (!norm.empty()) out.push_back(std::move(norm));
    }
    return out;
}

}  // namespace lorv_core::config::ssh_profile
