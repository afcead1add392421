#pragma once
// Saved SSH connections (`ssh_profiles` in config.json), the OpenSSH command
// line built from them, and the short [user@]host[:port] text form.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/json_describe.hpp"
#include "lorv_core/base/uuid.hpp"
#include "lorv_core/config/keychain.hpp"

namespace lorv_core::config::ssh_profile {

struct HostPort {
    std::string host;
    std::uint16_t port = 0;

    bool operator==(const HostPort&) const = default;
};

enum class ForwardKind : std::uint8_t { Local,
                                        Remote,
                                        Dynamic };

struct ForwardRule {
    ForwardKind kind = ForwardKind::Local;
    HostPort bind;
    HostPort target;  // carried by dynamic rules too
    std::string description;

    bool operator==(const ForwardRule&) const = default;
};

enum class AuthMode : std::uint8_t { Auto,
                                     Gssapi,
                                     Password,
                                     PublicKey,
                                     Agent,
                                     KeyboardInteractive };

struct Algorithms {
    std::vector<std::string> kex;
    std::vector<std::string> cipher;
    std::vector<std::string> mac;
    std::vector<std::string> hostkey;
    std::vector<std::string> compression;

    bool operator==(const Algorithms&) const = default;
};

struct SshProfile {
    base::Uuid id = base::Uuid::new_v4();
    std::string name;
    std::optional<std::string> group;
    std::string host;
    std::uint16_t port = 22;
    std::string user;  // empty: OpenSSH picks the user
    std::optional<base::Uuid> jump_host;
    // true: the jump chain goes to OpenSSH as -J; false: the jump profile is
    // an interactive bastion the destination is typed into. A stored profile
    // without the key reads as true.
    bool proxy_jump = false;
    std::optional<std::string> hop_ready_prompt;
    std::optional<std::string> proxy_command;
    std::optional<HostPort> socks_proxy;
    std::optional<HostPort> http_proxy;
    AuthMode auth = AuthMode::Auto;
    std::vector<std::string> identity_files;
    bool agent_forward = false;
    std::optional<keychain::CredentialRef> credential_ref;
    std::vector<ForwardRule> forwards;
    std::optional<std::uint32_t> keepalive_interval_s;
    std::optional<std::uint32_t> keepalive_count_max;
    std::optional<std::uint32_t> connect_timeout_s;
    std::vector<std::string> ssh_options;
    std::optional<bool> warn_on_close;
    bool skip_banner = true;
    bool shell_integration = true;
    bool remote_clipboard_write = false;
    std::vector<std::string> login_scripts;
    bool x11 = false;
    Algorithms algorithms;
    std::optional<bool> verify_host_keys;

    // A default profile (fresh id) with the given name; the caller fills in
    // the endpoint.
    static SshProfile with_name(std::string name);

    // identity_files through expand_identity_placeholders with this
    // profile's host and user.
    std::vector<std::string> expanded_identity_files() const;

    bool operator==(const SshProfile&) const = default;
};

// Logs a value of a tolerant key that did not convert, as config::de_lenient
// does (this header cannot include config.hpp, which includes it).
void report_invalid_value(const base::json::Value& value, const base::Error& error);

// Refuses a host, user, alias or jump text that OpenSSH could take for an
// option or that would split into several words: one starting with "-" or
// holding white space or control characters. `what` names the field in the
// message ("host", "user", ...). Empty text passes.
base::Result<void> check_ssh_word(std::string_view what, std::string_view text);

// --- OpenSSH command line ----------------------------------------------------

struct SshConnectPlan {
    SshProfile profile;                   // the profile whose command line runs
    std::vector<std::string> follow_ups;  // typed once the pane is ready
    std::optional<std::string> hop_ready_prompt;
};

// Arguments for `ssh` (without the program name), ending with "--" and the
// destination [user@]host. `verify_host_keys` is the global setting, which
// the profile's own value overrides (host_key_options).
std::vector<std::string> openssh_argv(const SshProfile& profile, const std::vector<SshProfile>& profiles,
                                      bool verify_host_keys);
// openssh_argv with the destination replaced by the typed form.
std::vector<std::string> openssh_typed_argv(const SshProfile& profile, const std::vector<SshProfile>& profiles,
                                            bool verify_host_keys);
// The "-o" words of host-key checking. Off (the host's value, else the
// global one) skips the check: no question for an unknown key, no refusal
// of a changed one, and nothing recorded. A host switched on explicitly asks
// ssh to check even where ssh_config turns checking off. On by the global
// setting adds nothing: ssh checks by its own rules (it asks about an
// unknown key and refuses a changed one), and a stricter ssh_config setting
// stays in force.
std::vector<std::string> host_key_options(const std::optional<bool>& host, bool global);
std::string ssh_invoke_token(const SshProfile& profile);
// Hop texts of the jump chain, the host to reach first first.
std::vector<std::string> collect_proxy_jumps(const std::optional<base::Uuid>& jump_id, const std::vector<SshProfile>& profiles,
                                             std::set<base::Uuid>& visited);
SshConnectPlan ssh_connect_plan(const SshProfile& profile, const std::vector<SshProfile>& profiles);

std::string expand_identity_placeholders(std::string_view path, std::string_view host, std::string_view user);
std::string expand_tilde(std::string_view path);
std::string expand_tilde_with(std::string_view path, const std::optional<std::string>& home);
std::vector<std::string> default_identity_candidates();
std::string to_connect_string(const SshProfile& profile);
std::string normalize_ssh_option(std::string_view text);

// --- quick connect and jump hosts --------------------------------------------

struct QuickConnect {
    std::optional<std::string> user;  // never empty when present
    std::string host;                 // never empty; IPv6 without brackets
    std::optional<std::uint16_t> port;

