#include "lorv_app/terminal/text/url.hpp"

#include <algorithm>
#include <array>

namespace lorv_app::terminal::text {

namespace {

constexpr std::array<std::u32string_view, 4> kSchemes{U"https://", U"http://", U"file://", U"ftp://"};

bool is_one_of(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }

// More closers than openers in the whole text.
bool unbalanced(std::u32string_view text, char32_t open, char32_t close) {
    return std::count(text.begin(), text.end(), close) > std::count(text.begin(), text.end(), open);
}

}  // namespace

bool is_url_char(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) return true;
    return is_one_of(c, U"!#$%&'()*+,-./:;=?@[]_~");
}

// Brackets are counted afresh after each removal: "a_(b))." loses the full stop, then one ")"
// because two closers face one opener, and stops at the balanced "a_(b)".
void trim_trailing_punct(std::u32string& text) {
    while (!text.empty()) {
        const char32_t c = text.back();
        bool drop = false;
        if (is_one_of(c, U"\"',.:;>"))
            drop = true;
        else if (c == U')')
            drop = unbalanced(text, U'(', U')');
        else if (c == U']')
            drop = unbalanced(text, U'[', U']');
        else
            drop = is_one_of(c, U"\uFF09\uFF0C\uFF1A\uFF1B\uFF3D\u3002\u300B\u300D\u3011");
        if (!drop) return;
        text.pop_back();
    }
}

std::optional<UrlSpan> url_span_at(std::u32string_view line, std::size_t at) {
    if (at >= line.size() || is_space(line[at])) return std::nullopt;
    const Span word = word_at(line, at);
    std::u32string w(line.substr(word.start, word.end - word.start + 1));
    std::size_t ws = word.start;
    trim_trailing_punct(w);

    std::size_t scheme = std::u32string::npos;
    // npos is the largest value, so min keeps the earliest scheme and leaves npos when there is
    // none.
    for (auto s : kSchemes) scheme = std::min(scheme, w.find(s));

    auto result = [&](std::string url) -> std::optional<UrlSpan> {
        // Trimming may have removed the clicked character, such as a final full stop, and then
        // there is no address. The empty test must come before size() - 1, which would wrap.
        if (w.empty() || at < ws || at > ws + w.size() - 1) return std::nullopt;
        return UrlSpan{{ws, ws + w.size() - 1}, std::move(url)};
    };

    if (scheme != std::u32string::npos) {
        w.erase(0, scheme);
        ws += scheme;
        auto end = std::find_if(w.begin(), w.end(), [](char32_t c) { return !is_url_char(c); });
        w.erase(end, w.end());
        // A closing bracket without its opener ends the address.
        int parens = 0, squares = 0;
        // Unlike the trimming, this also cuts in the middle: "a)b" becomes "a". Round and square
        // brackets are counted apart.
        for (std::size_t i = 0; i < w.size(); ++i) {
            int* depth = w[i] == U'(' || w[i] == U')' ? &parens : w[i] == U'[' || w[i] == U']' ? &squares
                                                                                               : nullptr;
            if (!depth) continue;
            if (w[i] == U'(' || w[i] == U'[') {
                ++*depth;
            } else if (*depth == 0) {
                w.erase(i);
                break;
            } else {
                --*depth;
            }
        }
        trim_trailing_punct(w);
        return result(to_utf8(w));
    }

    while (!w.empty() && is_one_of(w.front(), U"\"'(<[{")) {
        w.erase(0, 1);
        ++ws;
    }
    trim_trailing_punct(w);
    if (!w.starts_with(U"www.")) return std::nullopt;
    return result("https://" + to_utf8(w));
}

}  // namespace lorv_app::terminal::text
