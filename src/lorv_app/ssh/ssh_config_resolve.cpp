// Resolving one alias against the host blocks, and the value parsers.

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <map>

#include "lorv_app/ssh/ssh_config.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::ssh {

namespace base_text = lorv_core::base::text;

namespace {

// Whole decimal numbers: an optional "+", then digits only, in range.
template <class N>
std::optional<N> parse_number(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v > std::numeric_limits<N>::max()) return std::nullopt;
    return static_cast<N>(v);
}

std::optional<std::string> first_word(std::string_view value) {
    auto words = split_words(value);
    if (words.empty()) return std::nullopt;
    return std::move(words.front());
}

template <class T>
void first_wins(std::optional<T>& field, std::optional<T> value) {
    if (!field && value) field = std::move(value);
}

// A value that ProxyJump and ProxyCommand take whole; "none" means none.
std::optional<std::string> whole_unless_none(std::string_view value) {
    auto v = base_text::trim(value);
    if (v.empty() || base_text::ascii_lower(v) == "none") return std::nullopt;
    return std::string(v);
}

void add_extra(ResolvedHost& r, std::string_view name, std::string_view value) {
    auto v = base_text::trim(value);
    if (v.empty()) return;
    for (const auto& e : r.extra_options)
        if (std::string_view(e).substr(0, e.find('=')) == name) return;
    r.extra_options.push_back(std::string(name) + "=" + std::string(v));
}

using Apply = std::function<void(ResolvedHost&, std::string_view value)>;

Apply number_field(std::optional<std::uint32_t> ResolvedHost::*field) {
    return [field](ResolvedHost& r, std::string_view v) {
        if (auto w = first_word(v)) first_wins(r.*field, parse_number<std::uint32_t>(*w));
    };
}
Apply word_field(std::optional<std::string> ResolvedHost::*field) {
    return [field](ResolvedHost& r, std::string_view v) { first_wins(r.*field, first_word(v)); };
}
Apply whole_field(std::optional<std::string> ResolvedHost::*field) {
    return [field](ResolvedHost& r, std::string_view v) { first_wins(r.*field, whole_unless_none(v)); };
}
Apply list_field(std::optional<std::vector<std::string>> ResolvedHost::*field) {
    return [field](ResolvedHost& r, std::string_view v) { first_wins(r.*field, parse_algorithm_list(v)); };
}
Apply flag_field(std::optional<bool> ResolvedHost::*field) {
    return [field](ResolvedHost& r, std::string_view v) {
        if (auto w = first_word(v)) first_wins(r.*field, std::optional<bool>(yes_no(*w)));
    };
}
Apply forward_field(ForwardKind kind) {
    return [kind](ResolvedHost& r, std::string_view v) {
        if (auto rule = parse_forward_rule(kind, v)) r.forwards.push_back(std::move(*rule));
    };
}
Apply extra_option(std::string_view name) {
    return [name](ResolvedHost& r, std::string_view v) { add_extra(r, name, v); };
}