    bool operator==(const QuickConnect&) const = default;
};

// [ssh://][user@]host[:port] or [user@][v6]:port. Fails with InvalidInput
// for text of another form or a user/host that check_ssh_word refuses.
base::Result<QuickConnect> parse_quick_connect(std::string_view text);
const SshProfile* find_jump_profile(std::string_view text, const base::Uuid& own_id, const std::vector<SshProfile>& profiles);
bool jump_text_names_self(std::string_view text, std::string_view own_name, std::string_view own_host);
std::optional<base::Uuid> ensure_jumper_profile(std::string_view text, const base::Uuid& own_id, std::string_view own_name,
                                                std::string_view own_host, std::vector<SshProfile>& profiles);
std::optional<SshProfile> jumper_stub_from_text(std::string_view text);
std::vector<std::string> ssh_options_from_text(std::string_view text);

}  // namespace lorv_core::config::ssh_profile

namespace lorv_core::base::json {

template <>
struct EnumNames<config::ssh_profile::ForwardKind> {
    using E = config::ssh_profile::ForwardKind;
    static constexpr std::string_view name = "ForwardKind";
    static constexpr std::array<std::pair<E, std::string_view>, 3> values{{
        {E::Local, "local"},
        {E::Remote, "remote"},
        {E::Dynamic, "dynamic"},
    }};
};

template <>
struct EnumNames<config::ssh_profile::AuthMode> {
    using E = config::ssh_profile::AuthMode;
    static constexpr std::string_view name = "AuthMode";
    static constexpr std::array<std::pair<E, std::string_view>, 6> values{{
        {E::Auto, "auto"},
        {E::Gssapi, "gssapi"},
        {E::Password, "password"},
        {E::PublicKey, "public-key"},
        {E::Agent, "agent"},
        {E::KeyboardInteractive, "keyboard-interactive"},
    }};
};

template <>
struct Describe<config::ssh_profile::HostPort> {
    using T = config::ssh_profile::HostPort;
    static constexpr std::string_view name = "HostPort";
    static constexpr auto fields = std::make_tuple(field("host", &T::host), field("port", &T::port));
};

template <>
struct Describe<config::ssh_profile::ForwardRule> {
    using T = config::ssh_profile::ForwardRule;
    static constexpr std::string_view name = "ForwardRule";
    static constexpr auto fields = std::make_tuple(
        field("kind", &T::kind).lenient(&config::ssh_profile::report_invalid_value), field("bind", &T::bind),
        field("target", &T::target), field("description", &T::description));
};

template <>
struct Describe<config::ssh_profile::Algorithms> {
    using T = config::ssh_profile::Algorithms;
    static constexpr std::string_view name = "Algorithms";
    static constexpr auto fields = std::make_tuple(field("kex", &T::kex), field("cipher", &T::cipher),
                                                   field("mac", &T::mac), field("hostkey", &T::hostkey),
                                                   field("compression", &T::compression));
};

template <>
struct Describe<config::keychain::CredentialRef> {
    using T = config::keychain::CredentialRef;
    static constexpr std::string_view name = "CredentialRef";
    static constexpr auto fields = std::make_tuple(
        field("kind", &T::kind).lenient(&config::ssh_profile::report_invalid_value), field("account", &T::account));
};

// Written with keys in declaration order; `hop_ready_prompt` only when not
// blank, `ssh_options` only when not empty. Read tolerantly for `auth` and
// the two kinds; a missing `proxy_jump` reads as true, a missing `id` as a
// fresh one; host and user are checked with check_ssh_word.
template <>
struct Codec<config::ssh_profile::SshProfile> {
    static Result<config::ssh_profile::SshProfile> read(const Value& v);
    static Value write(const config::ssh_profile::SshProfile& p);
};

}  // namespace lorv_core::base::json
