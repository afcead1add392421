#include "lorv_app/terminal/text/prompt.hpp"

#include <array>

#include "lorv_core/base/text.hpp"
#include "lorv_core/layout/tab_view.hpp"

namespace lorv_app::terminal::text {

namespace {

namespace base_text = lorv_core::base::text;

// The character at byte i and its length.
char32_t char_at(std::string_view s, std::size_t i, std::size_t& len) { return base_text::decode_utf8(s.substr(i), len); }

// Byte offset just past the first prompt symbol at or after `from`, or npos.
std::size_t past_symbol(std::string_view t, std::size_t from) {
    for (std::size_t i = from; i < t.size();) {
        std::size_t len = 1;
        if (is_prompt_symbol(char_at(t, i, len))) return i + len;
        i += len;
    }
    return std::string_view::npos;
}

bool contains_any(std::string_view lowered, std::initializer_list<std::string_view> needles) {
    for (auto n : needles)
        if (lowered.find(n) != std::string_view::npos) return true;
    return false;
}

// The last character of s is a prompt symbol: its length, else 0.
std::size_t trailing_symbol(std::string_view s) {
    for (std::size_t len = 1; len <= 4 && len <= s.size(); ++len) {
        std::size_t n = 0;
        const char32_t c = char_at(s, s.size() - len, n);
        if (n == len) return is_prompt_symbol(c) ? len : 0;
    }
    return 0;
}

}  // namespace

bool is_prompt_symbol(char32_t c) {
    static constexpr std::array<char32_t, 10> kSymbols{U'#', U'$', U'%', U'>', 0x03BB, 0x2192, 0x276E, 0x276F, 0x2771, 0x279C};
    for (char32_t s : kSymbols)
        if (c == s) return true;
    return false;
}

std::optional<std::string> prompt_prefix(std::string_view line) {
    const std::string_view t = base_text::trim(line);
    if (t.empty()) return std::nullopt;
    if (auto close = t.find(']'); close != std::string_view::npos) {
        if (close + 1 < t.size()) {
            std::size_t len = 1;
            if (is_prompt_symbol(char_at(t, close + 1, len))) return std::string(t.substr(0, close + 1 + len));
        }
        if (close > 0 && t.substr(0, close).find('@') != std::string_view::npos)
            return std::string(t.substr(0, close + 1));
    }
    auto at = t.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    auto end = past_symbol(t, at + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(t.substr(0, end));
}

bool looks_like_auth_prompt(std::string_view line) {
    return contains_any(base_text::ascii_lower(line), {"password", "passphrase", "verification code", "one-time", "otp",
                                                       "(yes/no", "are you sure you want to continue connecting"});
}

bool looks_like_ssh_launch(std::string_view line) {
    const std::string lowered = base_text::ascii_lower(line);
    if (lowered.find(" ssh ") != std::string::npos) return true;
    if (lowered.find('\t') != std::string::npos && lowered.find("ssh ") != std::string::npos) return true;
    return base_text::trim_start(lowered).starts_with("ssh ");
}

bool looks_like_shell_ps1(std::string_view line) {
    return prompt_prefix(line) && !looks_like_auth_prompt(line) && !looks_like_ssh_launch(line);
}

bool is_cwd_token(std::string_view token) {
    if (token.empty()) return false;
    if (token.find_first_of("$[]") != std::string_view::npos || base_text::contains_white_space(token)) return false;
    if (token.starts_with('/') || token.starts_with('~') || token == "." || token == "..") return true;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (token.size() >= 2 && letter(token[0]) && token[1] == ':') return true;
    for (char c : token)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.' && c != '_') return false;
    return true;
}

std::optional<PromptReading> read_prompt_line(std::string_view line) {
    if (!looks_like_shell_ps1(line)) return std::nullopt;
    const std::string prefix = *prompt_prefix(line);
    std::string_view core = base_text::trim(prefix);
    while (std::size_t n = trailing_symbol(core)) core.remove_suffix(n);
    while (!core.empty() && (core.front() == ' ' || core.front() == '[' || core.front() == ']')) core.remove_prefix(1);
    while (!core.empty() && (core.back() == ' ' || core.back() == '[' || core.back() == ']')) core.remove_suffix(1);

    auto keep_cwd = [](std::optional<std::string> c) -> std::optional<std::string> {
        if (c && is_cwd_token(*c)) return c;
        return std::nullopt;
    };
    namespace tv = lorv_core::layout::tab_view;
    if (auto identity = tv::identity_from_title(core)) return PromptReading{*identity, keep_cwd(tv::cwd_from_title(core))};

    std::size_t ws = std::string_view::npos, ws_len = 0;
    for (std::size_t i = 0; i < core.size() && ws == std::string_view::npos;) {
        if (std::size_t n = base_text::space_at(core, i)) {
            ws = i;
            ws_len = n;
        } else {
            std::size_t len = 1;
            char_at(core, i, len);
            i += len;
        }
    }
    if (ws == std::string_view::npos) return std::nullopt;
    const std::string_view word = core.substr(0, ws);
    const std::string_view rest = base_text::trim(core.substr(ws + ws_len));
    const auto at = word.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 >= word.size()) return std::nullopt;
    const std::string_view host = word.substr(at + 1);
    if (host.find_first_of("/\\") != std::string_view::npos) return std::nullopt;
    std::optional<std::string> cwd;
    if (!rest.empty()) cwd = keep_cwd(std::string(rest));
    return PromptReading{std::string(word.substr(0, at)) + "@" + std::string(host), cwd};
}

}  // namespace lorv_app::terminal::text
