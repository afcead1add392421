/*
 * Converts between a saved profile and the texts and switches of the host form. texts_of and
 * flags_of fill the form; collect reads it back into a profile together with one optional problem
 * per checked field, and form_changed compares that profile with the saved one. The jump host is
 * an id in the profile but free text in the form, so it is looked up again in both directions.
 * Nothing here changes the saved list: an address typed as jump host is only accepted, and
 * plan_save later makes a profile for it.
 */
#include "lorv_app/settings/ssh/host_model.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/ssh/msg_ids.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::settings::ssh {

namespace msg = lorv_app::i18n::msg;
namespace base_text = lorv_core::base::text;
namespace i18n = lorv_app::i18n;

namespace {

template <class T>
std::optional<T> parse_unsigned(std::string_view raw) {
    std::string_view t = base_text::trim(raw);
    // std::from_chars accepts no leading plus, so one is taken off first. "+2222" reads as 2222,
    // while "+" alone leaves nothing and "++5" still has a sign in it; both are refused by the
    // digit test.
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty() || !std::ranges::all_of(t, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    T v{};
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // Digits alone can still overflow T. For 32 bits "4294967296" sets ec to result_out_of_range
    // and yields none instead of a wrapped value.
    if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
    return v;
}

std::string trimmed(std::string_view s) { return std::string(base_text::trim(s)); }

std::optional<std::string> unless_empty(std::string_view s) {
    auto t = base_text::trim(s);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// An unset number shows as blank while a set 0 shows as "0", so the two stay distinct when
// parse_u32 reads the text back.
std::string number_text(const std::optional<std::uint32_t>& v) { return v ? std::to_string(*v) : std::string(); }

std::string join(const std::vector<std::string>& parts, std::string_view sep) { return fmt::format("{}", fmt::join(parts, sep)); }

std::string endpoint_text(const std::optional<sp::HostPort>& hp) {
    if (!hp) return {};
    return hp->host + ":" + std::to_string(hp->port);
}

// A proxy's host[:port]; the port after the last colon, a bracketed IPv6
// host kept whole ("[::1]:1080"), a bare IPv6 address a host on its own.
struct ProxyRead {
    std::optional<sp::HostPort> endpoint;
    bool bad_port = false;
};
// Blank text means no proxy: no endpoint and no error. Otherwise the result holds either an
// endpoint or bad_port, never both, so collect can copy the endpoint and set the error
// independently.
ProxyRead read_proxy(std::string_view raw, std::uint16_t default_port) {
    std::string_view t = base_text::trim(raw);
    if (t.empty()) return {};
    if (t.starts_with('[')) {
        const auto close = t.find(']');
        if (close != std::string_view::npos) {
            // For "[::1]:1080" the closing bracket is at 4, so the host is the three characters
            // "::1" and the rest is ":1080". The brackets are not kept in the stored host.
            std::string host(t.substr(1, close - 1));
            std::string_view rest = t.substr(close + 1);
            if (rest.empty()) return {sp::HostPort{std::move(host), default_port}};
            if (rest.front() == ':')
                if (auto port = parse_port(rest.substr(1))) return {sp::HostPort{std::move(host), *port}};
            // Text after the bracket that is not a colon with a valid port, such as "[::1]x" or
            // "[::1]:0", is reported as a bad port.
            return {std::nullopt, true};
        }
    }
    const auto colon = t.rfind(':');
    if (colon == std::string_view::npos) return {sp::HostPort{std::string(t), default_port}};
    // Two colons or more and no brackets: an IPv6 address without a port.
    if (t.find(':') != colon) return {sp::HostPort{std::string(t), default_port}};
    auto port = parse_port(t.substr(colon + 1));
    if (!port) return {std::nullopt, true};
    return {sp::HostPort{std::string(base_text::trim(t.substr(0, colon))), *port}};
}

bool unsafe(std::string_view word) { return !sp::check_ssh_word("", word).has_value(); }

}  // namespace

std::optional<std::uint16_t> parse_port(std::string_view t) {
    // Read as 32 bits and then range-checked: "70000" parses but is above 65535, and "0" is
    // refused as well, so a returned port is never 0.
    auto v = parse_unsigned<std::uint32_t>(t);
    if (!v || *v == 0 || *v > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*v);
}

std::optional<std::uint32_t> parse_u32(std::string_view t) { return parse_unsigned<std::uint32_t>(t); }
std::optional<std::uint64_t> parse_u64(std::string_view t) { return parse_unsigned<std::uint64_t>(t); }

std::vector<std::string> split_list(std::string_view t) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The index runs one past the last character so that the end of the text closes the final
    // piece like a separator does. "a, b" gives "a", an empty piece between comma and space that
    // is dropped, and "b".
    for (std::size_t i = 0; i <= t.size(); ++i) {
        if (i == t.size() || t[i] == ',' || t[i] == ' ' || t[i] == '\n') {
            auto piece = base_text::trim(t.substr(start, i - start));
            if (!piece.empty()) out.emplace_back(piece);
            start = i + 1;
        }
    }
    return out;
}

std::vector<std::string> split_lines(std::string_view t) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= t.size(); ++i) {
        if (i == t.size() || t[i] == '\n') {
            std::string_view line = t.substr(start, i - start);
            if (line.ends_with('\r')) line.remove_suffix(1);
            if (auto piece = base_text::trim(line); !piece.empty()) out.emplace_back(piece);
            start = i + 1;
        }
    }
    return out;
}

