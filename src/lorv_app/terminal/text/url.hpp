#pragma once
// Web addresses written in a line of terminal text: the span of the one
// under the pointer and the address to open. Pure functions over character
// indices; spans are inclusive.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lorv_app/terminal/text/chars.hpp"

namespace lorv_app::terminal::text {

// ASCII letters and digits and ! # $ % & ' ( ) * + , - . / : ; = ? @ [ ] _ ~.
bool is_url_char(char32_t c);

// Drops the punctuation that ends a sentence rather than an address, and a
// closing bracket without its opener.
void trim_trailing_punct(std::u32string& text);

struct UrlSpan {
    Span span;
    std::string url;
    bool operator==(const UrlSpan&) const = default;
};

// The address whose span holds `at`: one that begins with a scheme
// ("https://", "http://", "file://", "ftp://"), or a bare "www." name, which
// opens with "https://".
std::optional<UrlSpan> url_span_at(std::u32string_view line, std::size_t at);

}  // namespace lorv_app::terminal::text
