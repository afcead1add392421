#include "lorv_app/shell/shell_quote.hpp"

#include <unicode/uchar.h>

#include "lorv_core/base/text.hpp"

namespace lorv_app::shell {

namespace base_text = lorv_core::base::text;

QuoteStyle quoting_for(std::optional<std::string_view> program) {
    if (!program) return QuoteStyle::Posix;
    std::string_view name = *program;
    if (auto cut = name.find_last_of("/\\"); cut != std::string_view::npos) name.remove_prefix(cut + 1);
    std::string lower = base_text::ascii_lower(name);
    if (lower.ends_with(".exe")) lower.resize(lower.size() - 4);
    if (lower == "cmd") return QuoteStyle::Cmd;
    if (lower == "pwsh" || lower == "powershell") return QuoteStyle::PowerShell;
    return QuoteStyle::Posix;
}

namespace {

// Letters and digits in the Unicode sense, and the few marks every shell
// leaves alone.
bool is_bare(std::string_view word) {
    for (std::size_t i = 0; i < word.size();) {
        std::size_t len = 1;
        char32_t c = base_text::decode_utf8(word.substr(i), len);
        i += len;
        if (c < 0x80 && std::string_view("/.-_~+").find(static_cast<char>(c)) != std::string_view::npos) continue;
        if (c == 0xFFFD || !u_isalnum(static_cast<UChar32>(c))) return false;
    }
    return true;
}

std::string replace_all(std::string_view word, char from, std::string_view to) {
    std::string out;
    for (char c : word) {
        if (c == from)
            out += to;
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string quote_as(std::string_view word, QuoteStyle style) {
    if (word.empty()) return style == QuoteStyle::Cmd ? "\"\"" : "''";
    if (word == "~/") return "~/";
    if (word.starts_with("~/")) return "~/" + quote_as(word.substr(2), style);
    if (is_bare(word)) return std::string(word);
    switch (style) {
        case QuoteStyle::Posix: return "'" + replace_all(word, '\'', "'\\''") + "'";
        case QuoteStyle::PowerShell: return "'" + replace_all(word, '\'', "''") + "'";
        case QuoteStyle::Cmd: break;
    }
    return "\"" + std::string(word) + "\"";
}

}  // namespace lorv_app::shell