std::string FieldProblem::message() const {
    switch (kind) {
        case FieldError::MissingHost: return std::string(i18n::t(msg::SshMissingHost));
        case FieldError::BadPort: return std::string(i18n::t(msg::SshBadPort));
        case FieldError::BadProxyPort: return std::string(i18n::t(msg::SshBadProxyPort));
        case FieldError::UnknownJumpHost: return i18n::fill_once(i18n::t(msg::SshUnknownJumpHost), {{"jump_name", jump_name}});
        case FieldError::JumpIsSelf: return std::string(i18n::t(msg::SshJumpIsSelf));
        case FieldError::UnsafeHost: return std::string(i18n::t(msg::SshUnsafeHost));
        case FieldError::UnsafeUser: return std::string(i18n::t(msg::SshUnsafeUser));
    }
    // Reached only for a value outside the enumerators; a new FieldError needs its own case above,
    // or its message comes out empty.
    return {};
}

ForwardTexts seed_forward(const sp::ForwardRule& r) {
    ForwardTexts row;
    row.bind_host = r.bind.host;
    // Port 0 stands for an unset port here and is shown as blank, because collect_forward would
    // refuse the text "0".
    row.listen_port = r.bind.port ? std::to_string(r.bind.port) : std::string();
    row.target_host = r.target.host;
    row.target_port = r.target.port ? std::to_string(r.target.port) : std::string();
    row.description = r.description;
    // The enumerator's number is used directly as the row's kind. It has to agree with the mapping
    // in collect_forward, where 1 is Remote, 2 is Dynamic and anything else is Local.
    row.kind = static_cast<std::size_t>(r.kind);
    return row;
}

std::optional<sp::ForwardRule> collect_forward(const ForwardTexts& row) {
    auto listen = parse_port(row.listen_port);
    if (!listen) return std::nullopt;
    sp::ForwardRule r;
    r.kind = row.kind == 1 ? sp::ForwardKind::Remote : row.kind == 2 ? sp::ForwardKind::Dynamic
                                                                     : sp::ForwardKind::Local;
    r.bind = {trimmed(row.bind_host), *listen};
    // A dynamic forward has no fixed target, so whatever the row's target texts hold is ignored
    // and r.target keeps its default. The other kinds need both a valid port and a non-blank host.
    if (r.kind != sp::ForwardKind::Dynamic) {
        auto port = parse_port(row.target_port);
        auto host = trimmed(row.target_host);
        if (!port || host.empty()) return std::nullopt;
        r.target = {std::move(host), *port};
    }
    r.description = trimmed(row.description);
    return r;
}

bool forward_blank(const ForwardTexts& row) {
    return base_text::is_blank(row.bind_host) && base_text::is_blank(row.listen_port) && base_text::is_blank(row.target_host) &&
           base_text::is_blank(row.target_port) && base_text::is_blank(row.description);
}

