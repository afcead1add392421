#pragma once
// The host form as plain texts and switches, and how it turns into a saved
// profile: the texts seeded from a profile, read back with their field
// errors, and whether anything the form edits differs from what is saved.
// A save keeps every field the form has no control for (the profile's extra
// ssh options among them) from the saved profile, and the "changed" test
// looks at the edited fields only. Pure: no keychain, no files, no window.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/config/ssh_profile.hpp"

namespace lorv_app::settings::ssh {

namespace sp = lorv_core::config::ssh_profile;
using lorv_core::base::Uuid;
using sp::SshProfile;

// "22", "+2222": 1 to 65535, one leading "+" allowed, digits only.
std::optional<std::uint16_t> parse_port(std::string_view text);
// 0 to 4294967295, one leading "+" allowed, digits only.
std::optional<std::uint32_t> parse_u32(std::string_view text);
std::optional<std::uint64_t> parse_u64(std::string_view text);
// Split at commas, spaces and line feeds; pieces trimmed, empty ones dropped.
std::vector<std::string> split_list(std::string_view text);
// One entry per line (a carriage return before the line feed dropped),
// trimmed, empty lines dropped.
std::vector<std::string> split_lines(std::string_view text);

enum class FieldError : std::uint8_t {
    MissingHost,
    BadPort,
    BadProxyPort,
    UnknownJumpHost,
    JumpIsSelf,
    // A host or user that ssh could read as an option or as several words.
    UnsafeHost,
    UnsafeUser,
};

struct FieldProblem {
    FieldError kind = FieldError::MissingHost;
    std::string jump_name;  // UnknownJumpHost: the text that named nothing
    std::string message() const;
    bool operator==(const FieldProblem&) const = default;
};

struct FormErrors {
    std::optional<FieldProblem> host, port, user, jump, jumper_user, socks, http;
    bool any() const { return host || port || user || jump || jumper_user || socks || http; }
    bool operator==(const FormErrors&) const = default;
};

// One port-forward row: five texts and a kind (0 L, 1 R, 2 D).
struct ForwardTexts {
    std::string bind_host, listen_port, target_host, target_port, description;
    std::size_t kind = 0;
    bool operator==(const ForwardTexts&) const = default;
};
ForwardTexts seed_forward(const sp::ForwardRule& rule);
// None for an incomplete row: no listen port, or (L, R) no target.
std::optional<sp::ForwardRule> collect_forward(const ForwardTexts& row);
// Every text blank.
bool forward_blank(const ForwardTexts& row);

struct HostTexts {
    std::string name, host, port, user;
    std::string jump_host, jumper_user, jumper_port, jumper_keepalive, jumper_options;
    std::string hop_ready_prompt, identity_files, password, passphrase;
    std::string proxy_command, socks_proxy, http_proxy;
    std::string kex, cipher, mac, hostkey, compression;
    std::string keepalive_interval, keepalive_count, connect_timeout, login_scripts;
    std::vector<ForwardTexts> forwards;
    bool operator==(const HostTexts&) const = default;
};

struct HostFlags {
    sp::AuthMode auth = sp::AuthMode::Auto;
    bool proxy_jump = false, agent_forward = false, x11 = false, skip_banner = true, shell_integration = true,
         remote_clipboard_write = false;
    std::optional<bool> verify_host_keys, warn_on_close;
    bool operator==(const HostFlags&) const = default;
};

// The texts of a profile as the form shows them (secrets empty; the jumper
// texts from the jump profile as saved).
HostTexts texts_of(const SshProfile& profile, const std::vector<SshProfile>& saved);
HostFlags flags_of(const SshProfile& profile);
// The jump text: the saved jump profile's trimmed name, else its host;
// empty when the profile has no jump host or it is gone.
std::string jump_text_of(const SshProfile& profile, const std::vector<SshProfile>& saved);
// The four jumper texts (user, port, keepalive, options) of the profile the
// jump text names, as saved.
std::array<std::string, 4> jumper_texts(std::string_view jump_text, const Uuid& own_id, const std::vector<SshProfile>& saved);

struct Collected {
    SshProfile profile;
    FormErrors errors;
};
// Reads the form: the profile it describes (built over the saved profile of
// `id` when there is one, so fields without a control stay) and the
// problems that block a save.
Collected collect(const HostTexts& texts, const HostFlags& flags, const Uuid& id, const SshProfile& base,
                  const std::vector<SshProfile>& saved);

// The profile as saved under `id`, or none.
const SshProfile* find_profile(const std::vector<SshProfile>& profiles, const Uuid& id);

// Whether the form differs from what is saved: a new host, an edited field,
// or an edited secret.
bool form_changed(const Collected& collected, const std::vector<SshProfile>& saved, bool secrets_changed);

}  // namespace lorv_app::settings::ssh