// Lower-case keyword -> what its value does; a keyword may act twice.
const std::multimap<std::string_view, Apply>& table() {
    static const std::multimap<std::string_view, Apply> t{
        {"hostname", word_field(&ResolvedHost::hostname)},
        {"user", word_field(&ResolvedHost::user)},
        {"port",
         [](ResolvedHost& r, std::string_view v) {
             if (auto w = first_word(v)) first_wins(r.port, parse_number<std::uint16_t>(*w));
         }},
        {"identityfile",
         [](ResolvedHost& r, std::string_view v) {
             auto w = first_word(v);
             if (w && std::ranges::find(r.identity_files, *w) == r.identity_files.end())
                 r.identity_files.push_back(std::move(*w));
         }},
        {"proxyjump", whole_field(&ResolvedHost::proxy_jump)},
        {"proxycommand", whole_field(&ResolvedHost::proxy_command)},
        {"localforward", forward_field(ForwardKind::Local)},
        {"remoteforward", forward_field(ForwardKind::Remote)},
        {"dynamicforward", forward_field(ForwardKind::Dynamic)},
        {"ciphers", list_field(&ResolvedHost::ciphers)},
        {"macs", list_field(&ResolvedHost::macs)},
        {"kexalgorithms", list_field(&ResolvedHost::kex_algorithms)},
        {"hostkeyalgorithms", list_field(&ResolvedHost::host_key_algorithms)},
        {"hostkeyalgorithms", extra_option("HostKeyAlgorithms")},
        {"pubkeyacceptedalgorithms", extra_option("PubkeyAcceptedAlgorithms")},
        {"controlmaster", extra_option("ControlMaster")},
        {"controlpath", extra_option("ControlPath")},
        {"controlpersist", extra_option("ControlPersist")},
        {"connecttimeout", number_field(&ResolvedHost::connect_timeout)},
        {"serveraliveinterval", number_field(&ResolvedHost::server_alive_interval)},
        {"serveralivecountmax", number_field(&ResolvedHost::server_alive_count_max)},
        {"forwardagent", flag_field(&ResolvedHost::forward_agent)},
        {"forwardx11", flag_field(&ResolvedHost::forward_x11)},
        {"compression", flag_field(&ResolvedHost::compression)},
        {"stricthostkeychecking",
         [](ResolvedHost& r, std::string_view v) {
             if (r.strict_seen) return;
             r.strict_seen = true;
             auto w = first_word(v);
             if (!w) return;
             auto lower = base_text::ascii_lower(*w);
             if (lower == "no" || lower == "off" || lower == "false") r.strict_host_key_checking = false;
         }},
    };
    return t;
}

}  // namespace

ResolvedHost resolve_alias(std::string_view alias, const std::vector<HostBlock>& blocks) {
    ResolvedHost r;
    for (const auto& block : blocks) {
        if (!block_matches(block, alias)) continue;
        for (const auto& option : block.options) {
            auto [from, to] = table().equal_range(option.keyword);
            for (auto it = from; it != to; ++it) it->second(r, option.value);
        }
    }
    return r;
}

std::optional<std::vector<std::string>> parse_algorithm_list(std::string_view value) {
    auto word = first_word(value);
    if (!word || word->empty() || std::string_view("+-^").find(word->front()) != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string> names;
    std::string_view rest = *word;
    for (;;) {
        auto comma = rest.find(',');
        auto piece = base_text::trim(rest.substr(0, comma));
        if (!piece.empty()) names.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (names.empty()) return std::nullopt;
    return names;
}

std::optional<HostPort> parse_forward_endpoint(std::string_view word) {
    std::string_view host, port;
    if (word.starts_with('[')) {
        auto close = word.find(']');
        if (close == std::string_view::npos || close + 1 >= word.size() || word[close + 1] != ':') return std::nullopt;
        host = word.substr(1, close - 1);
        port = word.substr(close + 2);
        if (port.empty()) return std::nullopt;
    } else if (auto colon = word.rfind(':'); colon != std::string_view::npos) {
        host = word.substr(0, colon);
        port = word.substr(colon + 1);
    } else {
        port = word;
    }
    auto number = parse_number<std::uint16_t>(port);
    if (!number) return std::nullopt;
    return HostPort{std::string(host), *number};
}

std::optional<ForwardRule> parse_forward_rule(ForwardKind kind, std::string_view value) {
    auto words = split_words(value);
    if (words.empty()) return std::nullopt;
    auto bind = parse_forward_endpoint(words[0]);
    if (!bind) return std::nullopt;
    if (bind->host.empty()) bind->host = "127.0.0.1";
    HostPort target;
    if (kind != ForwardKind::Dynamic) {
        if (words.size() < 2) return std::nullopt;
        auto t = parse_forward_endpoint(words[1]);
        if (!t || t->host.empty()) return std::nullopt;
        target = std::move(*t);
    }
    return ForwardRule{kind, std::move(*bind), std::move(target), {}};
}

bool yes_no(std::string_view word) {
    auto lower = base_text::ascii_lower(word);
    return lower == "yes" || lower == "true";
}

std::string expand_hostname_tokens(std::string_view hostname, std::string_view alias) {
    std::string out;
    for (std::size_t i = 0; i < hostname.size(); ++i) {
        if (hostname[i] == '%' && i + 1 < hostname.size()) {
            if (hostname[i + 1] == 'h') {
                out += alias;
                ++i;
                continue;
            }
            if (hostname[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += hostname[i];
    }
    return out;
}

}  // namespace lorv_app::ssh