// The pointer refers into the given vector, so it is valid only until that vector is changed or
// destroyed.
const SshProfile* find_profile(const std::vector<SshProfile>& profiles, const Uuid& id) {
    auto it = std::ranges::find(profiles, id, &SshProfile::id);
    return it == profiles.end() ? nullptr : &*it;
}

std::string jump_text_of(const SshProfile& p, const std::vector<SshProfile>& saved) {
    if (!p.jump_host) return {};
    const SshProfile* j = find_profile(saved, *p.jump_host);
    if (!j) return {};
    auto name = base_text::trim(j->name);
    return std::string(name.empty() ? std::string_view(j->host) : name);
}

// The jump profile is found by its text, not by an id, so this also serves text that has just been
// typed. Blank text or text naming no saved profile gives four empty strings.
std::array<std::string, 4> jumper_texts(std::string_view jump_text, const Uuid& own_id, const std::vector<SshProfile>& saved) {
    if (base_text::trim(jump_text).empty()) return {};
    const SshProfile* j = sp::find_jump_profile(jump_text, own_id, saved);
    if (!j) return {};
    // The default port 22 is left blank; a jump host on 2222 shows "2222". On saving, plan_save
    // treats a blank jumper field as no change, so the blank does not disturb the stored port.
    return {j->user, j->port == 22 ? std::string() : std::to_string(j->port), number_text(j->keepalive_interval_s),
            join(j->ssh_options, "\n")};
}

HostTexts texts_of(const SshProfile& p, const std::vector<SshProfile>& saved) {
    HostTexts t;
    t.name = p.name;
    t.host = p.host;
    t.port = std::to_string(p.port);
    t.user = p.user;
    t.jump_host = jump_text_of(p, saved);
    // Depends on t.jump_host being set just above. The indexes 0 to 3 follow the order in which
    // jumper_texts returns user, port, keepalive and options.
    auto jumper = jumper_texts(t.jump_host, p.id, saved);
    t.jumper_user = jumper[0];
    t.jumper_port = jumper[1];
    t.jumper_keepalive = jumper[2];
    t.jumper_options = jumper[3];
    t.hop_ready_prompt = p.hop_ready_prompt.value_or("");
    for (const auto& r : p.forwards) t.forwards.push_back(seed_forward(r));
    t.identity_files = join(p.identity_files, "\n");
    t.proxy_command = p.proxy_command.value_or("");
    t.socks_proxy = endpoint_text(p.socks_proxy);
    t.http_proxy = endpoint_text(p.http_proxy);
    t.kex = join(p.algorithms.kex, ", ");
    t.cipher = join(p.algorithms.cipher, ", ");
    t.mac = join(p.algorithms.mac, ", ");
    t.hostkey = join(p.algorithms.hostkey, ", ");
    t.compression = join(p.algorithms.compression, ", ");
    t.keepalive_interval = number_text(p.keepalive_interval_s);
    t.keepalive_count = number_text(p.keepalive_count_max);
    t.connect_timeout = number_text(p.connect_timeout_s);
    t.login_scripts = join(p.login_scripts, "\n");
    return t;
}

HostFlags flags_of(const SshProfile& p) {
    // Filled by position, so this order must follow the members of HostFlags. Several neighbours
    // are plain bools, and swapping two of them would still compile.
    return {p.auth, p.proxy_jump, p.agent_forward, p.x11, p.skip_banner, p.shell_integration, p.remote_clipboard_write,
            p.verify_host_keys, p.warn_on_close};
}

