#include "lorv_app/ssh/typed_ssh.hpp"

#include <charconv>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::ssh {

namespace i18n = lorv_app::i18n;
namespace sp = lorv_core::config::ssh_profile;
namespace base_text = lorv_core::base::text;

namespace {

namespace msg = lorv_app::i18n::msg;

// The OpenSSH options that take a value.
constexpr std::string_view kValueLetters = "BDEFIJLOQRSWbceilmopw";

std::unexpected<std::string> fail(i18n::L10nKey key, std::initializer_list<i18n::Arg> args = {}) {
    return std::unexpected(i18n::t_fmt(key, args));
}

std::optional<std::uint16_t> read_port(std::string_view v) {
    if (v.starts_with('+')) v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + std::uint64_t(c - '0');
        if (n > 65535) return std::nullopt;
    }
    if (n == 0) return std::nullopt;
    return static_cast<std::uint16_t>(n);
}

struct Typed {
    std::optional<std::string> jump;
    std::vector<std::string> identity_files;
    std::optional<std::string> user;
    std::optional<std::uint16_t> port;
    std::optional<std::string> destination;
};

std::expected<void, std::string> set_port(Typed& t, std::string_view value) {
    auto port = read_port(value);
    if (!port) return fail(msg::SshInvalidPort, {{"value", value}});
    t.port = port;
    return {};
}

std::expected<Typed, std::string> read_words(const std::vector<std::string>& words) {
    Typed t;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--") return fail(msg::SshRemoteCommand);
        if (w == "-" || w.starts_with("--")) return fail(msg::SshUnsupportedOption, {{"option", w}});
        if (!w.starts_with('-')) {
            if (t.destination) return fail(msg::SshRemoteCommand);
            t.destination = w;
            continue;
        }
        const char letter = w[1];
        if (kValueLetters.find(letter) == std::string_view::npos) continue;
        std::string value;
        if (w.size() > 2) {
            value = w.substr(2);
        } else if (i + 1 < words.size()) {
            value = words[++i];
        } else {
            return fail(msg::SshOptionNeedsValue, {{"flag", std::string_view(&w[1], 1)}});
        }
        switch (letter) {
            case 'J': t.jump = value; break;
            case 'i': t.identity_files.push_back(value); break;
            case 'l': t.user = value; break;
            case 'p':
                if (auto ok = set_port(t, value); !ok) return std::unexpected(ok.error());
                break;
            case 'o': {
                const auto eq = value.find('=');
                if (eq == std::string::npos) break;
                const std::string key = base_text::ascii_lower(std::string_view(value).substr(0, eq));
                const std::string rest = value.substr(eq + 1);
                if (key == "user")
                    t.user = rest;
                else if (key == "proxyjump")
                    t.jump = rest;
                else if (key == "port") {
                    if (auto ok = set_port(t, rest); !ok) return std::unexpected(ok.error());
                }
                break;
            }
            default: break;
        }
    }
    return t;
}

// One stub profile per hop of a ProxyJump list, each reached through the
// one before it; none when a hop is not a plain [user@]host[:port].
std::optional<std::vector<SshProfile>> jump_chain(std::string_view list) {
    std::vector<SshProfile> out;
    while (true) {
        const auto comma = list.find(',');
        auto stub = sp::jumper_stub_from_text(base_text::trim(list.substr(0, comma)));
        if (!stub) return std::nullopt;
        if (!out.empty()) stub->jump_host = out.back().id;
        stub->proxy_jump = true;
        out.push_back(std::move(*stub));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return out;
}

}  // namespace

std::optional<std::vector<std::string>> typed_ssh_words(std::string_view in) {
    std::vector<std::string> out;
    std::string word;
    char quote = 0;
    std::size_t i = 0;
    while (i < in.size()) {
        const char c = in[i];
        if (quote == 0) {
            if (std::size_t n = base_text::space_at(in, i)) {
                if (!word.empty()) out.push_back(std::move(word));
                word.clear();
                i += n;
                continue;
            }
            if (c == '"' || c == '\'')
                quote = c;
            else
                word += c;
        } else if (c == quote) {
            quote = 0;
        } else if (c == '\\') {
            if (i + 1 >= in.size()) return std::nullopt;
            // The whole next character, not only its first byte.
            std::size_t len = 0;
            (void)base_text::decode_utf8(in.substr(i + 1), len);
            word.append(in.substr(i + 1, len));
            i += 1 + len;
            continue;
        } else {
            word += c;
        }
        ++i;
    }
    if (quote != 0) return std::nullopt;
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

std::expected<TypedSsh, std::string> parse_typed_ssh(std::string_view input, const AliasLookup& lookup) {
    auto words = typed_ssh_words(input);
    if (!words) return fail(msg::SshUnbalancedQuotes);
    if (!words->empty() && words->front() == "ssh") words->erase(words->begin());
    if (words->empty()) return fail(msg::SshNoHost);
    auto typed = read_words(*words);
    if (!typed) return std::unexpected(typed.error());
    if (!typed->destination) return fail(msg::SshNoHost);
    const std::string& dest = *typed->destination;
    auto qc = sp::parse_quick_connect(dest);
    if (!qc) return fail(msg::SshInvalidHost, {{"host", dest}});
    // A user that ssh could take for an option never reaches its command line.
    if (typed->user && !typed->user->empty() && !sp::check_ssh_word("user", *typed->user))
        return fail(msg::SshInvalidHost, {{"host", *typed->user + "@" + qc->host}});
    std::optional<std::vector<SshProfile>> typed_jumps;
    if (typed->jump && !base_text::trim(*typed->jump).empty()) {
        typed_jumps = jump_chain(*typed->jump);
        if (!typed_jumps) return fail(msg::SshInvalidHost, {{"host", *typed->jump}});
    }

    SshProfile p = SshProfile::with_name(qc->host);
    p.host = qc->host;
    p.port = typed->port.value_or(qc->port.value_or(22));
    p.user = typed->user.value_or(qc->user.value_or(""));
    p.identity_files = typed->identity_files;

    TypedSsh out;
    std::optional<std::vector<SshProfile>> jumps = typed_jumps;
    if (auto block = lookup ? lookup(qc->host) : std::nullopt) {
        SshProfile b = std::move(block->profile);
        if (!p.user.empty()) b.user = p.user;
        if (p.port != 22) b.port = p.port;
        if (!p.identity_files.empty()) b.identity_files = p.identity_files;
        // The configuration file's own jump is the user's; one that is no
        // plain host list is left to ssh reading that file.
        if (!jumps && block->jump && !base_text::trim(*block->jump).empty()) jumps = jump_chain(*block->jump);
        if (b.jump_host || b.proxy_command) jumps.reset();
        p = std::move(b);
    } else if (p.proxy_command) {
        jumps.reset();
    }
    if (jumps && !jumps->empty()) {
        p.jump_host = jumps->back().id;
        p.proxy_jump = true;
        out.jumps = std::move(*jumps);
    }
    out.profile = std::move(p);
    return out;
}

}  // namespace lorv_app::ssh