Collected collect(const HostTexts& t, const HostFlags& f, const Uuid& id, const SshProfile& base,
                  const std::vector<SshProfile>& saved) {
    Collected out;
    SshProfile& p = out.profile;
    FormErrors& e = out.errors;
    // Fields without a control (ssh options, group, key reference) stay as
    // saved; a host that is not saved yet keeps those it was loaded with.
    if (const SshProfile* s = find_profile(saved, id))
        p = *s;
    else
        p = base;
    // Set after the copy because base may carry another id; form_changed and plan_save find the
    // saved profile by this one.
    p.id = id;
    p.name = trimmed(t.name);
    p.user = trimmed(t.user);
    if (unsafe(p.user)) e.user = FieldProblem{FieldError::UnsafeUser, {}};
    p.host = trimmed(t.host);
    if (p.host.empty())
        e.host = FieldProblem{FieldError::MissingHost, {}};
    else if (unsafe(p.host))
        e.host = FieldProblem{FieldError::UnsafeHost, {}};
    // A blank port means 22. The default also stays in place when the text is invalid, but then
    // e.port is set and plan_save refuses the form.
    p.port = 22;
    if (!base_text::trim(t.port).empty()) {
        if (auto port = parse_port(t.port))
            p.port = *port;
        else
            e.port = FieldProblem{FieldError::BadPort, {}};
    }
    // The jump host: none, itself, a saved profile, or an address the save
    // makes a jump host for.
    p.jump_host.reset();
    const std::string jump = trimmed(t.jump_host);
    if (!jump.empty()) {
        const SshProfile* own = find_profile(saved, id);
        // Uses p.name and p.host, so both must have been read from the form by now. The saved name
        // is compared too: if "web" is being renamed to "db", the jump text "web" still means this
        // host itself.
        if (sp::jump_text_names_self(jump, p.name, p.host) || (own && own->name == jump)) {
            e.jump = FieldProblem{FieldError::JumpIsSelf, {}};
        } else if (const SshProfile* j = sp::find_jump_profile(jump, id, saved)) {
            p.jump_host = j->id;
        } else if (!sp::parse_quick_connect(jump)) {
            // The text names no saved profile and does not parse as an address. When it does
            // parse, no error is set and jump_host stays empty, which together with the non-blank
            // text tells plan_save to create the jump profile.
            e.jump = FieldProblem{FieldError::UnknownJumpHost, jump};
        }
        // Checked only with a jump text present, so a leftover jumper user cannot block saving a
        // host that has no jump host.
        if (unsafe(trimmed(t.jumper_user))) e.jumper_user = FieldProblem{FieldError::UnsafeUser, {}};
    }
    p.hop_ready_prompt = unless_empty(t.hop_ready_prompt);
    p.proxy_command = unless_empty(t.proxy_command);
    auto socks = read_proxy(t.socks_proxy, 1080);
    if (socks.bad_port) e.socks = FieldProblem{FieldError::BadProxyPort, {}};
    p.socks_proxy = socks.endpoint;
    auto http = read_proxy(t.http_proxy, 8080);
    if (http.bad_port) e.http = FieldProblem{FieldError::BadProxyPort, {}};
    p.http_proxy = http.endpoint;
    p.identity_files = split_lines(t.identity_files);
    p.login_scripts = split_lines(t.login_scripts);
    // Also filled by position: kex, cipher, mac, hostkey, compression.
    p.algorithms = {split_list(t.kex), split_list(t.cipher), split_list(t.mac), split_list(t.hostkey),
                    split_list(t.compression)};
    p.keepalive_interval_s = parse_u32(t.keepalive_interval);
    p.keepalive_count_max = parse_u32(t.keepalive_count);
    p.connect_timeout_s = parse_u32(t.connect_timeout);
    // The copied profile brings its saved forwards along, so without this the rows would be added
    // to them a second time. Rows for which collect_forward gives none are left out.
    p.forwards.clear();
    for (const auto& row : t.forwards)
        if (auto r = collect_forward(row)) p.forwards.push_back(std::move(*r));
    p.auth = f.auth;
    p.proxy_jump = f.proxy_jump;
    p.agent_forward = f.agent_forward;
    p.x11 = f.x11;
    p.skip_banner = f.skip_banner;
    p.shell_integration = f.shell_integration;
    p.remote_clipboard_write = f.remote_clipboard_write;
    p.verify_host_keys = f.verify_host_keys;
    p.warn_on_close = f.warn_on_close;
    return out;
}

// Both sides are compared as whole profiles after trimming, so typing a space behind the saved
// name "web" is no change. Secrets are not part of a profile, which is why the caller passes their
// state in.
bool form_changed(const Collected& c, const std::vector<SshProfile>& saved, bool secrets_changed) {
    const SshProfile* s = find_profile(saved, c.profile.id);
    if (!s) return true;
    // Built over the saved profile, the collected one differs only where
    // the form edits something.
    return !(c.profile == *s) || secrets_changed;
}

}  // namespace lorv_app::settings::ssh
